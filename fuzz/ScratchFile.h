// The readers under test take file names, so each input goes to a scratch file of this process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes the input to "<shm or tmp>/<tag>_<pid>" and returns that path; empty on failure.
inline std::string WriteScratchFile(const char* tag, const uint8_t* data, size_t size) {
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + tag + "_" +
        std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? path : std::string();
}
