// Linked into every test program: SDL runs on its dummy drivers unless the caller chose others,
// so the suites need neither a display nor a sound card; and every test starts as the program
// does, whatever ran before it.
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/GameGlobals.h"
#include "platform/Message.h"
#include "platform/Termination.h"
#include "platform/Window.h"

void ResetProcessForTest() {
    ResetGameGlobals();
    // A game object destroyed without its exit leaves its window behind (it never destroys
    // it), and a close from the desktop goes to the oldest window: the next game would never
    // hear of it.
    platform::DestroyAllWindows();
    // A termination signal that came after its game had ended, or one a game took and ended on.
    platform::ResetTerminationForTest();
    // A quit an earlier game posted after its main loop ended, or a close pushed after its
    // game ended, stays queued.
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    }
}

namespace {

struct HeadlessSdl {
    HeadlessSdl() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} g_headlessSdl;

class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetProcessForTest(); }
};

const bool g_freshStart = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return true;
}();

}  // namespace
