/*
 * Turns the viewer definition text into KGViewConf's nested tables with a small line-by-line state
 * machine. A keyword line opens a block, brace lines change the depth, and data lines are accepted
 * only at the depth their block keeps them. Character pictures nest four deep (character, size,
 * clothes set, expression) and face sets two deep; each closing brace hands the finished inner
 * list to the list above it. Parse either fills every table, adding defaults where the file gave
 * too few entries, or leaves them all empty. The lookups return null or zero for any out-of-range
 * index, and LoadKGViewConf fills the shared object returned by KGViewTables.
 */
#include "screens/KGViewConf.h"

#include <strings.h>

#include "core/ReplaceMap.h"
#include "engine/CQnString.h"
#include "engine/Cp932Literal.h"

namespace {

// The section being read; kNone means between sections, where only a keyword line is allowed.
enum class Block { kNone, kChar, kBackground, kFace, kName };

std::string_view Trim(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// Matches only at exact length while ignoring case, so "CHAR" matches "char" but "chars" does not.
bool Is(std::string_view line, const char* keyword) {
    const size_t n = std::char_traits<char>::length(keyword);
    return line.size() == n && strncasecmp(line.data(), keyword, n) == 0;
}

Block BlockOf(std::string_view line) {
    if (Is(line, "char")) return Block::kChar;
    if (Is(line, "background")) return Block::kBackground;
    if (Is(line, "face")) return Block::kFace;
    if (Is(line, "name")) return Block::kName;
    return Block::kNone;
}

// The depth at which a block holds its data lines.
int DataDepth(Block block) {
    // For char blocks, depth 1 is the block's own brace, 2 a character, 3 a size and 4 a clothes
    // set whose lines are expressions.
    switch (block) {
        case Block::kChar:
            return 4;
        case Block::kFace:
            return 2;
        default:
            return 1;
    }
}

template <typename T>
int Count(const std::vector<T>& v) {
    return static_cast<int>(v.size());
}

template <typename T>
const T* At(const std::vector<T>& v, int i) {
    // A negative or too-large index gives null, and the lookups below chain on that null.
    return i >= 0 && i < Count(v) ? &v[i] : nullptr;
}

}  // namespace

void KGViewConf::Clear() {
    characters.clear();
    backgrounds.clear();
    faces.clear();
    names.clear();
}

bool KGViewConf::Parse(std::string_view text) {
    Clear();
    Block block = Block::kNone;
    int depth = 0;
    Character character;
    Size size;
    Clothes clothes;
    std::vector<std::string> faceSet;
    bool valid = true;
    // Because the test is pos <= size, a last line without a newline is still read; the first
    // invalid line stops reading at once.
    for (size_t pos = 0; valid && pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.starts_with("//")) continue;
        if (block == Block::kNone) {
            block = BlockOf(line);
            depth = 0;
            // Anything other than a keyword between blocks, such as a stray brace or a data line,
            // fails the parse.
            valid = block != Block::kNone;
            continue;
        }
        // A keyword inside an open block always fails, so blocks never nest.
        if (BlockOf(line) != Block::kNone) {
            valid = false;
        } else if (line == "{") {
            ++depth;
            // The same working lists are reused for every entry, so each one is cleared when its
            // level opens; otherwise one entry's pictures would leak into the next.
            if (block == Block::kChar && depth == 2) character.clear();
            if (block == Block::kChar && depth == 3) size.clear();
            if (block == Block::kChar && depth == 4) clothes.clear();
            if (block == Block::kFace && depth == 2) faceSet.clear();
        } else if (line == "}") {
            // Each closing brace moves the inner list up one level: a brace at depth 4 moves the
            // clothes set into its size, and one at depth 3 moves that size into the character.
            // Empty face sets are dropped.
            if (block == Block::kChar && depth == 4) size.push_back(clothes);
            if (block == Block::kChar && depth == 3) character.push_back(size);
            if (block == Block::kChar && depth == 2) characters.push_back(character);
            if (block == Block::kFace && depth == 2 && !faceSet.empty()) faces.push_back(faceSet);
            // A closing brace with none open fails the parse; getting back to depth 0 ends the
            // block.
            if (--depth < 0) valid = false;
            if (depth == 0) block = Block::kNone;
        } else if (depth != DataDepth(block)) {
            valid = false;
        } else {
            // Picture names end at the first tab; the rest is free for comments.
            const std::string_view data =
                block == Block::kName ? line : Trim(line.substr(0, line.find('\t')));
            if (block == Block::kChar) clothes.emplace_back(data);
            if (block == Block::kBackground) backgrounds.emplace_back(data);
            if (block == Block::kFace) faceSet.emplace_back(data);
            if (block == Block::kName) names.emplace_back(data);
        }
    }
    // A bad line, or a block still open at the end, leaves every table empty rather than half
    // filled.
    if (!valid || block != Block::kNone) {
        Clear();
        return false;
    }
    while (characters.size() < 3) characters.push_back({{{"KG010000.KG"}}});
    if (backgrounds.empty()) backgrounds.push_back("BG010000.BMP");
    if (faces.empty()) faces.push_back({"FG010000.KG"});
    while (names.size() < faces.size()) names.push_back("名無し太郎"_sj);
    return true;
}

const std::string* KGViewConf::Picture(int k, int s, int c, int e) const {
    const Character* character = At(characters, k);
    const Size* size = character ? At(*character, s) : nullptr;
    const Clothes* set = size ? At(*size, c) : nullptr;
    return set ? At(*set, e) : nullptr;
}

int KGViewConf::SizeCount(int k) const {
    const Character* character = At(characters, k);
    return character ? Count(*character) : 0;
}

int KGViewConf::ClothesCount(int k, int s) const {
    const Character* character = At(characters, k);
    const Size* size = character ? At(*character, s) : nullptr;
    return size ? Count(*size) : 0;
}

int KGViewConf::ExpressionCount(int k, int s, int c) const {
    const Character* character = At(characters, k);
    const Size* size = character ? At(*character, s) : nullptr;
    const Clothes* set = size ? At(*size, c) : nullptr;
    return set ? Count(*set) : 0;
}

int KGViewConf::FaceCount(int speaker) const {
    const std::vector<std::string>* set = At(faces, speaker);
    return set ? Count(*set) : 0;
}

KGViewConf& KGViewTables() {
    // One shared object, built on first use and refilled in place.
    static KGViewConf tables;
    return tables;
}

bool LoadKGViewConf() {
    constexpr char kName[] = "kgv.conf";
    KGViewConf& tables = KGViewTables();
    // Clearing first means a failed read also leaves the tables empty.
    tables.Clear();
    CQnString archive("data.fpk");
    ApplyReplaceMap(archive, kName);
    CQnString text;
    // The archive name returned by ApplyReplaceMap is tried first and plain data.fpk second; Parse
    // runs only on text that one of them supplied.
    if (!text.LoadFromArchive(kName, archive.GetString()) &&
        !text.LoadFromArchive(kName, "data.fpk"))
        return false;
    return tables.Parse(text.GetString());
}
