#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/WindowRecord.h"

namespace platform {

namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    const std::string_view textView = text != nullptr ? text : "";
    const std::string_view captionView = caption != nullptr ? caption : "";
    if (Hook()) {
        return Hook()(textView, captionView, type);
    }
    const bool okCancel = (type & MB_TYPEMASK) == MB_OKCANCEL;
    const std::string utf8Text = Cp932ToUtf8(textView);
    const std::string utf8Caption = Cp932ToUtf8(captionView);
    if (window_internal::EnsureVideo() && !window_internal::IsHeadless()) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "キャンセル"},
        };
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        if ((type & MB_ICONMASK) == MB_ICONHAND) {
            flags = SDL_MESSAGEBOX_ERROR;
        } else if ((type & MB_ICONMASK) == MB_ICONEXCLAMATION) {
            flags = SDL_MESSAGEBOX_WARNING;
        }
        SDL_MessageBoxData box{};
        box.flags = flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        box.window = GetSdlWindow(owner);
        box.title = utf8Caption.c_str();
        box.message = utf8Text.c_str();
        box.numbuttons = okCancel ? 2 : 1;
        box.buttons = buttons;
        int answer = -1;
        if (SDL_ShowMessageBox(&box, &answer) == 0) {
            // Closing the box without a button is Cancel where there is one.
            if (answer == IDOK || answer == IDCANCEL) {
                return answer;
            }
            return okCancel ? IDCANCEL : IDOK;
        }
    }
    std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
    std::fflush(stderr);
    return IDOK;
}

void SetMessageBoxHookForTest(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

}  // namespace platform
