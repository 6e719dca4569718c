// The program's entry point: the crash report and the termination requests first, then the
// game object's start-up, main loop and exit, then the platform's shutdown. The process status
// is the game's result. Started by a crashed run of itself, it only shows that run's last box.
#include <memory>

#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/Window.h"
#include "platform/XDisplay.h"

int main(int argc, char* argv[]) {
    // A crashed run of this program starts it again only to show its last box.
    if (ShowCrashBoxIfAsked(argc, argv)) return 0;
    InstallCrashReport();
    UseOwnProgramForCrashBox(argc > 0 ? argv[0] : "varentioEx");
    // The ways out, before any window opens: the last words for the display lost or a
    // termination request the main loop does not carry out in time, and Xlib's errors that
    // would exit().
    platform::SetLastWords(CTessera::WriteKeptSystemData);
    platform::CatchTerminationSignals();
    platform::StartEndWatch();
    platform::InstallXErrorHandlers();
    // The one game object, made here rather than before main: its flag banks draw their keys
    // from rand() as they are made. Not a static: an exit() from inside Run (Xlib's, a
    // library's, a broken system data's) must not run its teardown under the sound and render
    // threads that still use it. Only this function's own way out destroys it.
    auto game = std::make_unique<CTessera>();
    const int result =
        game->Run(platform::GetModuleHandleA(nullptr), nullptr, "", platform::SW_SHOWDEFAULT);
    // The game has released everything it held of SDL's, on every way out of Run; the game
    // object itself is destroyed only after this, when no thread of its runs any more.
    platform::ShutdownPlatform();
    game.reset();
    return result;
}
