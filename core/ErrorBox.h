// The game's error box. The window layer installs the handler that shows a real message box;
// until then (and in tests) the text goes to standard error.
#pragma once

#include <functional>

#include "engine/Cp932Literal.h"

// Caption of the common error box.
inline constexpr auto& kSystemErrorCaption = "システムエラー"_sj;
// Caption of the game's own warnings, which the box shows with the warning icon: the game goes
// on.
inline constexpr auto& kWarningCaption = "警告"_sj;

// Receives the text and caption (both CP932).
using ErrorBoxHandler = std::function<void(const char* text, const char* caption)>;

// Installs the handler; an empty handler restores the standard-error default. Returns the
// previous handler.
ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler);

void ShowErrorBox(const char* text, const char* caption);

// The common error box with the caption "システムエラー".
void ShowSystemError(const char* text);
