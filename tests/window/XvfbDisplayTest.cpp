// The tests' own X server: every window test starts programs that connect and leave one after
// another (the game, its box, xwd, a window manager), and each must find the display there.
#include <gtest/gtest.h>

#include "XConnection.h"

namespace {

// An X server that has just lost its last client resets itself, and refuses connections while
// it does; the test's display must never do that.
TEST(XvfbDisplayTest, ClientsComingAndGoingAreAllLetIn) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    ASSERT_NO_FATAL_FAILURE(display.Start(320, 240));

    // Each client leaves the display without any other, as the game's start-up often does.
    constexpr int kConnections = 50;
    int refused = 0;
    for (int i = 0; i < kConnections; ++i)
        if (!xvfb::Connection(display.Name()).Get()) ++refused;
    EXPECT_EQ(refused, 0) << "of " << kConnections << " connections";
}

}  // namespace
