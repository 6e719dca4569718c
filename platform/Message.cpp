#include "platform/Message.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ProcessEnd.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/WindowRecord.h"
#include "platform/input/InputState.h"
#include "platform/input/Touch.h"

namespace platform {

namespace {

struct Queue {
    std::mutex mutex;
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

struct WorkList {
    std::vector<std::pair<int, std::function<void()>>> items;
    int nextId = 1;
    bool running = false;
};

WorkList& Work() {
    static WorkList list;
    return list;
}

// A wait inside SDL (real displays) is interrupted by this event; it carries nothing.
std::atomic<Uint32> g_wakeEventType{0};
std::atomic<bool> g_waitingInSdl{false};
std::atomic<bool> g_wakePending{false};

void PushSdlWake() {
    const Uint32 type = g_wakeEventType.load();
    if (type == 0 || !g_waitingInSdl.load() || g_wakePending.exchange(true)) {
        return;
    }
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

// SDL queues a poll sentinel each time it waits: taken as input, it would end every wait at once
// and the main thread would never sleep.
bool IsInputEvent(const SDL_Event& e) {
    return e.type != g_wakeEventType.load() && e.type != SDL_POLLSENTINEL;
}

// SDL runs its event watches before it queues the event, so an event pushed by another thread
// wakes the main thread a moment before it can be taken. The watch counts the events it
// announces and the pump those it takes; a wait that finds one announced but not yet there
// looks again shortly instead of sleeping past it.
std::atomic<uint64_t> g_announced{0};
uint64_t g_taken = 0;  // main thread
// An announced event can also never arrive (a message box took it, a full queue refused it):
// once nothing has been announced for this long, the counts are taken as they stand. Counted
// from the newest announcement, so that an event lost long ago never costs the next one its wait.
constexpr auto kInFlightLimit = std::chrono::milliseconds(250);
constexpr uint32_t kInFlightRetryMs = 1;
std::atomic<std::chrono::steady_clock::rep> g_lastAnnounced{0};

// Whether the wait looks again shortly instead of sleeping: while an announced event is not there
// yet, and once more as it gives up on one (an event queued since the last look is taken then).
bool LookAgainShortly() {
    const uint64_t announced = g_announced.load();
    if (announced == g_taken) {
        return false;
    }
    // The watch stamps its time before it counts: a count seen here has its time beside it.
    const std::chrono::steady_clock::time_point last{
        std::chrono::steady_clock::duration{g_lastAnnounced.load()}};
    if (std::chrono::steady_clock::now() - last > kInFlightLimit) {
        g_taken = announced;
    }
    return true;
}

int WatchEvents(void* /*user*/, SDL_Event* e) {
    if (IsInputEvent(*e)) {
        g_lastAnnounced.store(std::chrono::steady_clock::now().time_since_epoch().count());
        g_announced.fetch_add(1);
        wake::WakeMainThread();
    }
    return 0;
}

void EnsureWaking() {
    static bool ready = false;
    if (ready) {
        return;
    }
    window_internal::EnsureEvents();
    g_wakeEventType = SDL_RegisterEvents(1);
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_AddEventWatch(WatchEvents, nullptr);
    wake::SetWakeHook(PushSdlWake);
    ready = true;
}

bool InRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool WindowMatches(HWND filter, HWND hwnd) {
    return filter == nullptr || filter == hwnd;
}

WPARAM VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_TAB:
            return 0x09;
        case SDLK_BACKSPACE:
            return 0x08;
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return 0x26;
        case SDLK_RIGHT:
            return 0x27;
        case SDLK_DOWN:
            return 0x28;
        default:
            return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& k) {
    HWND hwnd = window_internal::FromSdlId(k.windowID);
    if (hwnd == nullptr) {
        hwnd = GetActiveWindow();
    }
    const WPARAM vk = VirtualKey(k.keysym.sym);
    if (hwnd == nullptr || vk == 0) {
        return;
    }
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    const bool down = k.type == SDL_KEYDOWN;
    LPARAM lParam = 1 | (static_cast<LPARAM>(k.keysym.scancode & 0xFF) << 16);
    if (alt) {
        lParam |= kKeyAltDown;
    }
    if (!down) {
        lParam |= LPARAM{3} << 30;
    } else if (k.repeat != 0) {
        lParam |= LPARAM{1} << 30;
    }
    const UINT message =
        alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    PostMessage(hwnd, message, vk, lParam);
}

void TranslateWindowEvent(const SDL_WindowEvent& we) {
    HWND hwnd = window_internal::FromSdlId(we.windowID);
    WindowRecord* w = window_internal::Find(hwnd);
    if (w == nullptr) {
        return;
    }
    switch (we.event) {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            window_internal::OnFocus(hwnd, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            window_internal::OnFocus(hwnd, false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            w->invalid = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (w->ignoreMaximized > 0) {
                --w->ignoreMaximized;
                break;
            }
            // The desktop maximised the window; it becomes a command the window may refuse
            // (DefWindowProc maximises it again). The restore below comes back as an event
            // that is no command: the window is not minimised.
            SDL_RestoreWindow(w->sdl);
            PostMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // Only a restore from the minimised state is a command; our own restores have
            // cleared the state already.
            if (w->minimized) {
                w->minimized = false;
                PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            }
            break;
        case SDL_WINDOWEVENT_MOVED: {
            // The window manager reports a move after the fact; the window may still put it
            // elsewhere by changing the rectangle it is shown.
            RECT r;
            GetWindowRect(hwnd, &r);
            RECT wanted = r;
            SendMessageA(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&wanted));
            if (IsWindow(hwnd) && (wanted.left != r.left || wanted.top != r.top)) {
                SetWindowPos(hwnd, nullptr, wanted.left, wanted.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        }
        default:
            break;
    }
}

void TranslateEvent(const SDL_Event& e) {
    if (e.type == g_wakeEventType.load()) {
        return;
    }
    input::OnSdlEvent(e);
    switch (e.type) {
        case SDL_QUIT:
            // A termination request from outside: closing, as if the main window were closed.
            if (const auto windows = window_internal::All(); !windows.empty()) {
                PostMessage(windows.front(), WM_CLOSE, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(e.key);
            break;
        case SDL_MOUSEMOTION: {
            HWND hwnd = window_internal::FromSdlId(e.motion.windowID);
            if (hwnd != nullptr) {
                SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                             MAKELPARAM(1, static_cast<int32_t>(WM_MOUSEMOVE)));
                WPARAM keys = 0;
                if ((e.motion.state & SDL_BUTTON_LMASK) != 0) keys |= 0x0001;
                if ((e.motion.state & SDL_BUTTON_RMASK) != 0) keys |= 0x0002;
                if ((e.motion.state & SDL_BUTTON_MMASK) != 0) keys |= 0x0010;
                if (IsWindow(hwnd)) {
                    PostMessage(hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(e.motion.x, e.motion.y));
                }
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            HWND target = nullptr;
            const LPARAM handle = input::OnFinger(e.tfinger, &target);
            if (handle != 0) {
                PostMessage(target, WM_TOUCH, 1, handle);
            }
            break;
        }
        case SDL_MULTIGESTURE: {
            // Windows send gesture messages only to windows not registered for touch.
            HWND target = GetActiveWindow();
            RECT r;
            if (target != nullptr && !IsTouchWindow(target, nullptr) && GetClientRect(target, &r)) {
                const auto x = static_cast<int32_t>(e.mgesture.x * static_cast<float>(r.right));
                const auto y = static_cast<int32_t>(e.mgesture.y * static_cast<float>(r.bottom));
                PostMessage(target, WM_GESTURE, input::GID_ZOOM, input::OnGesture(target, x, y));
            }
            break;
        }
        default:
            break;
    }
}

void RunMainThreadWork() {
    WorkList& work = Work();
    if (work.running) {
        return;
    }
    work.running = true;
    // A copy: the work may add or remove work.
    const auto items = work.items;
    for (const auto& item : items) {
        item.second();
    }
    work.running = false;
}

HWND FindInvalidWindow(HWND filter) {
    for (HWND hwnd : window_internal::All()) {
        WindowRecord* w = window_internal::Find(hwnd);
        if (w->invalid && w->visible && WindowMatches(filter, hwnd)) {
            return hwnd;
        }
    }
    return nullptr;
}

bool HasInput() {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        if (!q.messages.empty() || q.quitPosted) {
            return true;
        }
    }
    return FindInvalidWindow(nullptr) != nullptr;
}

}  // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        q.messages.push_back(msg);
    }
    wake::WakeMainThread();
    return true;
}

void PostQuitMessage(int exitCode) {
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        q.quitPosted = true;
        q.quitCode = exitCode;
    }
    wake::WakeMainThread();
}

void PumpEvents() {
    // Translation sends messages whose handlers may ask for the pointer, which pumps again.
    static bool pumping = false;
    if (pumping) {
        return;
    }
    pumping = true;
    EnsureWaking();
    SDL_PumpEvents();
    SDL_Event events[32];
    for (;;) {
        const int n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (IsInputEvent(events[i])) ++g_taken;
            TranslateEvent(events[i]);
        }
    }
    g_wakePending = false;
    RunMainThreadWork();
    pumping = false;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
    if (msg == nullptr) {
        return false;
    }
    PumpEvents();
    Queue& q = TheQueue();
    bool found = false;
    {
        std::lock_guard lock(q.mutex);
        for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
            if (WindowMatches(hwnd, it->hwnd) && InRange(it->message, first, last)) {
                *msg = *it;
                if ((removeFlags & PM_REMOVE) != 0) {
                    q.messages.erase(it);
                }
                found = true;
                break;
            }
        }
    }
    if (found) {
        GetCursorPos(&msg->pt);  // outside the lock: it may pump and post
        return true;
    }
    bool quit = false;
    {
        std::lock_guard lock(q.mutex);
        quit = q.quitPosted && hwnd == nullptr && InRange(WM_QUIT, first, last);
        if (quit) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(q.quitCode);
            msg->time = timeGetTime();
            if ((removeFlags & PM_REMOVE) != 0) {
                q.quitPosted = false;
            }
        }
    }
    if (quit) {
        return true;
    }
    if (InRange(WM_PAINT, first, last)) {
        if (HWND invalid = FindInvalidWindow(hwnd)) {
            *msg = MSG{};
            msg->hwnd = invalid;
            msg->message = WM_PAINT;
            msg->time = timeGetTime();
            // Taken once: a window that does not paint is not asked again until invalidated.
            if ((removeFlags & PM_REMOVE) != 0) {
                window_internal::Find(invalid)->invalid = false;
            }
            return true;
        }
    }
    return false;
}

int GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    if (msg == nullptr) {
        return -1;
    }
    while (!PeekMessage(msg, hwnd, first, last, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_ALLINPUT);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

bool TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_SYSKEYDOWN) {
        return false;
    }
    const WPARAM vk = msg->wParam;
    const bool types =
        vk == VK_RETURN || vk == VK_SPACE || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (!types) {
        return false;
    }
    const WPARAM ch = (vk >= 'A' && vk <= 'Z') ? vk - 'A' + 'a' : vk;
    return PostMessage(msg->hwnd, WM_SYSCHAR, ch, msg->lParam);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || !IsWindow(msg->hwnd)) {
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool IsDialogMessageA(HWND /*dialog*/, MSG* /*msg*/) {
    return false;
}

uint32_t MsgWaitForMultipleObjects(uint32_t count, Event* const* events, bool waitAll,
                                   uint32_t timeoutMs, DWORD wakeMask) {
    if (waitAll || (count > 0 && events == nullptr)) {
        return WAIT_FAILED;
    }
    EnsureWaking();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (uint32_t i = 0; i < count; ++i) {
        events[i]->AttachMainWaiter();
    }
    uint32_t result = WAIT_TIMEOUT;
    for (;;) {
        const uint64_t seen = wake::Generation();
        bool done = false;
        for (uint32_t i = 0; i < count && !done; ++i) {
            if (events[i]->Wait(0)) {
                result = WAIT_OBJECT_0 + i;
                done = true;
            }
        }
        if (done) {
            break;
        }
        PumpEvents();
        if ((wakeMask & QS_ALLINPUT) != 0 && HasInput()) {
            result = WAIT_OBJECT_0 + count;
            break;
        }
        uint32_t remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            remaining = static_cast<uint32_t>(left.count());
        }
        // Another thread's wake-up reaches SDL's wait through a window of the program's. Once
        // the program is asked to end, that window may be gone (destroyed by another program)
        // and the wake-up with it: the display is then read only as each wait ends.
        if (window_internal::IsHeadless() || EndRequested()) {
            // Every source of input wakes the generation: events, posts and SDL's event watch.
            wake::WaitForWake(
                seen, LookAgainShortly() ? std::min(remaining, kInFlightRetryMs) : remaining);
        } else {
            // OS events reach SDL only through its own wait; wakes interrupt it with an event.
            g_waitingInSdl = true;
            if (wake::Generation() == seen) {
                SDL_WaitEventTimeout(
                    nullptr, remaining == INFINITE
                                 ? -1
                                 : static_cast<int>(std::min<uint32_t>(remaining, INT_MAX)));
            }
            g_waitingInSdl = false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        events[i]->DetachMainWaiter();
    }
    return result;
}

int AddMainThreadWork(std::function<void()> work) {
    WorkList& list = Work();
    const int id = list.nextId++;
    list.items.emplace_back(id, std::move(work));
    return id;
}

void RemoveMainThreadWork(int id) {
    auto& items = Work().items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [id](const auto& item) { return item.first == id; }),
                items.end());
}

void DiscardWindowMessages(HWND hwnd) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.messages.erase(std::remove_if(q.messages.begin(), q.messages.end(),
                                    [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                     q.messages.end());
}

}  // namespace platform
