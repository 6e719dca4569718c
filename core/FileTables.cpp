#include "core/FileTables.h"

#include <strings.h>

#include <cstring>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/ReplaceMap.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

namespace {

constexpr const char kTokenBreaks[] = " \t\n";

// The extension of a name from its last '.', or "".
const char* ExtensionOf(const CQnString& name) {
    const char* dot = std::strrchr(name.GetString(), '.');
    return dot ? dot : "";
}

bool HasExtension(const CQnString& name, const char* extension) {
    return strcasecmp(ExtensionOf(name), extension) == 0;
}

// A replace-map source for the name as given, else `fallback`.
int32_t SourceOf(const CQnString& name, int32_t fallback) {
    const ReplaceEntry* entry = FindReplaceEntry(name.GetString());
    return entry ? entry->sourceId : fallback;
}

// Runs `row` for every LF-separated line of the text (n, line) until `count` lines were seen;
// empty lines are passed on only when `withEmpty` is set.
template <typename RowFn>
int ForEachLine(CQnString& text, int count, RowFn row, bool withEmpty = false) {
    int set = 0;
    int n = 0;
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines() && n < count;
         line = text.GetNextLine(), ++n) {
        if (line.IsEmpty() && !withEmpty) continue;
        row(n, line);
        ++set;
    }
    return set;
}

}  // namespace

int32_t CgKindOfName(const CQnString& upperName) {
    const bool startsWithK = upperName[0] == 'K';
    if (HasExtension(upperName, ".KG")) return kTableKG;
    if (HasExtension(upperName, ".WMV")) return kTableMovieBg;
    if (HasExtension(upperName, ".MPG")) return kTableMovie;
    if (HasExtension(upperName, ".EMT")) return startsWithK ? kTableEmtKG : kTableEmt;
    return startsWithK ? kTableKG : kTableStill;
}

int ParseCharaTable(CQnString text, TableEntry* rows, int count, int32_t* narratorId) {
    static const CQnString kNarration = "ナレーション"_sj;
    return ForEachLine(text, count, [&](int n, CQnString& line) {
        TableEntry& row = rows[n];
        row.name = line.GetFirstToken(kTokenBreaks);
        row.kind = kTableChara;
        row.source = 0;
        if (narratorId && row.name.Find(kNarration, 0) >= 0) *narratorId = n;
    });
}

int ParseCgTable(const CQnString& text, TableEntry* rows, int count) {
    const char* p = text.GetString();
    const int length = text.GetLength();
    int set = 0;
    int start = 0;
    for (int n = 0; n < count && start < length; ++n) {
        const char* cr = static_cast<const char*>(std::memchr(p + start, '\r', length - start));
        const int end = cr ? static_cast<int>(cr - p) : length;
        if (end > start) {
            CQnString line = text.Mid(start, end - start);
            TableEntry& row = rows[n];
            row.name = line.GetFirstToken(kTokenBreaks);
            row.name.MakeUpper();
            row.kind = CgKindOfName(row.name);
            row.source = SourceOf(row.name, 0);
            ++set;
        }
        start = end + 1;
        if (start < length && p[start] == '\n') ++start;
    }
    return set;
}

int ParseSoundTable(CQnString text, TableEntry* rows, int count) {
    return ForEachLine(text, count, [&](int n, CQnString& line) {
        TableEntry& row = rows[n];
        row.name = line.GetFirstToken(kTokenBreaks);
        const bool ogg = HasExtension(row.name, ".OGG");
        row.kind = ogg ? kTableOgg : kTableWave;
        // The replace lists hold upper-case names: only a name written so is redirected.
        row.source = SourceOf(row.name, ogg ? 0 : 1);
    });
}

int ParseMovieTable(CQnString text, TableEntry* rows, int count) {
    // Every line is a movie row, an empty one too (its empty name plays nothing).
    return ForEachLine(
        text, count,
        [&](int n, CQnString& line) {
            TableEntry& row = rows[n];
            row.name = line.GetFirstToken(kTokenBreaks);
            row.kind = kTableMovie;
            row.source = 0;
        },
        true);
}

bool CTessera::LoadFileTables() {
    bool result = true;
    auto empty = [](TableEntry* rows, int count) {
        for (int i = 0; i < count; ++i) rows[i] = TableEntry{};
    };
    empty(m_charaTable, kCharaTableSize);
    empty(m_cgTable, kCgTableSize);
    empty(m_seTable, kSeTableSize);
    empty(m_bgmTable, kBgmTableSize);
    empty(m_movieTable, kMovieTableSize);

    // Each file may be replaced by an add-on; a missing one fails the whole but the others load.
    auto load = [&](const char* file, CQnString& text) {
        CQnString archive = "data.fpk";
        ApplyReplaceMap(archive, file);
        return text.LoadFromArchive(file, archive.GetString());
    };
    auto read = [&](const char* file, CQnString& text) {
        if (load(file, text)) return true;
        result = false;
        return false;
    };
    CQnString text;
    if (read("charaid.tbl", text))
        ParseCharaTable(text, m_charaTable, kCharaTableSize, &m_settings.narratorId);
    // The second CG table is a switch of the configuration screen, which is out of reach when
    // start-up ends: without the table the first one serves, and the player hears of it once.
    const bool secondCgTable = m_sysData.useBmp2 == 1 && load("bmp2.tbl", text);
    if (m_sysData.useBmp2 == 1 && !secondCgTable && !m_secondCgTableMissingTold) {
        m_secondCgTableMissingTold = true;
        ShowErrorBox(
            "差分CGテーブル(bmp2.tbl)が読み込めませんでしたので通常のCGテーブルを使用します"_sj,
            kWarningCaption);
    }
    if (secondCgTable || read("bmp.tbl", text)) ParseCgTable(text, m_cgTable, kCgTableSize);
    if (read(m_settings.useima ? "seima.tbl" : "se.tbl", text))
        ParseSoundTable(text, m_seTable, kSeTableSize);
    if (read(m_settings.useima ? "bgmima.tbl" : "bgm.tbl", text))
        ParseSoundTable(text, m_bgmTable, kBgmTableSize);
    if (read("movie.tbl", text)) ParseMovieTable(text, m_movieTable, kMovieTableSize);

    m_kgCache.SetArchives("kg.fpk", "");

    // Decorations are optional: without them the game goes on, and the result stays.
    CQnString decorationArchive = "kgdeco.fpk";
    ApplyReplaceMap(decorationArchive, "def.json");
    if (!m_decorations.Load("def.json", decorationArchive.GetString()))
        Trace("飾り定義ファイルの読み込みが失敗 def.json in %s\n"_sj,
              decorationArchive.GetString());
    return result;
}
