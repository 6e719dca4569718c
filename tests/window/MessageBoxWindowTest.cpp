// A message box in a real X window, with Xvfb for the display and xwd for the screenshot: the
// box must show its Japanese text as glyphs of the program's fonts (SDL's X11 box drew raw JIS
// codes with X's core fonts), centred on the screen, and give way when the program is asked to
// end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxDialog.h"
#include "platform/Termination.h"
#include "platform/Text.h"
#include "platform/font/Font.h"
#include "platform/image/PngIO.h"

namespace {

using namespace platform;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The text drawn with the box's font alone: coverage 0..16 per pixel, one line.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> levels;
};

TextMask RenderText(const Font& font, const std::u32string& text) {
    TextMask mask;
    const TEXTMETRICW& tm = font.GetTextMetrics();
    mask.height = tm.tmHeight;
    for (char32_t c : text) mask.width += font.GetCharWidth32(c);
    mask.levels.assign(size_t(mask.width) * size_t(mask.height), 0);
    int pen = 0;
    for (char32_t c : text) {
        GLYPHMETRICS gm{};
        const uint32_t size = font.GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
        std::vector<uint8_t> bits(size == GDI_ERROR ? 0 : size);
        if (!bits.empty()) font.GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, size, bits.data());
        const uint32_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
        for (uint32_t row = 0; row < gm.gmBlackBoxY && !bits.empty(); ++row) {
            for (uint32_t col = 0; col < gm.gmBlackBoxX; ++col) {
                const int x = pen + gm.gmptGlyphOrigin.x + int(col);
                const int y = tm.tmAscent - gm.gmptGlyphOrigin.y + int(row);
                if (x >= 0 && x < mask.width && y >= 0 && y < mask.height)
                    mask.levels[size_t(y) * size_t(mask.width) + size_t(x)] =
                        bits[row * pitch + col];
            }
        }
        pen += gm.gmCellIncX;
    }
    return mask;
}

int Luminance(uint32_t rgb) {
    return int((rgb >> 16 & 0xFF) * 3 + (rgb >> 8 & 0xFF) * 6 + (rgb & 0xFF)) / 10;
}

// Whether the screenshot shows the text, dark on a light ground, somewhere inside the
// rectangle: every well-covered pixel dark, every uncovered one light.
bool FindText(const xvfb::Screenshot& shot, const RECT& area, const TextMask& mask) {
    for (int top = area.top; top + mask.height <= area.bottom; ++top) {
        for (int left = area.left; left + mask.width <= area.right; ++left) {
            bool match = true;
            for (int y = 0; y < mask.height && match; ++y) {
                for (int x = 0; x < mask.width && match; ++x) {
                    const int level = mask.levels[size_t(y) * size_t(mask.width) + size_t(x)];
                    const int lum = Luminance(shot.At(left + x, top + y));
                    if ((level >= 12 && lum > 96) || (level == 0 && lum < 200)) match = false;
                }
            }
            if (match) return true;
        }
    }
    return false;
}

// The box in a copy of this process, as the program shows it: no owner, on the display.
void ShowBox(const xvfb::Display& display, const std::string& text, const std::string& caption,
             UINT type, xvfb::Child& box) {
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The program's own handlers: a signal only notes the request, SDL sees nothing of it.
        CatchTerminationSignals();
        _exit(MessageBoxA(nullptr, text.c_str(), caption.c_str(), type));
    }
    box.Adopt(pid);
}

TEST(MessageBoxWindowTest, ShowsItsJapaneseTextCentredAndGivesWayToAnEndRequest) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    display.Start(kScreenWidth, kScreenHeight);
    // Start-up's box when the sound device cannot be opened, as the game words it.
    const std::string text = Utf8ToCp932("サウンドの初期化が失敗しました");
    const std::string caption = Utf8ToCp932("システムエラー");
    constexpr UINT kType = MB_OKCANCEL | MB_ICONHAND | MB_SETFOREGROUND;

    xvfb::Child box;
    ShowBox(display, text, caption, kType, box);

    const auto dialog = MessageBoxDialog::Create(Cp932ToUtf32(text), kType);
    ASSERT_NE(dialog, nullptr) << "no Japanese font installed";
    const POINT at = MessageBoxDialog::Place(RECT{}, RECT{0, 0, kScreenWidth, kScreenHeight},
                                             dialog->GetWidth(), dialog->GetHeight());
    std::optional<xvfb::Screenshot> shot;
    const bool shown = box.WaitWhileRunning(
        [&] {
            shot = display.TakeScreenshot();
            return shot && xvfb::ShowsPicture(*shot, at, *dialog);
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(shown || box.Running()) << "the box ended without being answered";
    ASSERT_TRUE(shot);
    // What the screen showed there, for a person to look at.
    std::vector<uint32_t> kept;
    for (int y = 0; y < dialog->GetHeight(); ++y)
        for (int x = 0; x < dialog->GetWidth(); ++x)
            kept.push_back(0xFF000000u | shot->At(at.x + x, at.y + y));
    WritePng("window-messagebox.png", kept.data(), dialog->GetWidth(), dialog->GetHeight(), false);
    ASSERT_TRUE(shown) << "the box's picture is not at " << at.x << "," << at.y
                       << " (what is there: window-messagebox.png)";

    // Found again by the glyphs alone, drawn with the font: the text, and not another.
    const auto font = Font::Create(MessageBoxDialog::GetTextFont());
    ASSERT_NE(font, nullptr);
    const RECT area{at.x, at.y, at.x + dialog->GetWidth(), at.y + dialog->GetHeight()};
    EXPECT_TRUE(FindText(*shot, area, RenderText(*font, U"サウンドの初期化が失敗しました")));
    EXPECT_FALSE(FindText(*shot, area, RenderText(*font, U"サウンドの初期化が成功しました")));
    EXPECT_TRUE(FindText(*shot, area, RenderText(*font, U"キャンセル")));

    // Asked to end, the program's box closes with Cancel.
    ASSERT_TRUE(box.Signal(SIGTERM));
    box.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(box.WaitStatus()) << "the box stayed after the request";
    ASSERT_TRUE(WIFEXITED(*box.WaitStatus()));
    EXPECT_EQ(WEXITSTATUS(*box.WaitStatus()), IDCANCEL);
    display.Stop();
}

// A box that names a path spells it as the host does: the lock box of a runtime folder whose
// name CP932 cannot spell shows its letters, not stand-ins.
TEST(MessageBoxWindowTest, APathIsShownAsTheHostSpellsIt) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    display.Start(kScreenWidth, kScreenHeight);
    const std::u32string shown =
        U"多重起動の確認用ファイルが開けません\n/tmp/rt-é/VARENTIOEX.lock\n"
        U"このファイルを削除してから起動してください";
    const std::string text = Utf8ToCp932("多重起動の確認用ファイルが開けません\n") +
                             HostPathToGame("/tmp/rt-\xC3\xA9/VARENTIOEX.lock") +
                             Utf8ToCp932("\nこのファイルを削除してから起動してください");
    xvfb::Child box;
    ShowBox(display, text, Utf8ToCp932("システムエラー"), MB_ICONHAND | MB_SETFOREGROUND, box);
    const auto dialog = MessageBoxDialog::Create(shown, MB_ICONHAND);
    ASSERT_NE(dialog, nullptr) << "no Japanese font installed";
    const POINT at = MessageBoxDialog::Place(RECT{}, RECT{0, 0, kScreenWidth, kScreenHeight},
                                             dialog->GetWidth(), dialog->GetHeight());
    const bool shownThere = box.WaitWhileRunning(
        [&] {
            const auto shot = display.TakeScreenshot();
            return shot && xvfb::ShowsPicture(*shot, at, *dialog);
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(shownThere) << "the box does not show the path with its own letters";
    box.Signal(SIGTERM);
    box.WaitForEnd(std::chrono::seconds(60));
    EXPECT_TRUE(box.WaitStatus());
    display.Stop();
}

// A box on the way out, as the failed system-data write shows one after a termination signal:
// nobody is left to answer it, so it must not wait, and its text still reaches standard error.
TEST(MessageBoxWindowTest, NoBoxWaitsWhileTheProgramIsAskedToEnd) {
    if (!xvfb::Display::Available())
        FAIL() << "Xvfb and xwd (packages xvfb and x11-apps) are needed";
    xvfb::Display display;
    display.Start(kScreenWidth, kScreenHeight);
    const std::string text = Utf8ToCp932("SystemDataの書き出しに失敗しました");
    const std::string caption = Utf8ToCp932("システムエラー");
    ASSERT_NE(MessageBoxDialog::Create(Cp932ToUtf32(text), MB_ICONHAND), nullptr)
        << "no Japanese font installed";
    char errTemplate[] = "/tmp/vxboxerrXXXXXX";
    const int errFd = mkstemp(errTemplate);
    ASSERT_GE(errFd, 0);
    close(errFd);
    const std::string errPath = errTemplate;

    struct Case {
        const char* name;
        bool taken;  // the main loop took the request and carries it out
    };
    for (const Case& c :
         {Case{"request waiting", false}, Case{"request being carried out", true}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = proc::Fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("DISPLAY", display.Name().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            const int fd = open(errPath.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(100);
            CatchTerminationSignals();
            raise(SIGTERM);
            if (c.taken && !TakeTerminationRequest()) _exit(101);
            _exit(MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                              MB_ICONHAND | MB_SETFOREGROUND));
        }
        xvfb::Child box;
        box.Adopt(pid);
        // Only a guard against a box that waits for ever: it should not wait at all.
        box.WaitForEnd(std::chrono::seconds(30));
        ASSERT_TRUE(box.WaitStatus()) << "the box waited for an answer";
        ASSERT_TRUE(WIFEXITED(*box.WaitStatus()));
        EXPECT_EQ(WEXITSTATUS(*box.WaitStatus()), IDOK);
        std::ifstream in(errPath, std::ios::binary);
        const std::string err{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(err, "[システムエラー] SystemDataの書き出しに失敗しました\n");
    }
    unlink(errPath.c_str());
    display.Stop();
}

}  // namespace
