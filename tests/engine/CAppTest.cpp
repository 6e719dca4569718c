/*
 * Tests CApp's single-instance lock, a .lock file under XDG_RUNTIME_DIR named after the mutex
 * name, and the message boxes shown when the lock is held or cannot be used. It also tests the
 * peek and blocking message loops. Each test gets a fresh temporary runtime folder and a window
 * whose class counts messages from WM_USER up. Boxes are captured through
 * SetMessageBoxHookForTest, which TearDown clears before the folder is removed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScopedEnv.h"
#include "SpecialFiles.h"
#include "engine/CApp.h"
#include "engine/Cp932Literal.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

using namespace platform;

namespace {

class TestApp : public CApp {
public:
    // skipMutex lets the message-loop tests run without taking the lock.
    explicit TestApp(bool skipMutex = false) {
        std::snprintf(m_appName, sizeof(m_appName), "%s", "VARENTIOEX");
        std::snprintf(m_mutexName, sizeof(m_mutexName), "%s", "VARENTIOEX");
        m_skipMutex = skipMutex;
    }
    void SetMutexName(const std::string& name) {
        std::snprintf(m_mutexName, sizeof(m_mutexName), "%s", name.c_str());
    }
    using CApp::ShowLockUnusable;
    void OnIdle() override { ++idles; }
    int idles = 0;
};

// Reset in SetUp; counts only messages at WM_USER and above, so system messages do not disturb the
// counts.
int g_dispatched = 0;
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        ++g_dispatched;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class CAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxappXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // Pointing the runtime folder at the fresh directory means no lock from another test or
        // run can be found.
        setenv("XDG_RUNTIME_DIR", tmpl, 1);
        // A class stays registered for the whole process, so it is registered only on the first
        // SetUp.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc;
            wc.lpfnWndProc = CountingProc;
            wc.lpszClassName = "CAppTestClass";
            ASSERT_NE(RegisterClassExA(wc), 0);
            registered = true;
        }
        m_hwnd = CreateWindowExA(0, "CAppTestClass", "", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        g_dispatched = 0;
    }
    void TearDown() override {
        DestroyWindow(m_hwnd);
        SetMessageBoxHookForTest(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
    HWND m_hwnd = nullptr;
};

TEST_F(CAppTest, SecondInstanceIsToldAndRefused) {
    std::string text, caption;
    SetMessageBoxHookForTest([&](std::string_view t, std::string_view c, UINT) {
        text = t;
        caption = c;
        return IDOK;
    });
    TestApp first, second;
    // The first app takes the lock and must report the module handle it was given.
    ASSERT_TRUE(first.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    EXPECT_EQ(first.GetInstance(), GetModuleHandleA(nullptr));
    EXPECT_FALSE(second.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
    EXPECT_EQ(caption, "多重起動エラー"_sj);
    EXPECT_EQ(text, "VARENTIOEX\nは既に実行されています\n複数起動することはできません"_sj);
    // A refused app's peek loop returns -1 at once.
    EXPECT_EQ(second.RunPeekLoop(nullptr, nullptr, "", 0), -1);

    EXPECT_EQ(first.Exit(), 0);
    // Exit releases the lock, so an app that was refused can now start.
    EXPECT_TRUE(second.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
}

// A lock file left behind that this player cannot write still locks; one that cannot be had ends
// start-up with a box naming it as the host spells it, never silently. The words come from the
// failure: removal is asked for only where something under the name cannot be opened.
TEST_F(CAppTest, ALockFileThatCannotBeOpenedIsNamedInABox) {
    std::vector<std::string> boxes;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + std::string(text));
        return IDOK;
    });
    const std::string lock = m_dir + "/VARENTIOEX.lock";
    const std::string held =
        "多重起動エラー|VARENTIOEX\nは既に実行されています\n複数起動することはで"
        "きません"_sj;
    {
        // A directory under the lock's name still lets the first instance start, and a second
        // still gets the ordinary already-running box.
        std::filesystem::create_directory(lock);
        TestApp first, second;
        EXPECT_TRUE(first.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
        EXPECT_FALSE(second.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
        EXPECT_EQ(boxes, std::vector<std::string>{held});
        std::filesystem::remove(lock);
    }

    // The box as the player reads it (UTF-8).
    const std::string caption = Cp932ToUtf8("システムエラー|"_sj);
    const std::string cannotOpen = Cp932ToUtf8("多重起動の確認用ファイルが開けません\n"_sj);
    const std::string removeIt = Cp932ToUtf8("\nこのファイルを削除してから起動してください"_sj);
    const std::string cannotMake = Cp932ToUtf8("多重起動の確認用ファイルが作成できません\n"_sj);
    enum class Entry { None, Socket, LinkToItself, LinkIntoNothing, LinkThroughAFile };
    const struct Case {
        const char* name;
        std::string runtime;
        std::string mutex;
        Entry entry;
        // When true, the box says the file cannot be opened and asks for its removal; otherwise it
        // says the file cannot be made.
        bool remove;  // the words that ask for the file's removal
    } cases[] = {
        {"a socket", m_dir, "VARENTIOEX", Entry::Socket, true},
        {"a socket in a runtime folder whose name CP932 cannot spell", m_dir + "/rt-\xC3\xA9",  // é
         "VARENTIOEX", Entry::Socket, true},
        {"a link to itself", m_dir, "VARENTIOEX", Entry::LinkToItself, true},
        // Something has the name, but nothing can be made where it leads.
        {"a link into a folder that is not there", m_dir, "VARENTIOEX", Entry::LinkIntoNothing,
         false},
        {"a link through a file", m_dir, "VARENTIOEX", Entry::LinkThroughAFile, false},
        // A runtime folder where no one, root included, can make a file.
        {"nothing, in a folder where no file can be made", "/proc", "VARENTIOEX", Entry::None,
         false},
        // The open to create says EROFS or EACCES there, as for a file that may not be written.
        {"nothing, on a file system where no file can be made", "/sys", "VARENTIOEX", Entry::None,
         false},
        {"a name too long for the file system", m_dir, std::string(251, 'V'), Entry::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.runtime + "/" + c.mutex + ".lock";
        std::filesystem::create_directories(c.runtime);
        std::optional<BoundSocket> socket;
        switch (c.entry) {
            case Entry::None:
                break;
            case Entry::Socket:
                socket.emplace(path);
                ASSERT_TRUE(socket->IsBound());
                break;
            case Entry::LinkToItself:
                // A relative link naming itself, so opening it loops.
                std::filesystem::create_symlink(c.mutex + ".lock", path);
                break;
            case Entry::LinkIntoNothing:
                std::filesystem::create_symlink(m_dir + "/missing/" + c.mutex + ".lock", path);
                break;
            case Entry::LinkThroughAFile:
                // A regular file that the next link tries to go through as if it were a folder.
                std::ofstream{m_dir + "/file"};
                std::filesystem::create_symlink(m_dir + "/file/" + c.mutex + ".lock", path);
                break;
        }
        boxes.clear();
        // ScopedEnv swaps the runtime folder for this case only, so later cases and TearDown see
        // the fixture's folder again.
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        TestApp app;
        app.SetMutexName(c.mutex);
        EXPECT_FALSE(app.Init(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWDEFAULT));
        ASSERT_EQ(boxes.size(), 1u);
        // Boxes are captured in CP932 and converted to UTF-8 to compare with the expected text,
        // which includes the path as the host spells it.
        EXPECT_EQ(Cp932ToUtf8(boxes[0]), caption + (c.remove ? cannotOpen : cannotMake) + path +
                                             (c.remove ? removeIt : ""));
        // The socket closes when the optional goes out of scope at the end of the iteration; the
        // name itself is removed here so the next case starts clean.
        if (c.entry != Entry::None) std::filesystem::remove(path);
    }

    // A file that opens but cannot be locked (a file system without locks) is not cured by
    // removing it.
    boxes.clear();
    TestApp app;
    // Step::Lock with ENOLCK stands for a file that opened but could not be locked; the box has
    // the cannot-make wording and no request for removal.
    app.ShowLockUnusable(lock, {InstanceLock::Failure::Step::Lock, ENOLCK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(boxes[0]), caption + cannotMake + lock);
}

TEST_F(CAppTest, PeekDrainSeesQuitOnlyAfterTheMessagesBeforeIt) {
    TestApp app(true);
    PostMessage(m_hwnd, WM_USER, 0, 0);
    PostQuitMessage(0);
    PostMessage(m_hwnd, WM_USER + 1, 0, 0);
    int taken = 0;
    // PeekAndPump returns true for each message it takes, so the loop ends only when the queue is
    // empty.
    while (app.PeekAndPump()) {
        ++taken;
    }
    EXPECT_EQ(taken, 3) << "WM_QUIT counts as a message taken";
    // Both user messages reach the window procedure, including the one posted after the quit.
    EXPECT_EQ(g_dispatched, 2);
    EXPECT_TRUE(app.IsQuitting());
}

TEST_F(CAppTest, BlockingLoopRunsUntilQuit) {
    TestApp app(true);
    HWND hwnd = m_hwnd;
    // The short sleep lets the loop start waiting before anything is posted.
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(hwnd, WM_USER, 0, 0);
        PostMessage(hwnd, WM_USER, 0, 0);
        PostQuitMessage(0);
    });
    // The loop returns the quit message's code, 0 here.
    EXPECT_EQ(app.RunMessageLoop(GetModuleHandleA(nullptr), nullptr, "", 0), 0);
    poster.join();
    EXPECT_EQ(g_dispatched, 2);
    // The test expects three idle calls across the two user messages and the quit.
    EXPECT_EQ(app.idles, 3);
}

}  // namespace
