/*
 * Draws the pictures of a description file onto PictureCanvas objects and encodes each one by the
 * ending of its name. MakeDemoPictures walks the split lines. A picture line encodes the previous
 * canvas through finish and starts a new one. Any other line goes through Draw, either once or,
 * for repeat, N times with growing offsets and the repetition index. Draw expands command text
 * with ExpandDemoText, and parse failures come back as an error prefixed with the line number.
 */
#include "tools/lib/DemoPictures.h"

#include <memory>
#include <string_view>

#include "tools/lib/DemoText.h"
#include "tools/lib/PictureCanvas.h"

namespace tools {
namespace {

bool ParseColour(const std::string& word, Argb& out) {
    // Accepts #RRGGBB or #AARRGGBB and reads the hex digits as one number: "#336699" gives
    // 0x336699, and the seven-character form then gets alpha FF, making 0xFF336699.
    if (word.size() != 7 && word.size() != 9) return false;
    if (word[0] != '#') return false;
    long value = 0;
    if (!ParseDemoInt("0x" + word.substr(1), value)) return false;
    out = static_cast<Argb>(value);
    if (word.size() == 7) out |= 0xFF000000u;
    return true;
}

// A hit map: u32 width, u32 height, then each pixel's region number, its red value.
std::vector<uint8_t> EncodeHitMap(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> bytes;
    // Width, then height, each as four bytes with the low byte first.
    for (int value : {width, height})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    // One byte per pixel, the red of each RGBA quad: a 2 by 1 picture gives 8 header bytes and 2
    // pixel bytes.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) bytes.push_back(rgba[i]);
    return bytes;
}

// One drawing command at an offset; false with `error` on a malformed command.
bool Draw(PictureCanvas& canvas, const std::vector<std::string>& w, size_t first, int dx, int dy,
          int index, std::string& error) {
    const std::string& op = w[first];
    // count is the number of words after the command name; every branch checks it exactly except
    // pixels, which needs at least one row.
    auto count = w.size() - first - 1;
    // Only positions receive the offset, so a repeat moves commands but never changes their sizes.
    auto num = [&](size_t k, int offset, int& out) {
        long v = 0;
        if (!ParseDemoInt(w[first + 1 + k], v)) return false;
        out = static_cast<int>(v) + offset;
        return true;
    };
    auto colour = [&](size_t k, Argb& out) { return ParseColour(w[first + 1 + k], out); };
    int x = 0, y = 0, a = 0, b = 0, c = 0;
    Argb c1 = 0, c2 = 0, c3 = 0;
    if (op == "fill" && count == 5 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
        num(3, 0, b) && colour(4, c1)) {
        canvas.Fill(x, y, a, b, c1);
    } else if ((op == "vgrad" || op == "hgrad") && count == 6 && num(0, dx, x) && num(1, dy, y) &&
               num(2, 0, a) && num(3, 0, b) && colour(4, c1) && colour(5, c2)) {
        canvas.Gradient(x, y, a, b, c1, c2, op == "vgrad");
    } else if (op == "frame" && count == 6 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
               num(3, 0, b) && num(4, 0, c) && colour(5, c1)) {
        canvas.Frame(x, y, a, b, c, c1);
    } else if (op == "disc" && count == 4 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
               colour(3, c1)) {
        canvas.Disc(x, y, a, c1);
    } else if (op == "text" && count == 5 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
               colour(3, c1)) {
        // The quoted text is the last word; it is not parsed, only expanded for this repetition.
        if (!canvas.Text(x, y, a, c1, ExpandDemoText(w[first + 5], index))) {
            error = "no font for the text";
            return false;
        }
    } else if (op == "ctext" && count == 6 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
               num(3, 0, b) && colour(4, c1)) {
        const std::string text = ExpandDemoText(w[first + 6], index);
        // Centred by half the spare width: W 100 and a text 40 pixels wide start it at X + 30.
        if (!canvas.Text(x + (a - canvas.TextWidth(b, text)) / 2, y, b, c1, text)) {
            error = "no font for the text";
            return false;
        }
    } else if (op == "button" && count == 10 && num(0, dx, x) && num(1, dy, y) && num(2, 0, a) &&
               num(3, 0, b) && colour(4, c1) && colour(5, c2) && colour(6, c3) && num(7, 0, c)) {
        // The text colour is read after the shared test so that a bad one gets its own message.
        Argb ink = 0;
        if (!colour(8, ink)) {
            error = "bad text colour";
            return false;
        }
        const std::string text = ExpandDemoText(w[first + 10], index);
        canvas.Gradient(x, y, a, b, c1, c2, true);
        canvas.Frame(x, y, a, b, 2, c3);
        // Centred vertically too, one pixel higher: height 24 and size 12 put the text at Y + 5.
        if (!canvas.Text(x + (a - canvas.TextWidth(c, text)) / 2, y + (b - c) / 2 - 1, c, ink,
                         text)) {
            error = "no font for the text";
            return false;
        }
    } else if (op == "pixels" && count >= 4 && num(0, dx, x) && num(1, dy, y) && colour(2, c1)) {
        for (size_t row = 0; first + 4 + row < w.size(); ++row) {
            const std::string& bits = w[first + 4 + row];
            for (size_t column = 0; column < bits.size(); ++column)
                if (bits[column] == '#')
                    canvas.Fill(x + static_cast<int>(column), y + static_cast<int>(row), 1, 1, c1);
        }
    } else {
        // A known command with a wrong word count or an unparsable number or colour also ends
        // here.
        error = "unknown or malformed command '" + op + "'";
        return false;
    }
    return true;
}

}  // namespace

std::string ExpandDemoText(std::string text, int i) {
    for (const auto& [key, value] : {std::pair{"{i}", i}, std::pair{"{n}", i + 1}}) {
        // The search restarts from the beginning after each replacement; the inserted digits
        // contain no key, so it ends.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, 3, std::to_string(value));
    }
    // "{a|b|c}": the i-th of the words, nothing past the last one.
    for (size_t open = text.find('{'); open != std::string::npos;) {
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        std::string_view words(text.data() + open + 1, close - open - 1);
        // Braces without a bar are left as written, and the search resumes after them.
        if (words.find('|') == std::string_view::npos) {
            open = text.find('{', close);
            continue;
        }
        std::string chosen;
        // Walks the bar-separated words up to the i-th: with i 1, "{on|off}" gives "off", and with
        // i 3 it gives nothing.
        for (int k = 0;; ++k) {
            const size_t bar = words.find('|');
            if (k == i) {
                chosen = words.substr(0, bar);
                break;
            }
            if (bar == std::string_view::npos) break;
            words.remove_prefix(bar + 1);
        }
        text.replace(open, close - open + 1, chosen);
        // The search continues after the inserted word, so a brace inside it is not expanded
        // again.
        open = text.find('{', open + chosen.size());
    }
    return text;
}

bool MakeDemoPictures(std::string_view description, std::vector<DemoPicture>& pictures,
                      std::string& error) {
    std::vector<DemoLine> lines;
    if (!SplitDemoLines(description, lines, error)) return false;
    std::unique_ptr<PictureCanvas> canvas;
    // Encodes the open canvas into the last picture pushed, the one started together with it. An
    // .hmp ending wins over the others, and the endings .kg or .KG and .cur choose KG and cursor.
    auto finish = [&] {
        if (!canvas) return;
        DemoPicture& p = pictures.back();
        const bool kg = p.name.ends_with(".kg") || p.name.ends_with(".KG");
        const bool cursor = p.name.ends_with(".cur");
        p.rgba = canvas->Rgba();
        if (p.name.ends_with(".hmp"))
            p.bytes = EncodeHitMap(p.width, p.height, p.rgba);
        else
            p.bytes = kg       ? canvas->EncodeKg()
                      : cursor ? canvas->EncodeCursor()
                               : canvas->EncodeBmp();
        canvas.reset();
    };
    for (const DemoLine& line : lines) {
        const auto& w = line.words;
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (w[0] == "picture") {
            finish();
            long width = 0, height = 0;
            if (w.size() != 5 || !ParseDemoInt(w[3], width) || !ParseDemoInt(w[4], height) ||
                width < 1 || height < 1 || width > 4096 || height > 4096) {
                error = where + "picture ARCHIVE NAME WIDTH HEIGHT";
                return false;
            }
            pictures.push_back(
                {w[1], w[2], static_cast<int>(width), static_cast<int>(height), {}, {}});
            canvas = std::make_unique<PictureCanvas>(width, height);
            continue;
        }
        if (!canvas) {
            error = where + "drawing before the first picture";
            return false;
        }
        long n = 1, dx = 0, dy = 0;
        size_t first = 0;
        if (w[0] == "repeat") {
            if (w.size() < 5 || !ParseDemoInt(w[1], n) || !ParseDemoInt(w[2], dx) ||
                !ParseDemoInt(w[3], dy) || n < 0) {
                error = where + "repeat N DX DY COMMAND...";
                return false;
            }
            first = 4;
        }
        // Without repeat this runs once at offset 0 with index 0; a repeat with N 0 draws nothing,
        // so its command is then never checked.
        for (long i = 0; i < n; ++i) {
            std::string what;
            if (!Draw(*canvas, w, first, static_cast<int>(i * dx), static_cast<int>(i * dy),
                      static_cast<int>(i), what)) {
                error = where + what;
                return false;
            }
        }
    }
    // Encodes the last picture, which no later picture line has encoded.
    finish();
    return true;
}

}  // namespace tools
