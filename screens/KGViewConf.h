// The character viewer's definition file kgv.conf: the characters (sizes, clothes sets and
// expressions, each expression a picture of kg.fpk), the backgrounds (cg.fpk), the speakers'
// face sets (fcg.fpk) and the speakers' names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct KGViewConf {
    using Clothes = std::vector<std::string>;  // expressions
    using Size = std::vector<Clothes>;
    using Character = std::vector<Size>;

    std::vector<Character> characters;
    std::vector<std::string> backgrounds;
    std::vector<std::vector<std::string>> faces;  // one set per speaker
    std::vector<std::string> names;

    // Reads the text into emptied tables and fills the gaps with the defaults; false, with the
    // tables emptied, when a line is not allowed where it stands or a block is left open.
    bool Parse(std::string_view text);
    void Clear();
    // Expression `e` of clothes set `c` of size `s` of character `k`; null when any is missing.
    const std::string* Picture(int k, int s, int c, int e) const;
    // The number of entries at a level (0 when the level above is missing).
    int SizeCount(int k) const;
    int ClothesCount(int k, int s) const;
    int ExpressionCount(int k, int s, int c) const;
    int FaceCount(int speaker) const;
};

// kgv.conf of data.fpk (through the replace map, then under its plain name) into the viewer's
// tables; false when it cannot be read or is not valid.
bool LoadKGViewConf();
KGViewConf& KGViewTables();
