// The dialog programs (zenity, kdialog) take their arguments and write their answers in the
// character set of their locale, and ours are UTF-8: under C, POSIX, EUC-JP or GB18030 zenity
// refuses them. So a dialog program runs under a UTF-8 locale wherever the player's is another.
#pragma once

#include <string>
#include <vector>

#include "platform/Process.h"

namespace platform {

// The LC_ALL a dialog program is given: empty when the player's locale (LC_ALL, LC_CTYPE, LANG)
// is installed and UTF-8; else the UTF-8 locale of the player's language when it is installed,
// else C.UTF-8.
std::string DialogProgramLocale();

// RunProgram under DialogProgramLocale, with the "NAME=value" entries of `env` set too and
// `input` on its standard input. On the main thread, which reads the display meanwhile: the
// game's window destroyed by another program ends the game, and the dialog with it, as any
// request to end does.
ProgramResult RunDialogProgram(const std::vector<std::string>& argv,
                               std::vector<std::string> env = {}, std::string input = {});

}  // namespace platform
