// Feeds arbitrary bytes to CFPK as an archive file: index loading, every entry opened, read in
// pieces, sought and read again.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchFile.h"
#include "engine/CFPK.h"

namespace {

// Reading stops here: declared sizes may claim gigabytes that the input cannot back.
constexpr int kReadLimit = 1 << 20;
constexpr int kEntryLimit = 64;

int ReadSome(CFPK& fpk, int piece) {
    static std::vector<uint8_t> buffer(kReadLimit);
    int total = 0;
    while (total < kReadLimit) {
        int n = fpk.Read(buffer.data(), std::min(piece, kReadLimit - total));
        if (n <= 0) break;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("fpk_fuzz", data, size);
    if (path.empty()) return 0;

    CFPK fpk;
    if (fpk.Create(path.c_str())) {
        const int count = std::min(fpk.GetEntryCount(), kEntryLimit);
        for (int i = -1; i <= count; ++i) {
            const CFPK::_FILE_INFO* info = fpk.GetEntryInfo(i);
            if (!info) continue;
            std::string name(info->name, strnlen(info->name, sizeof info->name));
            if (!fpk.Open(name.c_str())) continue;
            const int entrySize = fpk.GetFileSize();
            ReadSome(fpk, 4093);
            fpk.Seek(0, 0);
            ReadSome(fpk, 65536 + 17);
            fpk.Seek(0, entrySize / 3 < kReadLimit ? entrySize / 3 : kReadLimit);
            fpk.GetFilePosition();
            ReadSome(fpk, 1);
            fpk.Seek(1, 5);
            fpk.Seek(2, -1);
            fpk.Seek(3, 0);
            ReadSome(fpk, 100);
            if (i % 2) fpk.Close();  // the rest stays open for Delete and Open to close
        }
        fpk.Open("not\\there");
        fpk.Delete();
    }
    unlink(path.c_str());
    return 0;
}
