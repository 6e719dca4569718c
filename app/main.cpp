// The program's entry point: the crash report first, then the game object's start-up, main
// loop and exit. The process status is the game's result.
#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "platform/Window.h"

int main() {
    InstallCrashReport();
    // The one game object, made here rather than before main: its flag banks draw their keys
    // from rand() as they are made.
    static CTessera game;
    return game.Run(platform::GetModuleHandleA(nullptr), nullptr, "", platform::SW_SHOWDEFAULT);
}
