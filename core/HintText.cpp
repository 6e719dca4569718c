#include "core/HintText.h"

#include <algorithm>
#include <vector>

#include "core/ReplaceMap.h"
#include "engine/CFPK.h"

int ReadHintFile(char* buffer, int size) {
    CQnString archive("data.fpk");
    const CQnString name("hint.txt");
    ApplyReplaceMap(archive, name);
    CFPK fpk;
    if (!fpk.Create(archive.GetString()) || !fpk.Open(name.GetString())) return 0;
    int fileSize = fpk.GetFileSize();
    if (!buffer) return fileSize;
    int read = fpk.Read(buffer, std::min(std::max(size, 0), fileSize));
    return std::max(read, 0);
}

CQnString ReadHintText() {
    int size = ReadHintFile(nullptr, 0);
    if (size <= 0) return CQnString();
    std::vector<char> bytes(static_cast<size_t>(size) + 1, '\0');
    int read = ReadHintFile(bytes.data(), size);
    bytes[static_cast<size_t>(read)] = '\0';
    return CQnString(bytes.data());
}
