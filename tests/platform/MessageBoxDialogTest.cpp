/*
 * Tests MessageBoxDialog, a message box drawn into its own pixel buffer. They cover which buttons
 * the MB_ type flags give, how keys and mouse clicks move the focus and set the answer, and how
 * hover, focus and press redraw the buttons. They also check text wrapping, glyph drawing, icon
 * colours and where the box is placed. Every box comes from Make, and pixels are read through At
 * as one ARGB value per pixel, row by row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/MessageBoxDialog.h"
#include "platform/font/Font.h"

using namespace platform;

namespace {

using Key = MessageBoxDialog::Key;

// "The sound card could not be opened" and a long notice, both as the game words them.
const std::u32string kShort = U"サウンドの初期化が失敗しました";
const std::u32string kLong =
    U"「ヴァレンティオ」が正しくインストールされていません。インストールしてから実行してください。"
    U"セーブデータのフォルダが見つからないときは、設定を確かめてからもう一度起動してください。";

// Create returns null when no Japanese font is found. EXPECT_NE only records that failure and
// still returns the null box, so each caller stops itself with ASSERT_NE.
std::unique_ptr<MessageBoxDialog> Make(std::u32string_view text, UINT type) {
    auto box = MessageBoxDialog::Create(text, type);
    EXPECT_NE(box, nullptr) << "no Japanese font installed";
    return box;
}

// Adds up each character's advance width from GetCharWidth32, with no kerning; this is how a
// wrapped line is measured against the 560-pixel limit.
int LineWidth(const Font& font, const std::u32string& line) {
    int width = 0;
    for (char32_t c : line) width += font.GetCharWidth32(c);
    return width;
}

// Rows have no padding: each is exactly GetWidth values long. For example, x 26 and y 42 in a box
// 400 wide is index 42*400+26 = 16826; the size_t casts keep that product out of int.
uint32_t At(const MessageBoxDialog& box, int x, int y) {
    return box.GetPixels()[size_t(y) * size_t(box.GetWidth()) + size_t(x)];
}

// Treats the RECT as half-open, so right may equal width and bottom may equal height. It also
// rejects an empty rectangle.
bool Inside(const RECT& inner, int width, int height) {
    return inner.left >= 0 && inner.top >= 0 && inner.right <= width && inner.bottom <= height &&
           inner.right > inner.left && inner.bottom > inner.top;
}

TEST(MessageBoxDialogTest, ButtonsFollowTheTypeAndSitInsideTheBox) {
    const struct {
        UINT type;
        int buttons;
    } cases[] = {
        {MB_OK, 1},
        {MB_OK | MB_ICONHAND | MB_SETFOREGROUND, 1},
        {MB_OKCANCEL | MB_ICONQUESTION, 2},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto box = Make(kShort, c.type);
        ASSERT_NE(box, nullptr);
        // MB_OK gives one button and MB_OKCANCEL two; icon, foreground and system-modal flags add
        // none.
        ASSERT_EQ(box->GetButtonCount(), c.buttons);
        EXPECT_EQ(box->GetFocus(), 0);
        EXPECT_EQ(box->GetPixels().size(), size_t(box->GetWidth()) * size_t(box->GetHeight()));
        for (int i = 0; i < c.buttons; ++i) {
            const RECT r = box->GetButtonRect(i);
            EXPECT_TRUE(Inside(r, box->GetWidth(), box->GetHeight())) << i;
            if (i > 0) {
                EXPECT_GT(r.left, box->GetButtonRect(i - 1).right) << "in order, apart";
            }
        }
        // Asking for the index one past the last button gives a zero-width rectangle rather than
        // failing.
        const RECT none = box->GetButtonRect(c.buttons);
        EXPECT_EQ(none.right - none.left, 0);
    }
}

TEST(MessageBoxDialogTest, KeysMoveTheFocusAndAnswer) {
    const struct {
        UINT type;
        std::vector<Key> keys;
        int answer;
    } cases[] = {
        {MB_OK, {Key::Enter}, IDOK},
        {MB_OK, {Key::Space}, IDOK},
        {MB_OK, {Key::Escape}, IDOK},
        {MB_OK, {Key::Tab, Key::Right, Key::Enter}, IDOK},
        {MB_OKCANCEL, {Key::Enter}, IDOK},
        {MB_OKCANCEL, {Key::Escape}, IDCANCEL},
        {MB_OKCANCEL, {Key::Right, Key::Enter}, IDCANCEL},
        {MB_OKCANCEL, {Key::Down, Key::Space}, IDCANCEL},
        {MB_OKCANCEL, {Key::Tab, Key::Enter}, IDCANCEL},
        {MB_OKCANCEL, {Key::Tab, Key::Tab, Key::Enter}, IDOK},
        {MB_OKCANCEL, {Key::Left, Key::Enter}, IDCANCEL},
        {MB_OKCANCEL, {Key::BackTab, Key::Up, Key::Enter}, IDOK},
        {MB_OKCANCEL, {Key::Right, Key::Escape}, IDCANCEL},
    };
    // Each case starts on a fresh box, and the answer must still be 0 before every key, so only
    // the last key may answer. The focus wraps between the two buttons: Left from OK lands on
    // Cancel, and Tab twice returns to OK.
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        auto box = Make(kShort, cases[n].type);
        ASSERT_NE(box, nullptr);
        for (Key key : cases[n].keys) {
            EXPECT_EQ(box->GetAnswer(), 0);
            box->OnKey(key);
        }
        EXPECT_EQ(box->GetAnswer(), cases[n].answer);
        // Answered once: later keys change nothing.
        EXPECT_FALSE(box->OnKey(Key::Tab));
        // Once answered, OnKey returns false (nothing to redraw), and Escape no longer turns an
        // IDOK into IDCANCEL.
        box->OnKey(Key::Escape);
        EXPECT_EQ(box->GetAnswer(), cases[n].answer);
    }
}

TEST(MessageBoxDialogTest, AClickNeedsPressAndReleaseOnTheSameButton) {
    auto box = Make(kShort, MB_OKCANCEL | MB_ICONHAND);
    ASSERT_NE(box, nullptr);
    // Button 0 is OK and button 1 is Cancel, as the IDOK and IDCANCEL answers below show.
    const RECT ok = box->GetButtonRect(0), cancel = box->GetButtonRect(1);
    auto centre = [](const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const POINT okAt = centre(ok), cancelAt = centre(cancel);

    // Pressed on OK, released on Cancel; pressed outside, released on OK; released without a
    // press: no answer.
    box->OnMouseButton(okAt.x, okAt.y, true);
    box->OnMouseButton(cancelAt.x, cancelAt.y, false);
    box->OnMouseButton(2, 2, true);
    box->OnMouseButton(okAt.x, okAt.y, false);
    box->OnMouseButton(okAt.x, okAt.y, false);
    EXPECT_EQ(box->GetAnswer(), 0);
    // The edges of a button belong to it: its last column and row do, the next do not.
    box->OnMouseButton(cancel.right, cancel.top, true);
    box->OnMouseButton(cancel.right, cancel.top, false);
    EXPECT_EQ(box->GetAnswer(), 0);
    // (right-1, bottom-1) is the button's last pixel. The release at its top-left corner is on the
    // same button, so it answers IDCANCEL.
    box->OnMouseButton(cancel.right - 1, cancel.bottom - 1, true);
    EXPECT_EQ(box->GetFocus(), 1) << "a pressed button takes the focus";
    box->OnMouseButton(cancel.left, cancel.top, false);
    EXPECT_EQ(box->GetAnswer(), IDCANCEL);

    // A plain press and release at OK's centre on a fresh box gives IDOK.
    auto other = Make(kShort, MB_OKCANCEL);
    ASSERT_NE(other, nullptr);
    const POINT otherOk = centre(other->GetButtonRect(0));
    other->OnMouseButton(otherOk.x, otherOk.y, true);
    other->OnMouseButton(otherOk.x, otherOk.y, false);
    EXPECT_EQ(other->GetAnswer(), IDOK);
}

TEST(MessageBoxDialogTest, ClosingGivesCancelWhereThereIsOne) {
    for (UINT type : {MB_OK, MB_OKCANCEL}) {
        auto box = Make(kShort, type | MB_ICONHAND);
        ASSERT_NE(box, nullptr);
        box->OnKey(Key::Right);
        // Closing ignores where Right moved the focus: MB_OK answers IDOK, and MB_OKCANCEL answers
        // IDCANCEL.
        box->OnClose();
        EXPECT_EQ(box->GetAnswer(), type == MB_OK ? IDOK : IDCANCEL);
    }
}

TEST(MessageBoxDialogTest, HoverFocusAndPressRedrawTheButtons) {
    auto box = Make(kShort, MB_OKCANCEL);
    ASSERT_NE(box, nullptr);
    const RECT cancel = box->GetButtonRect(1);
    const POINT at{(cancel.left + cancel.right) / 2, cancel.top + 3};
    const std::vector<uint32_t> plain = box->GetPixels();
    // OnMouseMove returns true only when the hovered button changes and the picture is redrawn.
    EXPECT_TRUE(box->OnMouseMove(at.x, at.y));
    EXPECT_NE(box->GetPixels(), plain);
    EXPECT_FALSE(box->OnMouseMove(at.x + 1, at.y)) << "still over the same button";
    // Moving off every button brings back exactly the first pixels, so hovering leaves no mark.
    EXPECT_TRUE(box->OnMouseMove(-1, -1));
    EXPECT_EQ(box->GetPixels(), plain);
    // This pixel sits one inside Cancel's top-left corner; Tab moves the focus to Cancel and
    // changes it.
    const uint32_t before = At(*box, cancel.left + 1, cancel.top + 1);
    EXPECT_TRUE(box->OnKey(Key::Tab));
    EXPECT_NE(At(*box, cancel.left + 1, cancel.top + 1), before) << "the focus frame";
    EXPECT_TRUE(box->OnMouseMove(at.x, at.y));
    const uint32_t hovered = At(*box, cancel.left + 4, cancel.bottom - 4);
    // The press changes the look near Cancel's bottom-left, but the answer waits for the release.
    EXPECT_TRUE(box->OnMouseButton(at.x, at.y, true));
    EXPECT_NE(At(*box, cancel.left + 4, cancel.bottom - 4), hovered) << "the pressed look";
    EXPECT_EQ(box->GetAnswer(), 0);
}

TEST(MessageBoxDialogTest, TextWrapsInsideItsWidthAtAllowedPlaces) {
    // Builds the same font the dialog uses, so the widths measured here match its own.
    const auto font = Font::Create(MessageBoxDialog::GetTextFont());
    ASSERT_NE(font, nullptr);
    const struct {
        std::u32string text;
        std::vector<std::u32string> lines;  // empty: only the rules below are checked
    } cases[] = {
        {kShort, {kShort}},
        {U"一行目\n二行目\r\n\n四行目", {U"一行目", U"二行目", U"", U"四行目"}},
        {U"", {U""}},
        {kLong, {}},
        {U"A message in English that is certainly far too long for one line of the box, so it "
         U"breaks between the words and never inside one of them at all.",
         {}},
        {std::u32string(120, U'x'), {}},
    };
    // Cases with expected lines compare exactly: \n and \r\n each end a line, a blank line is
    // kept, and empty text gives one empty line.
    for (const auto& c : cases) {
        auto box = Make(c.text, MB_OK | MB_ICONHAND);
        ASSERT_NE(box, nullptr);
        const auto& lines = box->GetLines();
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines);
            continue;
        }
        // Texts without expected lines must wrap into more lines. Each line must stay within 560
        // pixels and within the box, counted from the text origin.
        ASSERT_GT(lines.size(), 1u);
        std::u32string joined;
        for (const std::u32string& line : lines) {
            EXPECT_LE(LineWidth(*font, line), 560);
            EXPECT_LE(box->GetTextOrigin().x + LineWidth(*font, line), box->GetWidth());
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), U' ');
            EXPECT_NE(line.back(), U' ');
            // Closing marks stay with the text before them.
            EXPECT_EQ(std::u32string(U"、。」").find(line.front()), std::u32string::npos);
            joined += line;
            // Texts with spaces lose one space at each break, so a single space is added back
            // between lines and the last one is popped. Texts without spaces must join back
            // exactly; for the 120 x's, the only way to wrap is to break inside the run.
            if (c.text.find(U' ') != std::u32string::npos) joined += U' ';
        }
        if (c.text.find(U' ') != std::u32string::npos) joined.pop_back();
        EXPECT_EQ(joined, c.text) << "nothing lost or added";
    }
}

TEST(MessageBoxDialogTest, ThePictureShowsTheTextsGlyphs) {
    const auto font = Font::Create(MessageBoxDialog::GetTextFont());
    ASSERT_NE(font, nullptr);
    auto box = Make(kShort, MB_OK | MB_ICONHAND);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetLines().size(), 1u);
    // Black on white: each glyph pixel is white darkened by its coverage (0..16).
    const int baseline = box->GetTextOrigin().y + font->GetTextMetrics().tmAscent;
    int pen = box->GetTextOrigin().x;
    int inked = 0;
    for (char32_t c : kShort) {
        GLYPHMETRICS gm{};
        const uint32_t size = font->GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<uint8_t> bits(size);
        ASSERT_EQ(font->GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, size, bits.data()), size);
        // GGO_GRAY4_BITMAP rows are padded to a multiple of 4 bytes: a black box 13 wide has a
        // pitch of 16.
        const uint32_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
        for (uint32_t row = 0; row < gm.gmBlackBoxY; ++row) {
            for (uint32_t col = 0; col < gm.gmBlackBoxX; ++col) {
                const int level = bits[row * pitch + col];
                // Level 0 gives white 255 and level 16 gives black 0. Level 8 gives (255*8+8)/16 =
                // 128.
                const uint32_t grey = uint32_t((255 * (16 - level) + 8) / 16);
                const int x = pen + gm.gmptGlyphOrigin.x + int(col);
                const int y = baseline - gm.gmptGlyphOrigin.y + int(row);
                ASSERT_EQ(At(*box, x, y), 0xFF000000u | grey << 16 | grey << 8 | grey)
                    << "char " << uint32_t(c) << " at " << x << "," << y;
                // Counts pixels more than half covered; more than 200 shows the glyphs really
                // carry ink.
                inked += level > 8;
            }
        }
        // Advancing by gmCellIncX means the check also proves no extra spacing is drawn between
        // characters.
        pen += gm.gmCellIncX;
    }
    EXPECT_GT(inked, 200);
    // Nothing else is drawn on the text's row beyond it.
    for (int x = pen + 2; x < box->GetWidth(); ++x)
        EXPECT_EQ(At(*box, x, baseline - 4), 0xFFFFFFFFu) << x;
}

TEST(MessageBoxDialogTest, EachIconHasItsColourAndNoIconLeavesTheTextAtTheMargin) {
    const struct {
        UINT icon;
        uint32_t colour;  // the icon's main colour, read left of its centre
    } cases[] = {
        {MB_ICONHAND, 0xFFD32F2F},
        {MB_ICONEXCLAMATION, 0xFFF9B800},
        {MB_ICONQUESTION, 0xFF1976D2},
        {MB_ICONASTERISK, 0xFF1976D2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        auto box = Make(kShort, MB_OK | c.icon);
        ASSERT_NE(box, nullptr);
        // The margin is 20, and (26, 42) lies in the icon left of its centre. A 32-pixel icon plus
        // a 16-pixel gap puts the text at 68. Question and asterisk share the same blue.
        EXPECT_EQ(At(*box, 20 + 6, 20 + 22), c.colour);
        EXPECT_EQ(box->GetTextOrigin().x, 20 + 32 + 16);
    }
    auto plain = Make(kShort, MB_OK);
    ASSERT_NE(plain, nullptr);
    // With no icon, the text starts at the margin and the icon's spot stays white.
    EXPECT_EQ(plain->GetTextOrigin().x, 20);
    EXPECT_EQ(At(*plain, 20 + 6, 20 + 22), 0xFFFFFFFFu);
}

TEST(MessageBoxDialogTest, PlacedOverTheOwnerAndInsideTheArea) {
    const RECT area{0, 0, 1920, 1040};
    const struct {
        RECT owner;
        int width, height;
        POINT at;
    } cases[] = {
        {{}, 400, 200, {760, 420}},                        // no owner: the area's centre
        {{320, 180, 1600, 900}, 400, 200, {760, 440}},     // centred on the owner
        {{-1000, 50, 280, 770}, 400, 200, {0, 310}},       // owner partly off the left edge
        {{1700, 900, 2980, 1620}, 400, 200, {1520, 840}},  // off the bottom right
        {{}, 2400, 1200, {0, 0}},                          // larger than the area
    };
    // Worked cases, with a 400x200 box: no owner centres on the area's (960,520), giving
    // (760,420). Owner centre (960,540) gives (760,440). Owner centre x of -360 gives -560, which
    // is clamped to 0. Off the bottom right, the box is clamped to 1920-400=1520 and 1040-200=840.
    // A box larger than the area goes to its top-left.
    for (const auto& c : cases) {
        const POINT at = MessageBoxDialog::Place(c.owner, area, c.width, c.height);
        EXPECT_EQ(at.x, c.at.x) << c.owner.left;
        EXPECT_EQ(at.y, c.at.y) << c.owner.left;
    }
    // A second display to the right.
    const POINT at = MessageBoxDialog::Place(RECT{}, RECT{1920, 0, 3200, 1024}, 300, 100);
    // An empty owner centres on the second area: (2560,512) minus (150,50) is (2410,462).
    EXPECT_EQ(at.x, 2410);
    EXPECT_EQ(at.y, 462);
}

}  // namespace
