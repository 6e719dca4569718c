// The save dialog of the real zenity on an X display of the test's own, managed by openbox, the
// player's locale C: the dialog comes up under its Japanese title, and when the player confirms
// the name it proposes, that name comes back byte for byte, in a folder whose name is Japanese,
// holds a line feed or is not UTF-8.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/COpenFileName.h"
#include "platform/Text.h"

// Last: Xlib's macros would break the headers above.
#include "ZenityUnderOpenbox.h"

namespace {

using namespace platform;

using COpenFileNameWindowTest = ZenityUnderOpenbox;

TEST_F(COpenFileNameWindowTest, ZenityUnderTheCLocaleGivesBackTheConfirmedName) {
    const std::string title = "名前を付けて保存";
    for (const char* folderName : {"写真", "mix\n-h a", "Tr\xE9s"}) {
        SCOPED_TRACE(Cp932ToUtf8(HostPathToGame(folderName)));
        const std::string folder = m_dir + "/" + folderName;
        std::filesystem::create_directories(folder);
        COpenFileName dialog;
        dialog.SetFilter();
        dialog.SetDefExt();
        OPENFILENAMEA* ofn = dialog.GetOFN();
        std::strcpy(ofn->lpstrFile, "photo.png");
        const std::string initial = HostPathToGame(folder);
        ofn->lpstrInitialDir = initial.c_str();

        // The player: Return on the dialog until it goes away. A dialog that does not take it
        // within a generous time on a loaded machine is closed, and a zenity that shows none
        // within it is ended.
        std::atomic<bool> answered{false};
        bool shown = false, closed = false, ended = false;
        std::thread player([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!answered) {
                const std::string window = WindowTitled(title);
                shown = shown || !window.empty();
                if (std::chrono::steady_clock::now() > deadline) {
                    if (!window.empty()) {
                        xvfb::RunForOutput({"xdotool", "windowkill", window}, xvfb::kServerLimit);
                        closed = true;
                    } else {
                        ended = xvfb::KillChildrenRunning("zenity") > 0;
                    }
                    if (closed || ended) return;
                }
                if (!window.empty())
                    xvfb::RunForOutput({"xdotool", "windowactivate", window, "key", "Return"},
                                       xvfb::kServerLimit);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        const BOOL result = dialog.Show();
        answered = true;
        player.join();
        EXPECT_TRUE(shown) << "zenity showed no dialog titled " << title;
        EXPECT_FALSE(ended) << "zenity ran without its dialog for 60 s";
        EXPECT_FALSE(closed) << "the dialog did not take Return";
        EXPECT_EQ(result, 1);
        EXPECT_EQ(GamePathToHost(ofn->lpstrFile), folder + "/photo.png");
    }
}

}  // namespace
