// The character viewer's photo in the built program under openbox, its save dialog the real
// zenity: the dialog lives and ends with the game. A termination signal, a kill, the game's
// window destroyed by another program or its connection killed end the game within the README's
// bound and the dialog with it; a crash takes the dialog away before its box shows; a dialog
// ended by a signal writes no photo, where one the player confirms does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "core/SystemData.h"
#include "platform/Process.h"
#include "platform/image/PngIO.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"
// clang-format off
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

// The README's bound: a request to end ends the game within it, whatever the game waits for.
constexpr auto kBound = std::chrono::seconds(11);

// The processes started by any thread of `pid` that run `program`.
std::vector<pid_t> ChildrenRunning(pid_t pid, const std::string& program) {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            if (std::getline(comm, name) && (program.empty() || name == program))
                out.push_back(child);
        }
    }
    return out;
}

class PhotoDialogWindowTest : public xvfb::GameUnderX {
protected:
    // Where the character viewer's panel shows.
    static constexpr std::initializer_list<Probe> kViewer = {{1, 200, 0x9575CD},
                                                             {20, 480, 0xE3F2F9}};

    void SetUp() override {
        for (const char* program : {"openbox", "zenity", "xdotool"})
            if (!platform::FindProgram(program))
                FAIL() << "openbox, zenity and xdotool (packages of those names) are needed";
        GameUnderX::SetUp();
    }

    void TearDown() override {
        m_game.Stop();
        // A dialog that outlived the game, as one did: gone before its display.
        if (m_zenity > 0) kill(m_zenity, SIGKILL);
        m_manager.Stop();
        m_x.reset();
        GameUnderX::TearDown();
    }

    // Plays as a player does, through the X server's own input.
    void Click(int gameX, int gameY) const {
        const auto [left, top] = m_x->Origin(m_window);
        XTestFakeMotionEvent(m_x->Get(), -1, left + gameX, top + gameY, CurrentTime);
        XTestFakeButtonEvent(m_x->Get(), 1, True, CurrentTime);
        XTestFakeButtonEvent(m_x->Get(), 1, False, CurrentTime);
        XSync(m_x->Get(), False);
    }

    // Shows every probe, or keeps the screen in `name` for a person to look at.
    bool WaitUntilShown(std::initializer_list<Probe> probes, const std::string& name) {
        if (WaitWhileRunning([&] { return Shows(*m_x, m_window, probes); })) return true;
        if (auto shot = m_display.TakeScreenshot())
            WritePng(name, shot->pixels.data(), shot->width, shot->height, false);
        return false;
    }

    // The story played into (a persistent flag of the system data), so that the extras offer
    // the character viewer: as a first start writes it, with the flag set.
    void StartWithTheExtrasOpen() {
        ASSERT_NO_FATAL_FAILURE(StartWindowManagerOrFail(m_manager, {"openbox"}));
        m_x = std::make_unique<xvfb::Connection>(m_display.Name());
        ASSERT_NE(m_x->Get(), nullptr);
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(WaitWhileRunning([&] { return HoldsSystemData(FindSystemData()); }))
            << "start-up wrote no system.dat";
        m_game.Stop();
        const fs::path path = FindSystemData();
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        SystemDataImage image;
        ASSERT_EQ(DecodeSystemData(bytes, "VARENTIOEX", "RETAIN", image), SystemDataStatus::Ok);
        constexpr int kStoryPlayed = 6;
        image.persistent[kStoryPlayed] = 1;
        const size_t body = bytes.size() - 4;
        const uint32_t seed = uint32_t(bytes[body]) | uint32_t(bytes[body + 1]) << 8 |
                              uint32_t(bytes[body + 2]) << 16 | uint32_t(bytes[body + 3]) << 24;
        bytes = EncodeSystemData(image, seed);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // From the title through おまけ and キャラ to the character viewer.
    void OpenTheViewer() {
        ASSERT_NO_FATAL_FAILURE(StartWithTheExtrasOpen());
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(WaitWhileRunning([&] {
            const std::optional<Window> window = GameWindow(*m_x);
            m_window = window.value_or(0);
            return window && Shows(*m_x, *window, kTitle);
        })) << "the title never showed";
        Click(773, 637);
        ASSERT_TRUE(WaitUntilShown({{46, 560, 0x9575CD}}, "photo-dialog-extras.png"))
            << "おまけ opened no extras (last screen in photo-dialog-extras.png)";
        Click(758, 637);
        ASSERT_TRUE(WaitUntilShown(kViewer, "photo-dialog-viewer.png"))
            << "キャラ opened no character viewer (last screen in photo-dialog-viewer.png)";
    }

    // 撮影: the save dialog shows; m_zenity is its process.
    void OpenThePhotoDialog() {
        Click(57, 412);
        ASSERT_TRUE(WaitWhileRunning([&] {
            const std::vector<pid_t> dialogs = ChildrenRunning(m_game.Pid(), "zenity");
            m_zenity = dialogs.size() == 1 ? dialogs[0] : 0;
            return m_zenity > 0 && !m_x->ClientsOf(m_zenity).empty();
        })) << "撮影 showed no save dialog";
    }

    // The photos in the Documents folder, finished or not.
    std::vector<std::string> Photos() const {
        std::vector<std::string> out;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_home / "Documents", error))
            if (entry.path().filename().string().find("VARENTIO2_") != std::string::npos)
                out.push_back(entry.path().filename().string());
        return out;
    }

    xvfb::Child m_manager;
    std::unique_ptr<xvfb::Connection> m_x;
    Window m_window = 0;
    pid_t m_zenity = 0;
};

// However the game is ended, its dialog goes with it: a termination signal, a kill, the window
// destroyed by another program (any client may destroy any window), or the game's connection
// killed as a window manager's End Process does. The game hears of its window's end though its
// main thread waits on the dialog.
TEST_F(PhotoDialogWindowTest, TheDialogEndsWithTheGame) {
    const struct {
        const char* way;
        const char* ending;
    } cases[] = {{"SIGTERM", "status 0"},
                 {"SIGKILL", "signal 9"},
                 {"XDestroyWindow", "status 0"},
                 {"xdotool windowkill", "status 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
        ASSERT_NO_FATAL_FAILURE(OpenThePhotoDialog());
        const std::string way = c.way;
        if (way == "SIGTERM" || way == "SIGKILL") {
            ASSERT_TRUE(m_game.Signal(way == "SIGTERM" ? SIGTERM : SIGKILL));
        } else if (way == "XDestroyWindow") {
            XDestroyWindow(m_x->Get(), m_window);
            XSync(m_x->Get(), False);
        } else {
            ASSERT_NO_FATAL_FAILURE(Xdotool({"windowkill", std::to_string(m_window)}));
        }
        const double seconds = m_game.WaitForEnd(kBound);
        std::printf("%s: %s after %.2f s\n", c.way, m_game.Ending().c_str(), seconds);
        EXPECT_EQ(m_game.Ending(), c.ending) << "the game did not end within the bound\n"
                                             << Stderr();
        EXPECT_TRUE(xvfb::WaitFor([&] { return proc::Gone(m_zenity); }, std::chrono::seconds(10)))
            << "the save dialog outlived the game";
        m_game.Stop();
        m_manager.Stop();
        m_x.reset();
    }
}

TEST_F(PhotoDialogWindowTest, ACrashTakesTheDialogAwayBeforeItsBoxShows) {
    WatchForCrashReport();
    ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
    ASSERT_NO_FATAL_FAILURE(OpenThePhotoDialog());
    ASSERT_TRUE(m_game.Signal(SIGSEGV));
    std::vector<Window> box;
    ASSERT_TRUE(WaitWhileRunning([&] {
        for (pid_t child : ChildrenRunning(m_game.Pid(), ""))
            if (child != m_zenity && box.empty()) box = m_x->ClientsOf(child);
        return !box.empty();
    })) << "no crash box showed";
    EXPECT_TRUE(proc::Gone(m_zenity)) << "the save dialog was still there beside the crash box";
    m_x->AskToClose(box.front());
    m_game.WaitForEnd(std::chrono::seconds(60));
    EXPECT_EQ(m_game.Ending(), "status 0") << "the game stayed after its box was closed";
    EXPECT_TRUE(CrashReportWritten());
}

// The player never confirmed the name: no photo. Confirmed, it is written.
TEST_F(PhotoDialogWindowTest, ADialogEndedBySignalWritesNoPhoto) {
    ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
    ASSERT_NO_FATAL_FAILURE(OpenThePhotoDialog());
    ASSERT_EQ(kill(m_zenity, SIGTERM), 0);
    ASSERT_TRUE(WaitUntilShown(kViewer, "photo-dialog-back.png"))
        << "the viewer did not come back (last screen in photo-dialog-back.png)";
    EXPECT_TRUE(Photos().empty()) << "a photo the player never confirmed: " << Photos().front();

    ASSERT_NO_FATAL_FAILURE(OpenThePhotoDialog());
    const Window dialog = m_x->ClientsOf(m_zenity).front();
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowactivate", "--sync", std::to_string(dialog)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    EXPECT_TRUE(WaitWhileRunning([&] { return Photos().size() == 1; }))
        << "no photo written once the player confirmed";
}

}  // namespace
