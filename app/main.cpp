// The program's entry point: the crash report and the termination requests first, then the
// game object's start-up, main loop and exit, then the platform's shutdown. The process status
// is the game's result.
#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "platform/Termination.h"
#include "platform/Window.h"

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
