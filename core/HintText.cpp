#include "core/HintText.h"

#include <algorithm>
#include <string>

#include "core/ReplaceMap.h"
#include "engine/CFPK.h"

namespace {

constexpr int kReadChunk = 16384;

// Opens hint.txt of data.fpk, or of the add-on that replaces it.
bool OpenHintFile(CFPK& fpk) {
    CQnString archive("data.fpk");
    const CQnString name("hint.txt");
    ApplyReplaceMap(archive, name);
    return fpk.Create(archive.GetString()) && fpk.Open(name.GetString());
}

}  // namespace

int ReadHintFile(char* buffer, int size) {
    CFPK fpk;
    if (!OpenHintFile(fpk)) return 0;
    int fileSize = fpk.GetFileSize();
    if (!buffer) return fileSize;
    return std::max(fpk.Read(buffer, std::min(std::max(size, 0), fileSize)), 0);
}

CQnString ReadHintText() {
    CFPK fpk;
    if (!OpenHintFile(fpk)) return CQnString();
    // The text grows with the bytes that arrive: a packed entry may claim a size it never
    // delivers, and that claim is not allocated up front.
    const int size = fpk.GetFileSize();
    std::string text;
    while (static_cast<int>(text.size()) < size) {
        char chunk[kReadChunk];
        int got = fpk.Read(chunk, std::min(kReadChunk, size - static_cast<int>(text.size())));
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    // Like any C text, the hint text ends at a zero byte.
    return CQnString(text.c_str());
}
