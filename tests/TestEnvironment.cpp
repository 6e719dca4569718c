// Linked into every test program: SDL runs on its dummy drivers unless the caller chose others,
// so the suites need neither a display nor a sound card; and every test starts as the program
// does, whatever ran before it: the game's process-wide variables as they start, and an empty
// message queue (a quit an earlier game posted after its main loop ended stays queued).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/GameGlobals.h"
#include "platform/Message.h"

namespace {

struct HeadlessSdl {
    HeadlessSdl() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} g_headlessSdl;

class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ResetGameGlobals();
        platform::MSG msg;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
        }
    }
};

const bool g_freshStart = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return true;
}();

}  // namespace
