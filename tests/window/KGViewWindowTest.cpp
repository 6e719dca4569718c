// The character viewer's photo in the built program on the demo data, played as a player plays
// it through the X server's own input: おまけ, キャラ, 撮影, and the save dialog (a stand-in for
// zenity) answered with a file. A kill while the photo is written, in the Documents folder or in
// a folder the player chose, leaves its temporary file there; the next start removes it, and
// nothing else of the player's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DialogStandIn.h"
#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/StagedFile.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"
// clang-format off
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

class KGViewWindowTest : public xvfb::GameUnderX {
protected:
    // The extras row and the character viewer's panel.
    static constexpr std::initializer_list<Probe> kExtras = {{20, 10, 0xFCE4EC},
                                                             {46, 560, 0x9575CD}};
    static constexpr std::initializer_list<Probe> kViewer = {{1, 200, 0x9575CD},
                                                             {20, 480, 0xE3F2F9}};
    // The buttons: おまけ on the title, キャラ in the extras row, 撮影 on the viewer's panel.
    static constexpr std::pair<int, int> kExtrasButton{773, 637};
    static constexpr std::pair<int, int> kViewerButton{758, 637};
    static constexpr std::pair<int, int> kPhotoButton{57, 412};

    static void Click(const xvfb::Connection& x, Window window, std::pair<int, int> at) {
        const auto [left, top] = x.Origin(window);
        XTestFakeMotionEvent(x.Get(), -1, left + at.first, top + at.second, CurrentTime);
        XTestFakeButtonEvent(x.Get(), 1, True, CurrentTime);
        XTestFakeButtonEvent(x.Get(), 1, False, CurrentTime);
        XSync(x.Get(), False);
    }

    // The story played into, as the viewer asks before the extras offer it.
    static void UnlockTheViewer(const fs::path& systemData) {
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(systemData, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        SystemDataImage image;
        ASSERT_EQ(DecodeSystemData(bytes, "VARENTIOEX", "RETAIN", image), SystemDataStatus::Ok);
        constexpr int kStoryPlayedFlag = 6;
        image.persistent[kStoryPlayedFlag] = 1;
        bytes = EncodeSystemData(image, 1);
        std::ofstream(systemData, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Every file of a folder by name, with its bytes.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    static int Staged(const fs::path& folder) {
        int count = 0;
        for (const auto& e : fs::directory_iterator(folder))
            count += platform::IsStagedFileName(e.path().filename().string());
        return count;
    }
    static bool Empty(const fs::path& folder) {
        return !fs::exists(folder) || fs::is_empty(folder);
    }
};

TEST_F(KGViewWindowTest, AKillWhileThePhotoIsWrittenLeavesNothingAfterTheNextStart) {
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x.Get(), &event, &error, &major, &minor));

    // A first start writes the system data, which then knows the story played into.
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(WaitAtTheTitle(x)) << "the title never showed\n" << Stderr();
    m_game.Stop();
    ASSERT_NO_FATAL_FAILURE(UnlockTheViewer(FindSystemData()));

    const fs::path notes = m_home / ".config/varentioEx/staging";
    struct Case {
        const char* name;
        fs::path folder;  // where the player saves the photo
    };
    for (const Case& c : {Case{"in the Documents folder", m_home / "Documents"},
                          Case{"in a folder of the player's", m_home / "Pictures" / "mine"}}) {
        SCOPED_TRACE(c.name);
        // The player's own files there, some with names close to a temporary's.
        fs::create_directories(c.folder);
        for (const char* name : {"notes.txt", ".notes.txt.vxtmp-ABC12", "photo.png.vxtmp-ABC123",
                                 ".photo.png.vxtmp-ABC123.bak"})
            std::ofstream(c.folder / name) << "the player's " << name;
        const std::map<std::string, std::string> before = Files(c.folder);
        const DialogStandIn dialogs((m_home / "dialog").string());
        dialogs.Install("zenity");
        dialogs.TakeArgs();
        dialogs.Answer(1, (c.folder / "photo.png").string());

        // The photo's write held for good, and the game killed there.
        const std::string mark = (m_home / "writing").string();
        fs::remove(mark);
        ASSERT_NO_FATAL_FAILURE(StartGame(
            "", {"PATH=" + dialogs.Bin() + ":/usr/bin:/bin",
                 std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=write",
                 "VX_SLOW_TARGET=*.png.vxtmp-*", "VX_SLOW_MS=forever", "VX_SLOW_MARK=" + mark}));
        ASSERT_TRUE(WaitAtTheTitle(x)) << "the title never showed\n" << Stderr();
        const Window window = x.TopLevelWindowsOf(m_game.Pid()).at(0);
        // Each screen's button again now and then, until the next screen or the photo comes:
        // a click that came too early for the screen is taken by none.
        auto clicked = std::chrono::steady_clock::time_point{};
        auto clickOn = [&](std::pair<int, int> button) {
            if (std::chrono::steady_clock::now() - clicked < std::chrono::seconds(2)) return;
            Click(x, window, button);
            clicked = std::chrono::steady_clock::now();
        };
        ASSERT_TRUE(WaitWhileRunning([&] {
            if (fs::exists(mark)) return true;
            if (Shows(x, window, kTitle))
                clickOn(kExtrasButton);
            else if (Shows(x, window, kExtras))
                clickOn(kViewerButton);
            else if (Shows(x, window, kViewer))
                clickOn(kPhotoButton);
            return false;
        })) << (m_game.Running() ? "the photo was never written" : "the game ended")
            << "\n"
            << Stderr() << dialogs.TakeArgs();
        ASSERT_EQ(Staged(c.folder), 1);
        ASSERT_FALSE(Empty(notes)) << "the folder was not noted";
        ASSERT_TRUE(m_game.Signal(SIGKILL));
        m_game.WaitForEnd(std::chrono::seconds(60));
        ASSERT_TRUE(m_game.WaitStatus()) << "the game outlived SIGKILL";
        ASSERT_EQ(Staged(c.folder), 1);

        // The next start, at its title, has removed the temporary file and its note.
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(WaitAtTheTitle(x)) << "the title never showed\n" << Stderr();
        m_game.Stop();
        EXPECT_EQ(Files(c.folder), before);
        EXPECT_TRUE(Empty(notes));
    }
}

}  // namespace
