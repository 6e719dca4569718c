// A crash of the built program on a real X display (Xvfb): the abnormal-end box comes from the
// program started afresh and shows its Japanese text over the game; the crashed game waits until
// the box is answered, then ends with status 0, its report in the Documents folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/AddressSanitizer.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxDialog.h"
#include "platform/image/PngIO.h"

// Last: Xlib's macros would break the headers above.
#include "GameUnderX.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using xvfb::ChildrenOf;

class CrashBoxWindowTest : public xvfb::GameUnderX {
protected:
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(CrashBoxWindowTest, ACrashShowsItsBoxFromTheProgramStartedAfreshAndEndsOnceAnswered) {
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // The fault on the main thread once the game's window shows.
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    ASSERT_TRUE(WaitWhileRunning([&] { return !x.TopLevelWindowsOf(m_game.Pid()).empty(); }))
        << (m_game.Running() ? "the game's window never showed"
                             : "the game ended before its window showed");
    ASSERT_EQ(syscall(SYS_tgkill, m_game.Pid(), m_game.Pid(), SIGSEGV), 0);

    // The box, as the program draws it: centred on the screen, over the game.
    const auto dialog = CrashBox();
    ASSERT_NE(dialog, nullptr) << "no Japanese font installed";
    const POINT at = MessageBoxDialog::Place(RECT{}, RECT{0, 0, kScreenWidth, kScreenHeight},
                                             dialog->GetWidth(), dialog->GetHeight());
    std::vector<Window> boxWindows;
    std::optional<xvfb::Screenshot> shot;
    const bool shown = WaitWhileRunning(
        [&] {
            for (pid_t child : ChildrenOf(m_game.Pid()))
                if (boxWindows.empty()) boxWindows = x.TopLevelWindowsOf(child);
            shot = m_display.TakeScreenshot();
            return !boxWindows.empty() && shot && xvfb::ShowsPicture(*shot, at, *dialog);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(shown || m_game.Running()) << "the game ended before its box was answered";
    if (shot) {
        std::vector<uint32_t> kept;
        for (uint32_t rgb : shot->pixels) kept.push_back(0xFF000000u | rgb);
        WritePng("window-crashbox.png", kept.data(), shot->width, shot->height, false);
    }
    ASSERT_TRUE(shown) << "no box of the game's child at " << at.x << "," << at.y
                       << " (what the screen showed: window-crashbox.png)";

    // Still waiting for the answer; once the box is closed the game ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(m_game.Running()) << "the game did not wait for its box";
    x.AskToClose(boxWindows.front());
    m_game.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(m_game.WaitStatus()) << "the game stayed after its box was closed";
    EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0);
    EXPECT_TRUE(fs::is_regular_file(m_home / "Documents" / "VARENTIOEXdump.txt"));
}

// A termination request while the box is up (a log-out sends one to every program): the crashed
// game ends at once, its box with it, and writes nothing, not even over the player's system data;
// also when the fault came with the allocator's lock held, which anything that wrote would wait
// for.
TEST_F(CrashBoxWindowTest, ATerminationRequestWhileTheBoxIsUpEndsGameAndBoxWritingNothing) {
    const struct {
        const char* name;
        bool allocatorLocked;
    } cases[] = {{"a fault", false}, {"a fault with the allocator's lock held", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef VX_ADDRESS_SANITIZER
        if (c.allocatorLocked) continue;  // its allocator lives in the program itself
#endif
        std::vector<std::string> env;
        if (c.allocatorLocked) env.push_back(std::string("LD_PRELOAD=") + VX_LOCKING_ALLOCATOR);
        ASSERT_NO_FATAL_FAILURE(StartGame("", env));
        xvfb::Connection x(m_display.Name());
        ASSERT_NE(x.Get(), nullptr);
        ASSERT_TRUE(WaitAtTheTitle(x))
            << "the game never waited at its title (" << m_game.Ending() << ")\n"
            << Stderr();
        const fs::path systemData = FindSystemData();
        const std::string before = ReadFile(systemData);

        const pid_t game = m_game.Pid();
        if (c.allocatorLocked)
            ASSERT_TRUE(m_game.Signal(SIGUSR1));  // the next allocation faults
        else
            ASSERT_EQ(syscall(SYS_tgkill, game, game, SIGSEGV), 0);
        pid_t box = -1;
        ASSERT_TRUE(WaitWhileRunning([&] {
            for (pid_t child : ChildrenOf(game))
                if (!x.TopLevelWindowsOf(child).empty()) box = child;
            return box > 0;
        })) << "no box ("
            << m_game.Ending() << ")\n"
            << Stderr();

        ASSERT_TRUE(m_game.Signal(SIGTERM));
        m_game.WaitForEnd(std::chrono::seconds(30));
        ASSERT_TRUE(m_game.WaitStatus()) << "the crashed game stayed after the request";
        EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0)
            << m_game.Ending();
        EXPECT_TRUE(xvfb::WaitFor([&] { return x.TopLevelWindowsOf(box).empty(); },
                                  std::chrono::seconds(30)))
            << "the box stayed on the screen";
        EXPECT_EQ(ReadFile(systemData), before) << "the crashed game wrote its system data";
    }
}

// A crash after a request to end (a log-out, and the game faults on its way out, here in the
// exit's save, which the disk holds): nobody is there to answer the box, so none is shown. The
// report is written, the box's text goes to standard error, and the game ends at once with
// status 0.
TEST_F(CrashBoxWindowTest, ACrashAfterARequestToEndEndsWithItsReportWithoutWaitingForABox) {
    const fs::path mark = m_home / "writing";
    // Start-up's save goes through, the exit's is held.
    ASSERT_NO_FATAL_FAILURE(
        StartGame("", {std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=write",
                       "VX_SLOW_TARGET=system.dat", "VX_SLOW_MS=forever", "VX_SLOW_AFTER=1",
                       "VX_SLOW_MARK=" + mark.string()}));
    xvfb::Connection x(m_display.Name());
    ASSERT_NE(x.Get(), nullptr);
    ASSERT_TRUE(WaitAtTheTitle(x))
        << "the game never waited at its title (" << m_game.Ending() << ")\n"
        << Stderr();
    const pid_t game = m_game.Pid();
    ASSERT_TRUE(m_game.Signal(SIGTERM));
    ASSERT_TRUE(WaitWhileRunning([&] { return fs::exists(mark); }))
        << "the exit never wrote its system data (" << m_game.Ending() << ")\n"
        << Stderr();
    ASSERT_EQ(syscall(SYS_tgkill, game, game, SIGSEGV), 0);
    const double took = m_game.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(m_game.WaitStatus()) << "the game waited for a box nobody answers";
    // At once, not after the 4 seconds that the bound would leave a box.
    EXPECT_LT(took, 3.0);
    EXPECT_TRUE(WIFEXITED(*m_game.WaitStatus()) && WEXITSTATUS(*m_game.WaitStatus()) == 0)
        << m_game.Ending();
    const std::string report = ReadFile(m_home / "Documents" / "VARENTIOEXdump.txt");
    size_t reports = 0;
    for (size_t at = report.find("Stack Dump"); at != std::string::npos;
         at = report.find("Stack Dump", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << report;
    EXPECT_NE(Stderr().find("[例外処理] 異常エラーが発生しましたので"), std::string::npos)
        << Stderr();
}

}  // namespace
