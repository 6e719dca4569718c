// The tests' own X server: every window test starts programs that connect and leave one after
// another (the game, its box, xwd, a window manager), and each must find the display there.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "XConnection.h"

namespace {

// An X server that has just lost its last client resets itself, and refuses connections while
// it does; the test's display must never do that.
TEST(XvfbDisplayTest, ClientsComingAndGoingAreAllLetIn) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    ASSERT_NO_FATAL_FAILURE(display.Start(320, 240));

    constexpr int kClients = 4, kConnections = 1000;
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < kConnections; ++i)
                if (!xvfb::Connection(display.Name()).Get()) ++refused;
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(refused, 0) << "of " << kClients * kConnections << " connections";
}

}  // namespace
