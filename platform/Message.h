// The message queue of the main thread: posted messages, messages made from SDL's events,
// WM_PAINT for invalid windows and WM_QUIT, with the Peek/Get/Dispatch calls and the wait.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Event.h"
#include "platform/WindowTypes.h"

namespace platform {

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD QS_ALLINPUT = 0x04FF;

// Any thread. A null window posts a message to the thread itself (taken, never dispatched).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT is delivered once every message posted before it has been taken.
void PostQuitMessage(int exitCode);

// Main thread. Takes the first message of the window (null: any) whose number lies in
// [first, last] (0, 0: any); SDL's pending events are turned into messages first.
bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);
// Waits for a message; 0 for WM_QUIT, -1 for a null msg.
int GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// Posts WM_SYSCHAR for a system key that types a character (Alt+Enter gives 13).
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// No window here is a dialog, so no message is taken.
bool IsDialogMessageA(HWND dialog, MSG* msg);

// Waits until one of the events is set (WAIT_OBJECT_0 + its index; an auto-reset event is
// cleared), a message or an SDL event is waiting and wakeMask asks for input
// (WAIT_OBJECT_0 + count), or the time-out passes (WAIT_TIMEOUT). The events are looked at
// before the queue. waitAll is not supported (WAIT_FAILED). Sleeps without polling.
uint32_t MsgWaitForMultipleObjects(uint32_t count, Event* const* events, bool waitAll,
                                   uint32_t timeoutMs, DWORD wakeMask);

// Turns SDL's pending events into messages and input state, then runs the main-thread work.
// Main thread; PeekMessage and the wait call it.
void PumpEvents();

// Work that must run on the main thread each time the queue is pumped (such as showing the
// newest finished frame). Threads that leave work for it call wake::WakeMainThread().
int AddMainThreadWork(std::function<void()> work);
void RemoveMainThreadWork(int id);

// Drops every queued message of a window (it has been destroyed).
void DiscardWindowMessages(HWND hwnd);

}  // namespace platform
