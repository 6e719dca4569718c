// The start every test gets: what an earlier test left in the process is gone before the next.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <iterator>

#include "TestEnvironment.h"
#include "engine/CQnWnd.h"
#include "platform/Message.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/Window.h"

using namespace platform;

namespace {

TEST(TestEnvironmentTest, AFreshStartLeavesNoWindowNoTerminationRequestAndNoMessage) {
    // A window whose object went without destroying it, as a game object's does: a close from
    // the desktop would go to it rather than to the next game's window.
    HWND left = nullptr;
    {
        CQnWnd wnd;
        left = wnd.Create(GetModuleHandleA(nullptr), 64, 48);
        ASSERT_NE(left, nullptr);
    }
    // Termination signals caught as the program catches them.
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction old[std::size(kSignals)] = {};
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &old[i]);
    const bool caught = CatchTerminationSignals();
    raise(SIGTERM);
    // One taken by its game, and one more after the game had ended.
    const bool taken = TakeTerminationRequest();
    raise(SIGTERM);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old[i], nullptr);
    ASSERT_TRUE(caught);
    ASSERT_TRUE(taken);
    // A close pushed after its game had ended, and a message nobody took.
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    PostMessage(nullptr, WM_USER, 0, 0);

    ResetProcessForTest();

    EXPECT_FALSE(IsWindow(left));
    EXPECT_FALSE(EndRequested());
    EXPECT_FALSE(TakeTerminationRequest());
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << msg.message;
}

}  // namespace
