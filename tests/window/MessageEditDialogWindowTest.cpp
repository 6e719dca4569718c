// The character viewer's message dialog as the real zenity shows it on an X display of the
// test's own, managed by openbox: the speaker's list, then the text, which zenity reads on its
// standard input; confirmed with OK as they are, the speaker and the text come back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/MessageEditDialog.h"
#include "platform/Text.h"

// Last: Xlib's macros would break the headers above.
#include "ZenityUnderOpenbox.h"

namespace {

using namespace platform;

using MessageEditDialogWindowTest = ZenityUnderOpenbox;

TEST_F(MessageEditDialogWindowTest, ZenityShowsTheSpeakerAndTheTextAndGivesThemBack) {
    // The player: OK on each dialog that comes up (zenity's dialogs keep it at the bottom right),
    // again until the dialog goes: a click before the dialog takes input is lost.
    const std::string title = "メッセージウィンドウの内容を編集";
    std::atomic<bool> answered{false};
    int shown = 0;
    std::thread player([&] {
        std::string last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            const std::string window = WindowTitled(title);
            if (!window.empty()) {
                shown += window != last;
                last = window;
                xvfb::Connection connection(m_display.Name());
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
}

}  // namespace
