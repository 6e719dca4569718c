/*
 * Emulates the user-interface touch and gesture calls. Windows registered for touch, and their
 * gesture settings, are kept in maps. SDL finger events and zoom gestures become numbered handles
 * whose records the receiver reads back through GetTouchInputInfo or GetGestureInfo and then
 * closes. All of this lives in one lazily built TouchState. GetSystemFunction hands out these
 * calls by name as if they came from user32.dll, and two test hooks can fake the reported system
 * version or hide one function.
 */
#include "platform/input/Touch.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/WindowRecord.h"
#include "platform/input/InputState.h"

namespace platform {

namespace {

// Handles a window never closes are dropped oldest first beyond this many.
constexpr size_t kMaxOpenHandles = 256;
// IsSystemVersionAtLeast reports this version unless a test sets another.
constexpr uint32_t kSystemMajor = 6;
constexpr uint32_t kSystemMinor = 1;

// An SDL finger's contact number, which becomes TOUCHINPUT.dwID, and whether it went down when no
// other finger was down.
struct Finger {
    DWORD id = 0;
    bool primary = false;
};

struct TouchState {
    std::map<HWND, uint32_t> touchWindows;
    std::map<HWND, std::vector<GESTURECONFIG>> gestureConfigs;
    // Open handles in creation order. Both kinds draw numbers from nextHandle, which starts at 1,
    // so a number never repeats across the two lists and 0 can mean no handle.
    std::deque<std::pair<LPARAM, std::vector<TOUCHINPUT>>> touchHandles;
    std::deque<std::pair<LPARAM, GESTUREINFO>> gestureHandles;
    // Fingers currently down, keyed by SDL finger id; an entry is removed on the finger's up
    // event.
    std::map<SDL_FingerID, Finger> fingers;
    LPARAM nextHandle = 1;
    DWORD nextContactId = 1;
    uint32_t testMajor = 0;
    uint32_t testMinor = 0;
    // A function name that GetSystemFunction pretends not to find.
    std::string hidden;
};

TouchState& T() {
    static TouchState state;
    return state;
}

// A linear search, over at most kMaxOpenHandles entries per deque.
template <typename Deque>
auto FindHandle(Deque& handles, LPARAM handle) {
    auto it = handles.begin();
    while (it != handles.end() && it->first != handle) {
        ++it;
    }
    return it;
}

// False for a handle never made, already closed, or dropped by the cap on open handles.
template <typename Deque>
bool EraseHandle(Deque& handles, LPARAM handle) {
    auto it = FindHandle(handles, handle);
    if (it == handles.end()) {
        return false;
    }
    handles.erase(it);
    return true;
}

}  // namespace

bool RegisterTouchWindow(HWND hwnd, uint32_t flags) {
    if (!IsWindow(hwnd)) {
        return false;
    }
    // Registering a window again replaces its flags.
    T().touchWindows[hwnd] = flags;
    return true;
}

bool UnregisterTouchWindow(HWND hwnd) {
    return T().touchWindows.erase(hwnd) != 0;
}

bool IsTouchWindow(HWND hwnd, uint32_t* flags) {
    auto it = T().touchWindows.find(hwnd);
    // An entry outlives its window, so the IsWindow check makes a destroyed window read as
    // unregistered.
    if (it == T().touchWindows.end() || !IsWindow(hwnd)) {
        return false;
    }
    if (flags != nullptr) {
        *flags = it->second;
    }
    return true;
}

bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int recordSize) {
    auto& handles = T().touchHandles;
    auto it = FindHandle(handles, handle);
    if (it == handles.end() || inputs == nullptr || recordSize != sizeof(TOUCHINPUT)) {
        return false;
    }
    // Copies at most count records. Each handle from OnFinger holds one record, so count 0 copies
    // nothing and still succeeds; the handle stays open until CloseTouchInputHandle.
    const size_t n = std::min<size_t>(count, it->second.size());
    for (size_t i = 0; i < n; ++i) {
        inputs[i] = it->second[i];
    }
    return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT handle) {
    return EraseHandle(T().touchHandles, handle);
}

bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info) {
    auto& handles = T().gestureHandles;
    auto it = FindHandle(handles, handle);
    // The caller must set cbSize first; the stored record then overwrites the whole structure.
    if (it == handles.end() || info == nullptr || info->cbSize != sizeof(GESTUREINFO)) {
        return false;
    }
    *info = it->second;
    return true;
}

bool CloseGestureInfoHandle(HGESTUREINFO handle) {
    return EraseHandle(T().gestureHandles, handle);
}

bool GetGestureExtraArgs(HGESTUREINFO handle, UINT /*size*/, uint8_t* /*extraArgs*/) {
    // Zoom gestures carry no extra arguments.
    auto& handles = T().gestureHandles;
    return FindHandle(handles, handle) != handles.end();
}

bool SetGestureConfig(HWND hwnd, DWORD /*reserved*/, UINT count, const GESTURECONFIG* configs,
                      UINT recordSize) {
    if (!IsWindow(hwnd) || recordSize != sizeof(GESTURECONFIG) || (count > 0 && !configs)) {
        return false;
    }
    // Replaces the window's whole list; count 0 clears it, and configs may then be null.
    T().gestureConfigs[hwnd].assign(configs, configs + count);
    return true;
}

bool GetGestureConfig(HWND hwnd, DWORD /*reserved*/, DWORD /*flags*/, UINT* count,
                      GESTURECONFIG* configs, UINT recordSize) {
    if (!IsWindow(hwnd) || count == nullptr || recordSize != sizeof(GESTURECONFIG)) {
        return false;
    }
    // operator[] adds an empty list for a window never configured, so such a window reports 0
    // entries and succeeds.
    const auto& stored = T().gestureConfigs[hwnd];
    // *count is the caller's capacity on entry and the number of entries on return, even when
    // configs is null. With 3 stored entries, a capacity of 5 reports 3 and a capacity of 2
    // reports 2.
    const UINT n = std::min<UINT>(*count, static_cast<UINT>(stored.size()));
    for (UINT i = 0; i < n && configs != nullptr; ++i) {
        configs[i] = stored[i];
    }
    *count = n;
    return true;
}

SystemFunction GetSystemFunction(const char* library, const char* name) {
    struct Entry {
        const char* name;
        SystemFunction function;
    };
    static const Entry kFunctions[] = {
        {"GetGestureInfo", reinterpret_cast<SystemFunction>(&GetGestureInfo)},
        {"CloseGestureInfoHandle", reinterpret_cast<SystemFunction>(&CloseGestureInfoHandle)},
        {"GetGestureConfig", reinterpret_cast<SystemFunction>(&GetGestureConfig)},
        {"SetGestureConfig", reinterpret_cast<SystemFunction>(&SetGestureConfig)},
        {"GetGestureExtraArgs", reinterpret_cast<SystemFunction>(&GetGestureExtraArgs)},
        {"RegisterTouchWindow", reinterpret_cast<SystemFunction>(&RegisterTouchWindow)},
        {"UnregisterTouchWindow", reinterpret_cast<SystemFunction>(&UnregisterTouchWindow)},
        {"IsTouchWindow", reinterpret_cast<SystemFunction>(&IsTouchWindow)},
        {"GetTouchInputInfo", reinterpret_cast<SystemFunction>(&GetTouchInputInfo)},
        {"CloseTouchInputHandle", reinterpret_cast<SystemFunction>(&CloseTouchInputHandle)},
    };
    // The library name is compared case-insensitively, function names case-sensitively. A name
    // hidden by the test hook gives null, just as an unknown name does.
    if (library == nullptr || name == nullptr || strcasecmp(library, "user32.dll") != 0 ||
        T().hidden == name) {
        return nullptr;
    }
    for (const Entry& e : kFunctions) {
        if (std::strcmp(e.name, name) == 0) {
            return e.function;
        }
    }
    return nullptr;
}

bool IsSystemVersionAtLeast(uint32_t major, uint32_t minor) {
    const TouchState& t = T();
    // Test values of 0 and 0 mean no override, so SetSystemVersionForTest(0, 0) restores the
    // built-in version.
    const bool test = t.testMajor != 0 || t.testMinor != 0;
    const uint32_t haveMajor = test ? t.testMajor : kSystemMajor;
    const uint32_t haveMinor = test ? t.testMinor : kSystemMinor;
    // Putting major in the high 32 bits compares major first, then minor. Having 6.1, asking for
    // 6.0 or 5.9 is true and asking for 6.2 is false.
    return (uint64_t{haveMajor} << 32 | haveMinor) >= (uint64_t{major} << 32 | minor);
}

void SetSystemVersionForTest(uint32_t major, uint32_t minor) {
    T().testMajor = major;
    T().testMinor = minor;
}

void HideSystemFunctionForTest(const char* name) {
    T().hidden = name != nullptr ? name : "";
}

namespace input {

LPARAM OnFinger(const SDL_TouchFingerEvent& e, HWND* target) {
    TouchState& t = T();
    // A finger event without a known window is sent to the active window.
    HWND hwnd = window_internal::FromSdlId(e.windowID);
    if (hwnd == nullptr) {
        hwnd = GetActiveWindow();
    }
    DWORD flags = 0;
    Finger finger;
    auto it = t.fingers.find(e.fingerId);
    // A down event always starts a new contact, even for an SDL id already present; moves and
    // lifts of an unknown finger return 0.
    if (e.type == SDL_FINGERDOWN || it == t.fingers.end()) {
        if (e.type != SDL_FINGERDOWN) {
            return 0;  // a finger that went down before we saw it
        }
        finger.id = t.nextContactId++;
        // The finger is primary only when no other finger is down at that moment.
        finger.primary = t.fingers.empty();
        t.fingers[e.fingerId] = finger;
        flags = TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE;
    } else {
        finger = it->second;
        if (e.type == SDL_FINGERUP) {
            t.fingers.erase(it);
            flags = TOUCHEVENTF_UP;
        } else {
            flags = TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE;
        }
    }
    if (finger.primary) {
        flags |= TOUCHEVENTF_PRIMARY;
    }
    // The finger bookkeeping above runs before this check, so a finger landing on an unregistered
    // window is still tracked and keeps its contact number.
    if (!IsTouchWindow(hwnd, nullptr)) {
        return 0;
    }
    RECT window;
    GetWindowRect(hwnd, &window);
    // Finger positions are scaled from their 0 to 1 range across the window into the window
    // rectangle, then stored in hundredths of a pixel. For example, left 100, width 800 and e.x
    // 0.5 give 500.0, so record.x is 50000.
    const double x = window.left + static_cast<double>(e.x) * (window.right - window.left);
    const double y = window.top + static_cast<double>(e.y) * (window.bottom - window.top);
    TOUCHINPUT record;
    record.x = static_cast<int32_t>(std::lround(x * 100.0));
    record.y = static_cast<int32_t>(std::lround(y * 100.0));
    record.hSource = static_cast<uintptr_t>(e.touchId);
    record.dwID = finger.id;
    record.dwFlags = flags;
    record.dwTime = timeGetTime();
    const LPARAM handle = t.nextHandle++;
    t.touchHandles.emplace_back(handle, std::vector<TOUCHINPUT>{record});
    // The queue is capped at kMaxOpenHandles. Adding the 257th handle drops the oldest, and
    // closing that handle later returns false.
    if (t.touchHandles.size() > kMaxOpenHandles) {
        t.touchHandles.pop_front();
    }
    *target = hwnd;
    return handle;
}

LPARAM OnGesture(HWND hwnd, int32_t x, int32_t y) {
    TouchState& t = T();
    GESTUREINFO info;
    info.dwID = static_cast<DWORD>(GID_ZOOM);
    info.hwndTarget = hwnd;
    info.ptsLocation = POINT{x, y};
    // The gesture location is stored in screen coordinates, converted from the given client point.
    ClientToScreen(hwnd, &info.ptsLocation);
    const LPARAM handle = t.nextHandle++;
    t.gestureHandles.emplace_back(handle, info);
    // The same cap as for touch handles: the oldest open gesture handle is dropped.
    if (t.gestureHandles.size() > kMaxOpenHandles) {
        t.gestureHandles.pop_front();
    }
    return handle;
}

}  // namespace input

}  // namespace platform
