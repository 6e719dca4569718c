// The program's entry point: the crash report and the termination requests first, then the
// game object's start-up, main loop and exit, then the platform's shutdown. The process status
// is the game's result.
#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "platform/Termination.h"
#include "platform/Window.h"

// Under AddressSanitizer a library, once opened, stays loaded: the leak check at exit reads the
// globals of every loaded library, and a library closed before it (the OpenGL driver SDL's
// renderer opens) leaves the blocks its globals held reported as leaks of an unknown module,
// which no suppression can name.
#if defined(__SANITIZE_ADDRESS__)
#define VX_KEEP_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KEEP_LIBRARIES 1
#endif
#endif
#ifdef VX_KEEP_LIBRARIES
extern "C" int dlclose(void*) {
    return 0;
}
#endif

int main() {
    InstallCrashReport();
    platform::CatchTerminationSignals();
    // The one game object, made here rather than before main: its flag banks draw their keys
    // from rand() as they are made.
    static CTessera game;
    const int result =
        game.Run(platform::GetModuleHandleA(nullptr), nullptr, "", platform::SW_SHOWDEFAULT);
    // The game has released everything it held of SDL's, on every way out of Run; the game
    // object itself is destroyed only after this.
    platform::ShutdownPlatform();
    return result;
}
