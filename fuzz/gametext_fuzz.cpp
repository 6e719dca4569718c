// Walks arbitrary bytes as game text (Shift-JIS lines, tokens, KEY=text tables, fields) the way
// the loaders do; nothing may read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CQnString.h"
#include "engine/CStringTable.h"
#include "engine/PathUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CQnString text(bytes.c_str());

    // The first line is taken once, and each GetNextLine moves on from there. The walk stops when
    // the text reports the end of its lines.
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines(); line = text.GetNextLine()) {
        CQnString copy(line);
        copy.TrimUnquote();
        copy.MakeUpper();
        copy.GetFirstToken(",\t \x81\x40");
        // Tokens are drawn until an empty one comes back, so an empty token ends the walk over
        // that line early.
        while (!copy.GetNextToken(",\t \x81\x40").IsEmpty()) {
        }
        copy.Find('\\', 0);
        copy.Find("\x81", 1);
        copy.Mid(1, 3);
        copy.Left(2);
    }

    std::vector<StringSpan> spans(static_cast<size_t>(text.GetLineCount()));
    // GetLineSpans returns how many spans it filled, and that count, not the vector size, bounds
    // the loop.
    const int lines = text.GetLineSpans(static_cast<int>(spans.size()), spans.data());
    std::vector<StringSpan> fields;
    for (int i = 0; i < lines; ++i) {
        // The spans are offsets into the input bytes, so each line is cut from the original data.
        std::string line = bytes.substr(spans[i].start, spans[i].length);
        SplitString(line.c_str(), ',', &fields);
        // A 64-byte field is shorter than many fields a line can hold, so CopySpan has to respect
        // its size bound.
        char field[64];
        for (const StringSpan& f : fields) CopySpan(field, sizeof field, line.c_str(), f);
    }

    // The whole text is loaded as a KEY=text table, and one key is looked up.
    CStringTable table;
    table.Load(text);
    table.Get("slExit");
    return 0;
}
