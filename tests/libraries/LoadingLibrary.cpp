// A library whose load goes wrong, for the tests of the crash report: its constructor runs while
// the loader holds its lock. As VX_LIBRARY_LOAD says, it faults ("fault"), or it makes the file
// "loading" in the current folder and waits for good ("stall").
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void Load() {
    const char* action = std::getenv("VX_LIBRARY_LOAD");
    if (action && std::strcmp(action, "fault") == 0) {
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
    if (action && std::strcmp(action, "stall") == 0) {
        close(open("loading", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        for (;;) pause();
    }
}

}  // namespace
