// The bullet definitions of "bfx.txt": one line per bullet number, "index start-x start-y end-x
// end-y start-size end-size", blank-separated decimal integers; "#" starts a comment line.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"

namespace {

// An index beyond this is taken for a broken line: the table would otherwise grow to whatever
// size a single number asks for.
constexpr int32_t kMaxBulletIndex = 9999;
constexpr size_t kFieldCount = 7;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A field as the C library reads decimal text, clamped to an int. Every field ends at a blank, a
// line end or the end of the text, where the conversion stops.
int32_t ReadNumber(std::string_view field) {
    const long value = std::strtol(field.data(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

bool CTessera::LoadBulletDefs() {
    CQnString text;
    if (!text.LoadFromArchive("bfx.txt", "data.fpk")) {
        ShowSystemError("バレット定義ファイルが読み込みませんでした"_sj);
        return false;
    }
    ParseBulletDefs(text);
    return true;
}

void CTessera::ParseBulletDefs(CQnString text) {
    const std::string_view all(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        std::vector<std::string_view> fields;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && IsBlank(line[i])) ++i;
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) ++i;
            if (i > start) fields.push_back(line.substr(start, i - start));
        }
        int32_t v[kFieldCount] = {};
        if (fields.size() >= kFieldCount) {
            for (size_t f = 0; f < kFieldCount; ++f) v[f] = ReadNumber(fields[f]);
        }
        if (fields.size() < kFieldCount || v[0] < 0 || v[0] > kMaxBulletIndex) {
            CQnString message;
            const std::string shown(line.substr(0, 900));
            ShowSystemError(
                message.Format("バレット定義ファイルに無効な行があります\n%s"_sj, shown.c_str())
                    .GetString());
            continue;
        }
        const size_t index = static_cast<size_t>(v[0]);
        if (index >= m_bulletDefs.size()) m_bulletDefs.resize(index + 10);
        m_bulletDefs[index] = {v[1], v[2], v[5], v[3], v[4], v[6]};
    }
}
