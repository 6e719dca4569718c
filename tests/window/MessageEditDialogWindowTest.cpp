// The character viewer's message dialog as the real zenity shows it on an X display of the
// test's own, managed by openbox: the speaker's list, then the text, which zenity reads on its
// standard input; confirmed with OK as they are, the speaker and the text come back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ScopedEnv.h"
#include "XvfbDisplay.h"
#include "platform/MessageEditDialog.h"
#include "platform/Process.h"
#include "platform/Text.h"

// Last: Xlib's macros would break the headers above.
#include "XConnection.h"

namespace {

using namespace platform;

TEST(MessageEditDialogWindowTest, ZenityShowsTheSpeakerAndTheTextAndGivesThemBack) {
    if (!xvfb::Display::Available() || !FindProgram("openbox") || !FindProgram("zenity") ||
        !FindProgram("xdotool"))
        FAIL() << "Xvfb, xwd, openbox, zenity and xdotool (packages xvfb, x11-apps, openbox, "
                  "zenity and xdotool) are needed";
    char name[] = "/tmp/vxmessagedialogXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string home = name;
    xvfb::Display display;
    display.Start(1280, 1024);
    xvfb::Child manager;
    ASSERT_TRUE(xvfb::StartWindowManager(manager, display.Name(), home, {"openbox"}))
        << "openbox did not start";
    ScopedEnv x("DISPLAY", display.Name());
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv homeFolder("HOME", home);
    ScopedEnv lang("LANG", "C");
    ScopedEnv all("LC_ALL", nullptr);

    // The player: OK on each dialog that comes up (zenity's dialogs keep it at the bottom right),
    // again until the dialog goes: a click before the dialog takes input is lost.
    const std::string title = "メッセージウィンドウの内容を編集";
    std::atomic<bool> answered{false};
    int shown = 0;
    std::thread player([&] {
        std::string last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            const std::optional<std::string> ids = xvfb::RunForOutput(
                {"xdotool", "search", "--onlyvisible", "--name", title}, xvfb::kServerLimit);
            const std::string window = ids ? ids->substr(0, ids->find('\n')) : "";
            if (!window.empty()) {
                shown += window != last;
                last = window;
                xvfb::Connection connection(display.Name());
                const auto [width, height] = connection.Size(std::stoul(window));
                xvfb::RunForOutput(
                    {"xdotool", "mousemove", "--window", window, std::to_string(width - 45),
                     std::to_string(height - 25), "click", "1"},
                    xvfb::kServerLimit);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    MessageEditFields fields;
    fields.names = {Utf8ToCp932("ユイ"), Utf8ToCp932("名無し太郎")};
    fields.selected = 1;
    fields.text = Utf8ToCp932("一行目\n二行目");
    const bool confirmed = ShowMessageEditDialog(Utf8ToCp932(title).c_str(), fields);
    answered = true;
    player.join();
    EXPECT_GE(shown, 1) << "zenity showed no dialog titled " << title;
    ASSERT_TRUE(confirmed) << "the dialogs were not confirmed within 120 s";
    EXPECT_EQ(fields.selected, 1);
    EXPECT_EQ(Cp932ToUtf8(fields.text), "一行目\n二行目");
    std::filesystem::remove_all(home);
}

}  // namespace
