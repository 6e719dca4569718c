// An allocator preloaded into the program (LD_PRELOAD) for the tests: malloc, calloc, realloc and
// free take a lock of their own around glibc's, and once SIGUSR1 has come the next of them faults
// while it holds that lock, as a fault inside a damaged heap does with glibc's own lock held.
// Anything that allocates after the fault waits for that lock for good.
#include <signal.h>
#include <sys/mman.h>

#include <cstddef>
#include <mutex>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

std::mutex g_lock;
volatile sig_atomic_t g_armed = 0;
volatile int* g_readOnly = nullptr;  // the page the fault writes to

void Arm(int) {
    g_armed = 1;
}

__attribute__((constructor)) void InstallTrigger() {
    g_readOnly = static_cast<volatile int*>(
        mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    struct sigaction sa = {};
    sa.sa_handler = Arm;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
}

// Called with the lock held.
void FaultIfArmed() {
    if (g_armed) *g_readOnly = 1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    std::lock_guard lock(g_lock);
    FaultIfArmed();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    std::lock_guard lock(g_lock);
    FaultIfArmed();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
    std::lock_guard lock(g_lock);
    FaultIfArmed();
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void free(void* block) {
    std::lock_guard lock(g_lock);
    FaultIfArmed();
    __libc_free(block);
}

}  // extern "C"
