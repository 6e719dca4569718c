/*
 * These tests drive the platform layer's message queue, which is built over SDL. They post
 * messages and check that the queue orders and filters them. They check that waits wake for
 * events, for posted messages and for SDL events pushed from other threads, and that pushed SDL
 * events become window messages. The fixture creates one window whose class procedure records into
 * g_seen. It drains the queue and clears g_seen before each test, so every test starts from an
 * empty queue and an empty record.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Message.h"
#include "platform/Window.h"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// Removes and dispatches pending messages until PeekMessage finds none, so messages left over from
// window creation or destruction never reach another test's expectations.
void DrainQueue() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
}

// The messages that reached RecordingProc, in order. It is shared by every test and cleared at the
// end of SetUp.
std::vector<UINT> g_seen;

// Records the message, then passes it to DefWindowProcA so default handling still takes place.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class is registered by the first SetUp only and reused by later fixtures. If the
        // ASSERT fails, SetUp returns early and the flag stays false.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc;
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = "MessageTestClass";
            ASSERT_NE(RegisterClassExA(wc), 0);
            registered = true;
        }
        // The window is created without being shown. Tests that need a visible window call
        // ShowWindow themselves.
        m_hwnd = CreateWindowExA(0, "MessageTestClass", "", WS_CAPTION, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // Draining before clearing keeps the messages from creation out of g_seen.
        DrainQueue();
        g_seen.clear();
    }
    void TearDown() override {
        // Destroying the window and then draining dispatches the messages the destruction queues,
        // before the next test begins.
        DestroyWindow(m_hwnd);
        DrainQueue();
    }

    // The SDL id of this window's SDL window, used to address pushed SDL events at m_hwnd.
    uint32_t SdlWindowId() const { return SDL_GetWindowID(GetSdlWindow(m_hwnd)); }

    HWND m_hwnd = nullptr;
};

// WM_QUIT is posted before WM_GRAPHNOTIFY, yet the pump returns it last, after every other queued
// message.
TEST_F(MessageTest, PostedMessagesArriveInOrderAndQuitComesAfterThem) {
    PostMessage(m_hwnd, WM_USER + 1, 10, 20);
    PostMessage(nullptr, WM_USER + 2, 0, 0);
    PostQuitMessage(7);
    PostMessage(m_hwnd, WM_GRAPHNOTIFY, 0, 0);

    MSG msg;
    std::vector<UINT> order;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            // The exit code given to PostQuitMessage comes back in wParam.
            EXPECT_EQ(msg.wParam, 7u);
        }
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_GRAPHNOTIFY, WM_QUIT}));
    // Only window messages reach the window procedure.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 1, WM_GRAPHNOTIFY}));
}

// Pumping by window leaves the thread message (null hwnd) behind. PM_NOREMOVE leaves the peeked
// message queued for the next call.
TEST_F(MessageTest, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
    PostMessage(nullptr, WM_USER, 0, 0);
    PostMessage(m_hwnd, WM_GRAPHNOTIFY, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, m_hwnd, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_GRAPHNOTIFY);
    // The range WM_APP..WM_APP+100 matches WM_GRAPHNOTIFY, which is still queued after the
    // PM_NOREMOVE peek.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 100, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_GRAPHNOTIFY);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // Both messages are gone, so the queue is empty.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, GetMessageReturnsZeroForQuit) {
    // The 20 ms delay makes the quit arrive while GetMessage is already blocked, so the wakeup
    // comes from another thread.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostQuitMessage(3);
    });
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    poster.join();
}

TEST_F(MessageTest, WaitWakesForTheEventBeforeWaitingInput) {
    Event tick(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        tick.Set();
    });
    Event* events[] = {&tick};
    // Nothing is posted, so the INFINITE wait can only end when the setter sets tick after 30 ms,
    // reported as index 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, events, false, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(tick.Wait(0)) << "an auto-reset event is taken by the wait";

    // Both ready: the event is reported first, the message stays for the pump.
    tick.Set();
    PostMessage(m_hwnd, WM_USER, 0, 0);
    // With both ready, the first call reports and takes the event. The second call reports
    // WAIT_OBJECT_0 + 1, one past the last handle, which means input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, events, false, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, events, false, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
}

TEST_F(MessageTest, WaitWakesForMessagesAndSdlEventsFromOtherThreads) {
    Event tick(false, false);
    Event* events[] = {&tick};
    // The new window's own events may come first on a loaded machine: each wait must wake for
    // input, and the awaited message must be among what it woke for, within a minute (generous:
    // a loaded machine may take its time to run the other thread).
    auto waitFor = [&](UINT message) {
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(60)) {
            if (MsgWaitForMultipleObjects(1, events, false, 60'000, QS_ALLINPUT) !=
                WAIT_OBJECT_0 + 1)
                return false;
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                if (msg.message == message) return message != WM_CLOSE || msg.hwnd == m_hwnd;
        }
        return false;
    };
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessage(nullptr, WM_USER, 0, 0);
    });
    EXPECT_TRUE(waitFor(WM_USER));
    poster.join();
    // Clears what the first half left, so the second wait wakes only for the SDL event.
    DrainQueue();

    const uint32_t windowId = SdlWindowId();
    // The id is read here on the test thread and captured by value. The pushing thread only calls
    // SDL_PushEvent.
    std::thread pusher([windowId] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    });
    EXPECT_TRUE(waitFor(WM_CLOSE)) << "the close of this window did not wake the wait";
    pusher.join();
}

TEST_F(MessageTest, WaitTimesOutWithoutInput) {
    const auto start = Clock::now();
    // A 40 ms timeout checked against 35 ms allows for clock granularity. Zero handles with
    // wait-all set is reported as WAIT_FAILED.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 40, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(35));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, true, 0, QS_ALLINPUT), WAIT_FAILED);
}

// SDL queues a poll sentinel of its own whenever it waits for events: it is no input, so it must
// not wake the main thread, or a wait inside SDL would end at once, over and over. Run with a
// real display (SDL_VIDEODRIVER=x11), the timed-out wait also covers SDL's own sentinels.
TEST_F(MessageTest, SdlsPollSentinelDoesNotWakeTheMainThread) {
    // Pumping first means the generation read next is not bumped by events already pending.
    PumpEvents();
    const uint64_t before = wake::Generation();
    SDL_Event sentinel{};
    sentinel.type = SDL_POLLSENTINEL;
    SDL_PushEvent(&sentinel);
    // Flushing keeps the sentinel from lingering in SDL's queue for later pumps.
    SDL_FlushEvent(SDL_POLLSENTINEL);
    EXPECT_EQ(wake::Generation(), before);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 30, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(wake::Generation(), before);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SdlWindowId();
    key.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&key);
    // The push alone moves the generation, before any pump runs.
    EXPECT_NE(wake::Generation(), before) << "input still wakes it";
    DrainQueue();
}

// SDL tells its event watches of an event before it queues it. A key told of while the wait
// begins, and queued a moment later, must end the wait when it arrives: `holdMainThread` holds
// the main thread past the time an announced event is waited for, after it looked for input.
void KeyOnItsWayEndsTheWait(uint32_t windowId, HWND hwnd, bool holdMainThread) {
    // The pushing thread is held between the watches and the queue while the wait begins.
    std::atomic<bool> told{false};
    // The watch runs inside SDL_PushEvent on the pushing thread. Sleeping 100 ms there delays the
    // key's arrival in the queue after `told` is set.
    auto hold = [](void* flag, SDL_Event* e) {
        if (e->type == SDL_KEYDOWN) {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    };
    SDL_AddEventWatch(hold, &told);
    std::thread pusher([windowId] {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = windowId;
        key.key.keysym.sym = SDLK_a;
        SDL_PushEvent(&key);
    });
    const auto start = Clock::now();
    // Waits up to 30 s for the watch to see the key, so the wait below begins while the key is on
    // its way.
    while (!told && Clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(told);
    bool held = false;
    // Main thread work runs on every pump. With holdMainThread, its first run sleeps 400 ms,
    // longer than the watch's 100 ms hold, so the key is queued while the main thread is held.
    const int work = AddMainThreadWork([&] {
        if (holdMainThread && !held) std::this_thread::sleep_for(std::chrono::milliseconds(400));
        held = true;
    });
    // A wait that missed the key is ended by a message 20 s on; it must not be needed.
    Event keyTaken(true, false);
    // If the key never ends the wait, a WM_USER posted after 20 s ends it instead. That message
    // then fails the check on `messages` rather than hanging the test.
    std::thread rescuer([&] {
        if (!keyTaken.Wait(20'000)) PostMessage(hwnd, WM_USER, 0, 0);
    });
    // With no handles, WAIT_OBJECT_0 + 0 is the input result.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    keyTaken.Set();
    pusher.join();
    rescuer.join();
    RemoveMainThreadWork(work);
    // The watch holds the address of the local `told` and must be removed before this function
    // returns.
    SDL_DelEventWatch(hold, &told);
    std::vector<UINT> messages;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) messages.push_back(msg.message);
    // Exactly one WM_KEYDOWN means the key ended the wait and the rescuer's WM_USER was never
    // posted.
    EXPECT_EQ(messages, std::vector<UINT>{WM_KEYDOWN}) << "the wait did not end for the key";
}

TEST_F(MessageTest, AKeyOnItsWayEndsTheWaitWhenItArrives) {
    {
        SCOPED_TRACE("long after an event told of never reached the queue");
        // A fresh event type is pushed and flushed, so its watches were told of an event that
        // never reaches the queue. The 20 ms wait must still time out.
        const Uint32 lostType = SDL_RegisterEvents(1);
        SDL_Event lost{};
        lost.type = lostType;
        SDL_PushEvent(&lost);
        SDL_FlushEvent(lostType);  // another reader took it
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 20, QS_ALLINPUT), WAIT_TIMEOUT);
        // Waiting 400 ms puts the key scenario well after the lost event.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        KeyOnItsWayEndsTheWait(SdlWindowId(), m_hwnd, false);
    }
    {
        SCOPED_TRACE("the main thread held up between its look and its sleep");
        KeyOnItsWayEndsTheWait(SdlWindowId(), m_hwnd, true);
    }
}

TEST_F(MessageTest, MainThreadWorkRunsOnEveryPump) {
    int runs = 0;
    // Work runs once per PeekMessage call even when the queue is empty: two calls give 2 runs, and
    // after removal the count stays at 2.
    const int id = AddMainThreadWork([&runs] { ++runs; });
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(runs, 2);
    RemoveMainThreadWork(id);
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(runs, 2);
}

TEST_F(MessageTest, AltEnterBecomesSystemCharacterAndMouseMoveCarriesThePoint) {
    ShowWindow(m_hwnd, SW_SHOW);
    DrainQueue();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SdlWindowId();
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&key);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SdlWindowId();
    motion.motion.x = 33;
    motion.motion.y = 44;
    SDL_PushEvent(&motion);

    std::vector<MSG> got;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        got.push_back(msg);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Three messages: Alt+Return arrives as WM_SYSKEYDOWN and the mouse move as WM_MOUSEMOVE. The
    // WM_SYSCHAR that TranslateMessage adds for the key comes after the move, which was already
    // queued.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[0].wParam, VK_RETURN);
    EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
    // The motion's x = 33 and y = 44 are packed into lParam and read back with GET_X_LPARAM and
    // GET_Y_LPARAM.
    EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 33);
    EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), 44);
    EXPECT_EQ(got[2].message, WM_SYSCHAR);
    EXPECT_EQ(got[2].wParam, 13u);
    EXPECT_NE(got[2].lParam & kKeyAltDown, 0);
}

TEST_F(MessageTest, WindowEventsBecomeCommands) {
    // Only the dummy driver keeps the queue free of focus events the test did not push.
    if (std::string(SDL_GetCurrentVideoDriver()) != "dummy") {
        GTEST_SKIP() << "a real display sends focus events of its own between the scripted ones";
    }
    ShowWindow(m_hwnd, SW_SHOW);
    DrainQueue();
    struct Case {
        Uint8 event;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, WM_ACTIVATE, WA_ACTIVE},
        {SDL_WINDOWEVENT_FOCUS_LOST, WM_ACTIVATE, WA_INACTIVE},
        {SDL_WINDOWEVENT_MAXIMIZED, WM_SYSCOMMAND, SC_MAXIMIZE},
        {SDL_WINDOWEVENT_CLOSE, WM_CLOSE, 0},
    };
    // Each window event must yield exactly one message, which the PM_NOREMOVE peek after it
    // confirms.
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SdlWindowId();
        e.window.event = c.event;
        SDL_PushEvent(&e);
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << int{c.event};
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, c.wParam);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }

    // Restoring is a command only for a minimised window.
    for (Uint8 event :
         {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SdlWindowId();
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    // Of the three pushes, only the restore after the minimise yields a message. The first restore
    // and the minimise itself yield none.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_RESTORE);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace
