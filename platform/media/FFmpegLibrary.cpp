#include "platform/media/FFmpegLibrary.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace platform {

namespace {

// The names the libraries are installed under, with the major versions of the headers this
// program was compiled with (their binary interface), the dependencies first.
std::vector<std::string> InstalledLibraries() {
    auto name = [](const char* library, int major) {
        return "lib" + std::string(library) + ".so." + std::to_string(major);
    };
    return {name("avutil", LIBAVUTIL_VERSION_MAJOR),
            name("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            name("swscale", LIBSWSCALE_VERSION_MAJOR), name("avcodec", LIBAVCODEC_VERSION_MAJOR),
            name("avformat", LIBAVFORMAT_VERSION_MAJOR)};
}

std::vector<std::string>& LibraryFiles() {
    static std::vector<std::string> files = InstalledLibraries();
    return files;
}

}  // namespace

const FFmpegLibrary* FFmpegLibrary::Get() {
    static const FFmpegLibrary* const library = [] {
        static FFmpegLibrary loaded;
        return loaded.Load(LibraryFiles()) ? &loaded : nullptr;
    }();
    return library;
}

void FFmpegLibrary::UseLibrariesForTest(std::vector<std::string> files) {
    LibraryFiles() = std::move(files);
}

bool FFmpegLibrary::Load(const std::vector<std::string>& files) {
    // Never closed: see the header.
    std::vector<void*> handles;
    for (const std::string& file : files) {
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        handles.push_back(handle);
    }
    auto find = [&handles](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name)) return symbol;
        return nullptr;
    };
#define VX_FFMPEG_RESOLVE(name)                           \
    name = reinterpret_cast<decltype(name)>(find(#name)); \
    if (!name) return false;
    VX_FFMPEG_FUNCTIONS(VX_FFMPEG_RESOLVE)
#undef VX_FFMPEG_RESOLVE
    // Damaged data is handled by the decoders' callers; the codecs' complaints would only fill
    // the console.
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

}  // namespace platform
