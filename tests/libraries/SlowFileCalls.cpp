// File calls preloaded into the program (LD_PRELOAD) for the tests, held as a disk that answers
// slowly or not at all holds them. VX_SLOW_CALL names the calls held, separated by commas:
// "open" (open, openat, creat, mkstemp and their kin), "write" (write, pwrite, writev), "fsync"
// (fsync, fdatasync), "rename" (rename, renameat, renameat2), "link" (link, linkat), "unlink"
// (unlink, unlinkat, remove), or "disk" for all of them. VX_SLOW_TARGET names the file they are
// held for: a pattern of fnmatch when it holds '*' or '?', matched against the last name of each
// path the call names (both names of a rename or a link; for a write or a flush, the file written;
// for a mkstemp, its template); else, as before, the name a rename gives, the name opened, or a
// name that the name of the file written holds (so that a write under a temporary name beside
// the file counts). Such calls past the first VX_SLOW_AFTER (0 unless set) take VX_SLOW_MS
// milliseconds more, for ever when it is "forever"; without VX_SLOW_EVERY only the first of them.
// With VX_SLOW_ARM, only calls made once the file it names exists count (a test arms the library
// when the program has come where it wants). The first call held creates the file VX_SLOW_MARK.
// Every other call is the C library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace {

enum Call : unsigned {
    kOpen = 1,
    kWrite = 2,
    kFsync = 4,
    kRename = 8,
    kLink = 16,
    kUnlink = 32,
    kDisk = kOpen | kWrite | kFsync | kRename | kLink | kUnlink,
};

// Read when the library loads: a held call may come inside a signal handler.
struct Settings {
    unsigned calls = 0;
    const char* target = nullptr;
    bool pattern = false;
    const char* mark = nullptr;
    const char* arm = nullptr;
    long milliseconds = 0;  // -1: for ever
    long after = 0;
    bool every = false;
} g_settings;

std::atomic<long> g_matched{0};
std::atomic<bool> g_marked{false};

unsigned CallsNamed(const char* list) {
    static const struct {
        const char* name;
        unsigned calls;
    } kNames[] = {{"open", kOpen}, {"write", kWrite},   {"fsync", kFsync}, {"rename", kRename},
                  {"link", kLink}, {"unlink", kUnlink}, {"disk", kDisk}};
    unsigned calls = 0;
    for (const char* p = list; *p;) {
        const size_t length = strcspn(p, ",");
        for (const auto& entry : kNames)
            if (strlen(entry.name) == length && strncmp(p, entry.name, length) == 0)
                calls |= entry.calls;
        p += length;
        if (*p == ',') ++p;
    }
    return calls;
}

__attribute__((constructor)) void ReadSettings() {
    const char* call = getenv("VX_SLOW_CALL");
    if (call == nullptr) return;
    g_settings.calls = CallsNamed(call);
    g_settings.target = getenv("VX_SLOW_TARGET");
    g_settings.pattern =
        g_settings.target != nullptr && strpbrk(g_settings.target, "*?") != nullptr;
    g_settings.mark = getenv("VX_SLOW_MARK");
    g_settings.arm = getenv("VX_SLOW_ARM");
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

// `given`: the path is the name the call gives (the new name of a rename or a link), which the
// plain target names.
bool Matches(Call call, const char* path, bool given = true) {
    if ((g_settings.calls & call) == 0 || g_settings.target == nullptr || path == nullptr)
        return false;
    const char* name = LastName(path);
    if (g_settings.pattern) return fnmatch(g_settings.target, name, 0) == 0;
    if (call == kWrite || call == kFsync) return strstr(name, g_settings.target) != nullptr;
    return given && strcmp(name, g_settings.target) == 0;
}

void Hold() {
    if (g_settings.arm != nullptr && access(g_settings.arm, F_OK) != 0) return;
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

void HoldIfMatched(Call call, const char* path) {
    if (Matches(call, path)) Hold();
}

// A call on two names: held once when either matches.
void HoldIfEitherMatched(Call call, const char* from, const char* to) {
    if (Matches(call, to) || Matches(call, from, false)) Hold();
}

// A call on a descriptor, by the name of the file it is open on.
void HoldIfFileMatched(Call call, int fd) {
    if ((g_settings.calls & call) == 0) return;
    char link[32];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = 0;
    HoldIfMatched(call, path);
}

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
}

}  // namespace

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    HoldIfEitherMatched(kRename, from, to);
    return real(from, to);
}

VX_EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    HoldIfEitherMatched(kRename, from, to);
    return real(fromDir, from, toDir, to);
}

VX_EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    HoldIfEitherMatched(kRename, from, to);
    return real(fromDir, from, toDir, to, flags);
}

VX_EXPORT int link(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    HoldIfEitherMatched(kLink, from, to);
    return real(from, to);
}

VX_EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    HoldIfEitherMatched(kLink, from, to);
    return real(fromDir, from, toDir, to, flags);
}

VX_EXPORT int unlink(const char* path) {
    static const auto real = Real<int (*)(const char*)>("unlink");
    HoldIfMatched(kUnlink, path);
    return real(path);
}

VX_EXPORT int unlinkat(int dir, const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    HoldIfMatched(kUnlink, path);
    return real(dir, path, flags);
}

VX_EXPORT int remove(const char* path) {
    static const auto real = Real<int (*)(const char*)>("remove");
    HoldIfMatched(kUnlink, path);
    return real(path);
}

VX_EXPORT ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    HoldIfFileMatched(kWrite, fd);
    return real(fd, data, size);
}

VX_EXPORT ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    HoldIfFileMatched(kWrite, fd);
    return real(fd, data, size, offset);
}

VX_EXPORT ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    HoldIfFileMatched(kWrite, fd);
    return real(fd, data, size, offset);
}

VX_EXPORT ssize_t writev(int fd, const iovec* parts, int count) {
    static const auto real = Real<ssize_t (*)(int, const iovec*, int)>("writev");
    HoldIfFileMatched(kWrite, fd);
    return real(fd, parts, count);
}

VX_EXPORT int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    HoldIfFileMatched(kFsync, fd);
    return real(fd);
}

VX_EXPORT int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    HoldIfFileMatched(kFsync, fd);
    return real(fd);
}

VX_EXPORT int open(const char* path, int flags, ...) {
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    HoldIfMatched(kOpen, path);
    return real(path, flags, mode);
}

// The same call where files are opened with large-file offsets in mind.
VX_EXPORT __attribute__((alias("open"))) int open64(const char* path, int flags, ...);

VX_EXPORT int openat(int dir, const char* path, int flags, ...) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    HoldIfMatched(kOpen, path);
    return real(dir, path, flags, mode);
}

VX_EXPORT __attribute__((alias("openat"))) int openat64(int dir, const char* path, int flags, ...);

VX_EXPORT int creat(const char* path, mode_t mode) {
    static const auto real = Real<int (*)(const char*, mode_t)>("creat");
    HoldIfMatched(kOpen, path);
    return real(path, mode);
}

// The temporary files' own calls open inside the C library, where nothing preloaded sees them.
VX_EXPORT int mkostemp(char* pathTemplate, int flags) {
    static const auto real = Real<int (*)(char*, int)>("mkostemp");
    HoldIfMatched(kOpen, pathTemplate);
    return real(pathTemplate, flags);
}

VX_EXPORT int mkstemp(char* pathTemplate) {
    static const auto real = Real<int (*)(char*)>("mkstemp");
    HoldIfMatched(kOpen, pathTemplate);
    return real(pathTemplate);
}
