#include "platform/MessageBox.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBoxDialog.h"
#include "platform/ProcessEnd.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/WindowRecord.h"
#include "platform/XDisplay.h"
#include "platform/input/InputState.h"

namespace platform {

namespace {

// How long the box waits for an event before it looks for a termination request again.
constexpr int kTerminationPollMs = 100;

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

bool Present(SDL_Window* window, const MessageBoxDialog& box) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return false;
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> picture(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(box.GetPixels().data()), box.GetWidth(), box.GetHeight(), 32,
        box.GetWidth() * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!picture) {
        return false;
    }
    SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
    return SDL_BlitSurface(picture.get(), nullptr, target, nullptr) == 0 &&
           SDL_UpdateWindowSurface(window) == 0;
}

bool MapKey(const SDL_Keysym& key, MessageBoxDialog::Key* out) {
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            *out = MessageBoxDialog::Key::Enter;
            return true;
        case SDLK_SPACE:
            *out = MessageBoxDialog::Key::Space;
            return true;
        case SDLK_ESCAPE:
            *out = MessageBoxDialog::Key::Escape;
            return true;
        case SDLK_LEFT:
            *out = MessageBoxDialog::Key::Left;
            return true;
        case SDLK_RIGHT:
            *out = MessageBoxDialog::Key::Right;
            return true;
        case SDLK_UP:
            *out = MessageBoxDialog::Key::Up;
            return true;
        case SDLK_DOWN:
            *out = MessageBoxDialog::Key::Down;
            return true;
        case SDLK_TAB:
            *out = (key.mod & KMOD_SHIFT) != 0 ? MessageBoxDialog::Key::BackTab
                                               : MessageBoxDialog::Key::Tab;
            return true;
        default:
            return false;
    }
}

// The owner's rectangle on the desktop (empty without a visible owner) and the usable area of
// the display the box goes to.
void Surroundings(SDL_Window* owner, RECT* ownerRect, RECT* area) {
    int display = 0;
    *ownerRect = RECT{};
    if (owner != nullptr) {
        display = std::max(0, SDL_GetWindowDisplayIndex(owner));
        const Uint32 flags = SDL_GetWindowFlags(owner);
        if ((flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0) {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(owner, &x, &y);
            SDL_GetWindowSize(owner, &w, &h);
            *ownerRect = RECT{x, y, x + w, y + h};
        }
    }
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) {
        SDL_GetDisplayBounds(display, &r);
    }
    *area = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// Shows the box in a window of its own and runs its events until it is answered; 0 when no
// window could be made. The owner takes no input meanwhile: its key and button presses are
// dropped, releases still reach the input state (a key held into the box comes up), and its
// other events wait in SDL's queue for the program's own pump.
int RunBox(HWND owner, unsigned long keptOver, const std::string& utf8Caption,
           std::u32string_view text, UINT type) {
    std::unique_ptr<MessageBoxDialog> box = MessageBoxDialog::Create(text, type);
    if (!box) {
        return 0;
    }
    SDL_Window* ownerSdl = GetSdlWindow(owner);
    RECT ownerRect, area;
    Surroundings(ownerSdl, &ownerRect, &area);
    const POINT at = MessageBoxDialog::Place(ownerRect, area, box->GetWidth(), box->GetHeight());
    // Closing the box must not read as closing the program when it is the only window.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The box's plain window surface, not one drawn through a renderer: for that SDL would
    // re-create the window, which loses its place above the owner and its focus.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (ownerSdl != nullptr) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if ((type & MB_SYSTEMMODAL) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    std::unique_ptr<SDL_Window, WindowDeleter> window(SDL_CreateWindow(
        utf8Caption.c_str(), at.x, at.y, box->GetWidth(), box->GetHeight(), flags));
    if (!window) {
        return 0;
    }
    if (ownerSdl != nullptr)
        SDL_SetWindowModalFor(window.get(), ownerSdl);
    else
        KeepOver(window.get(), keptOver);
    SDL_ShowWindow(window.get());
    SDL_RaiseWindow(window.get());
    Present(window.get(), *box);

    const Uint32 id = SDL_GetWindowID(window.get());
    std::vector<SDL_Event> deferred;
    while (box->GetAnswer() == 0) {
        // A termination signal only notes its request: the box looks for it between events and
        // gives way as it does to a quit event, leaving the request for the main loop.
        if (EndRequested()) {
            box->OnClose();
            break;
        }
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            AwaitDisplayEvents(window.get(), kTerminationPollMs);
            continue;
        }
        bool changed = false;
        switch (e.type) {
            case SDL_QUIT:
                // The program is asked to end: the box gives way, the request stays queued.
                deferred.push_back(e);
                box->OnClose();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) {
                    deferred.push_back(e);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    box->OnClose();
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    changed = true;
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    changed = box->OnMouseMove(-1, -1);
                }
                break;
            case SDL_KEYDOWN: {
                MessageBoxDialog::Key key;
                if (e.key.windowID == id && MapKey(e.key.keysym, &key)) changed = box->OnKey(key);
                break;
            }
            case SDL_KEYUP:
                input::OnSdlEvent(e);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id) changed = box->OnMouseMove(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.type == SDL_MOUSEBUTTONUP) input::OnSdlEvent(e);
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    changed =
                        box->OnMouseButton(e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
                }
                break;
            case SDL_MOUSEWHEEL:
            case SDL_TEXTINPUT:
            case SDL_TEXTEDITING:
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
            case SDL_MULTIGESTURE:
                break;
            default:
                deferred.push_back(e);
                break;
        }
        if (changed) Present(window.get(), *box);
    }
    window.reset();
    // The owner is active again, as when a box closes on Windows.
    if (ownerSdl != nullptr && (SDL_GetWindowFlags(ownerSdl) & SDL_WINDOW_SHOWN) != 0) {
        SDL_RaiseWindow(ownerSdl);
    }
    for (SDL_Event& e : deferred) SDL_PushEvent(&e);
    return box->GetAnswer();
}

// The program's shown window that a window manager holds in full screen; 0 when none.
unsigned long FullScreenWindow() {
    for (HWND hwnd : window_internal::All()) {
        const WindowRecord* w = window_internal::Find(hwnd);
        if (w->fullScreen && w->visible) return DisplayWindowOf(w->sdl);
    }
    return 0;
}

// A box over `owner`, else kept over the window `keptOver` names on the display (0 none).
int ShowBox(HWND owner, unsigned long keptOver, const char* text, const char* caption, UINT type) {
    const std::string_view textView = text != nullptr ? text : "";
    const std::string_view captionView = caption != nullptr ? caption : "";
    if (Hook()) {
        return Hook()(textView, captionView, type);
    }
    const std::string utf8Caption = Cp932ToUtf8(captionView);
    // Once the program is asked to end, nobody may be there to answer: the box is not shown,
    // its text still goes to standard error.
    if (!EndRequested() && window_internal::EnsureVideo() && !window_internal::IsHeadless()) {
        if (owner == nullptr && keptOver == 0) keptOver = FullScreenWindow();
        const int answer = RunBox(owner, keptOver, utf8Caption, Cp932ToUtf32(textView), type);
        if (answer != 0) {
            return answer;
        }
    }
    std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), Cp932ToUtf8(textView).c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return ShowBox(owner, 0, text, caption, type);
}

int MessageBoxOverWindow(const char* windowName, const char* text, const char* caption, UINT type) {
    const unsigned long window = windowName != nullptr ? std::strtoul(windowName, nullptr, 10) : 0;
    return ShowBox(nullptr, window, text, caption, type);
}

void SetMessageBoxHookForTest(MessageBoxHook hook) {
    Hook() = std::move(hook);
}

}  // namespace platform
