// File calls preloaded into the program (LD_PRELOAD) for the tests, held as a disk that answers
// slowly or not at all holds them. VX_SLOW_CALL names the call ("rename", "write" or "open");
// VX_SLOW_TARGET the file it is held for (the name a rename gives, the name opened, or a name
// that the name of the file written holds, so that a write under a temporary name beside the
// file counts). Such calls past the first VX_SLOW_AFTER (0 unless set) take VX_SLOW_MS
// milliseconds more, for ever when it is "forever"; without VX_SLOW_EVERY only the first of them.
// The first call held creates the file VX_SLOW_MARK. Every other call is the C library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { None, Rename, Write, Open };

// Read when the library loads: a held call may come inside a signal handler.
struct Settings {
    Call call = Call::None;
    const char* target = nullptr;
    const char* mark = nullptr;
    long milliseconds = 0;  // -1: for ever
    long after = 0;
    bool every = false;
} g_settings;

std::atomic<long> g_matched{0};
std::atomic<bool> g_marked{false};

__attribute__((constructor)) void ReadSettings() {
    const char* call = getenv("VX_SLOW_CALL");
    if (call == nullptr) return;
    g_settings.call = strcmp(call, "rename") == 0  ? Call::Rename
                      : strcmp(call, "write") == 0 ? Call::Write
                      : strcmp(call, "open") == 0  ? Call::Open
                                                   : Call::None;
    g_settings.target = getenv("VX_SLOW_TARGET");
    g_settings.mark = getenv("VX_SLOW_MARK");
    const char* ms = getenv("VX_SLOW_MS");
    g_settings.milliseconds = ms == nullptr ? 0 : strcmp(ms, "forever") == 0 ? -1 : atol(ms);
    const char* after = getenv("VX_SLOW_AFTER");
    g_settings.after = after != nullptr ? atol(after) : 0;
    g_settings.every = getenv("VX_SLOW_EVERY") != nullptr;
}

const char* LastName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool Matches(Call call, const char* path) {
    if (g_settings.call != call || g_settings.target == nullptr || path == nullptr) return false;
    const char* name = LastName(path);
    return call == Call::Write ? strstr(name, g_settings.target) != nullptr
                               : strcmp(name, g_settings.target) == 0;
}

void HoldIfMatched(Call call, const char* path) {
    if (!Matches(call, path)) return;
    const long n = g_matched.fetch_add(1);
    if (n < g_settings.after || (!g_settings.every && n > g_settings.after)) return;
    if (g_settings.mark != nullptr && !g_marked.exchange(true))
        close(open(g_settings.mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (g_settings.milliseconds < 0)
        for (;;) pause();
    timespec left{g_settings.milliseconds / 1000, g_settings.milliseconds % 1000 * 1000000};
    while (nanosleep(&left, &left) != 0) {
    }
}

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = Real<Rename>("rename");
    HoldIfMatched(Call::Rename, to);
    return real(from, to);
}

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* data,
                                                                size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = Real<Write>("write");
    if (g_settings.call == Call::Write) {
        char link[32];
        char path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) {
            path[n] = 0;
            HoldIfMatched(Call::Write, path);
        }
    }
    return real(fd, data, size);
}

extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const auto real = Real<Open>("open");
    HoldIfMatched(Call::Open, path);
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    return real(path, flags, mode);
}

// The same call where files are opened with large-file offsets in mind.
extern "C" __attribute__((visibility("default"), alias("open"))) int open64(const char* path,
                                                                            int flags, ...);
