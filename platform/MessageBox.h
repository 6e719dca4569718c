// Message boxes: on a desktop, a small modal window of our own (MessageBoxDialog) drawn with the
// program's fonts; without a display the caption and text go to standard error and the box
// gives its default answer.
#pragma once

#include <functional>
#include <string_view>

#include "platform/WindowTypes.h"

namespace platform {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Text and caption are CP932. Returns IDOK or IDCANCEL; the default answer is the first button.
// Main thread: the box runs SDL's events until it is answered, over the owner when there is one
// (the owner takes no input meanwhile); without one, over the program's window held in full
// screen, where there is one, so that a window manager shows it there. Closing it, or a request to
// end the program while it is open, gives Cancel where there is one, else OK. While the program is
// asked to end (the request waiting or being carried out) no box is shown: the text goes to
// standard error and the default answer comes at once.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// As MessageBoxA without owner, kept over a window another program shows on this display, named
// as GetWindowNameOnDisplay names it: the box of a crashed game, shown by the game's program
// started afresh, over the game's window, also when a window manager holds that in full screen.
// An empty name keeps it over nothing.
int MessageBoxOverWindow(const char* windowName, const char* text, const char* caption, UINT type);

// Test hook: every box goes to the hook instead (CP932 text and caption as given) and shows
// nothing; its result is the answer. An empty function removes the hook.
using MessageBoxHook =
    std::function<int(std::string_view text, std::string_view caption, UINT type)>;
void SetMessageBoxHookForTest(MessageBoxHook hook);

}  // namespace platform
