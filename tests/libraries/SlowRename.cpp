// A rename preloaded into the program (LD_PRELOAD) for the tests: the first rename onto a file
// named VX_SLOW_RENAME_TARGET creates the file VX_SLOW_RENAME_MARK, then takes
// VX_SLOW_RENAME_MS milliseconds before it is done, as a disk that answers slowly does. Every
// other rename is the C library's.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_slowed{false};

bool IsTheSlowOne(const char* to) {
    const char* target = getenv("VX_SLOW_RENAME_TARGET");
    if (target == nullptr || to == nullptr) return false;
    const char* slash = strrchr(to, '/');
    return strcmp(slash != nullptr ? slash + 1 : to, target) == 0 && !g_slowed.exchange(true);
}

void Stall() {
    if (const char* mark = getenv("VX_SLOW_RENAME_MARK"))
        close(open(mark, O_WRONLY | O_CREAT, 0644));
    const char* ms = getenv("VX_SLOW_RENAME_MS");
    const long total = ms != nullptr ? atol(ms) : 0;
    timespec left{total / 1000, total % 1000 * 1000000};
    while (nanosleep(&left, &left) != 0) {
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (IsTheSlowOne(to)) Stall();
    return real(from, to);
}
