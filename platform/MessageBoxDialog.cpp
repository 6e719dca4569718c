/*
 * Lays out and paints a message box into a 32-bit ARGB pixel buffer that the caller copies to a
 * window. Create picks the fonts and buttons, Layout wraps the text into lines and fixes the size,
 * the band and the button rectangles, and Redraw repaints the whole picture from that state.
 * OnKey, OnMouseMove, OnMouseButton and OnClose change the focus, hover, press and answer, and
 * return whether the picture changed so the caller knows to present it again. The answer stays 0
 * until a button or close sets it; once it is set, these handlers change nothing more. Place is
 * separate: it positions the box on the desktop.
 */
#include "platform/MessageBoxDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/font/Font.h"

namespace platform {
namespace {

// Sizes in pixels.
constexpr int kTextHeight = 16;  // em height of the body text
// The widest a wrapped line may grow; the first character of a line is always taken, so a single
// wider character still gets a line of its own.
constexpr int kMaxTextWidth = 560;
constexpr int kLineGap = 4;
constexpr int kMargin = 20;
constexpr int kIconSize = 32;
constexpr int kIconGap = 16;  // between the icon and the text
constexpr int kMinWidth = 280;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonPadding = 12;  // each side of a label
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 8;
constexpr int kBandPadding = 12;  // above and below the buttons

// Colours are 0xAARRGGBB with full alpha, matching the ARGB8888 format the pixels are shown in.
constexpr uint32_t kBackground = 0xFFFFFFFF;
constexpr uint32_t kBand = 0xFFF0F0F0;
constexpr uint32_t kTextColour = 0xFF000000;
constexpr uint32_t kButtonFace = 0xFFE1E1E1;
constexpr uint32_t kButtonHoverFace = 0xFFE5F1FB;
constexpr uint32_t kButtonPressedFace = 0xFFCCE4F7;
constexpr uint32_t kButtonBorder = 0xFFADADAD;
constexpr uint32_t kAccent = 0xFF0078D7;
constexpr uint32_t kErrorRed = 0xFFD32F2F;
constexpr uint32_t kWarningYellow = 0xFFF9B800;
constexpr uint32_t kInfoBlue = 0xFF1976D2;

// The proportional IPA Gothic; fontconfig's Japanese sans-serif face where it is missing.
constexpr char kFaceName[] = "IPAPGothic";

// A negative height asks GDI-style font matching for that em height rather than the cell height.
LOGFONTA MakeLogFont(int32_t height, int32_t weight) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::memcpy(lf.lfFaceName, kFaceName, sizeof kFaceName);
    return lf;
}

// Every code point from 0x2E80 upward counts as wide, so a line may break on either side of it.
bool IsWide(char32_t c) {
    return c >= 0x2E80;
}

// Characters a line must not begin with, and ones it must not end with.
bool IsNoStart(char32_t c) {
    // A linear search of a short list; the view points at static storage, so it lives as long as
    // the program.
    static constexpr std::u32string_view kNoStart =
        U"、。，．・：；？！ー…」』）］｝〉》】〕ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
        U",.:;?!)]}";
    return kNoStart.find(c) != std::u32string_view::npos;
}

bool IsNoEnd(char32_t c) {
    static constexpr std::u32string_view kNoEnd = U"「『（［｛〈《【〔([{";
    return kNoEnd.find(c) != std::u32string_view::npos;
}

// A line may break between text[i] and text[i + 1]: after a space, or beside a wide character,
// unless the rules of Japanese line breaking keep the two together.
bool CanBreakAfter(std::u32string_view text, size_t i) {
    // The last character can always end a line.
    if (i + 1 >= text.size()) return true;
    const char32_t c = text[i], next = text[i + 1];
    // For example, no break after "（" in "（あ", and none before "、" in "あ、", even though both are
    // wide.
    if (IsNoStart(next) || IsNoEnd(c)) return false;
    // Narrow text breaks only after a space: "ab cd" may break after the space, but never between
    // "a" and "b".
    return c == U' ' || IsWide(c) || IsWide(next);
}

// Mixes each channel by coverage out of levels, rounding to nearest; for example, 255 under 0 at 8
// of 16 gives (255*8 + 8) / 16 = 128. Alpha is forced to full.
uint32_t Blend(uint32_t under, uint32_t colour, int coverage, int levels) {
    auto mix = [&](int shift) {
        const int a = static_cast<int>(under >> shift & 0xFF);
        const int b = static_cast<int>(colour >> shift & 0xFF);
        return static_cast<uint32_t>((a * (levels - coverage) + b * coverage + levels / 2) / levels)
               << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// t projects the point onto the line and is clamped to [0, 1], so the nearest point always lies on
// the segment itself.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// v holds three corners as x, y pairs. A point lies inside when it is on the same side of all
// three edges, in either winding; points on an edge count as inside.
bool InTriangle(float px, float py, const float (&v)[6]) {
    auto side = [&](int a, int b) {
        return (v[b] - v[a]) * (py - v[a + 1]) - (v[b + 1] - v[a + 1]) * (px - v[a]);
    };
    const float s0 = side(0, 2), s1 = side(2, 4), s2 = side(4, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

}  // namespace

// Returns null when a font cannot be made. Only the question icon needs a second, bold font,
// because its mark is drawn as a glyph.
std::unique_ptr<MessageBoxDialog> MessageBoxDialog::Create(std::u32string_view text, UINT type) {
    std::unique_ptr<MessageBoxDialog> box(new MessageBoxDialog);
    box->m_type = type;
    box->m_font = Font::Create(GetTextFont());
    if (!box->m_font) return nullptr;
    if ((type & MB_ICONMASK) == MB_ICONQUESTION) {
        box->m_iconFont = Font::Create(MakeLogFont(-24, FW_BOLD));
        if (!box->m_iconFont) return nullptr;
    }
    box->m_buttons.push_back({IDOK, U"OK", {}});
    if ((type & MB_TYPEMASK) == MB_OKCANCEL)
        box->m_buttons.push_back({IDCANCEL, U"キャンセル", {}});
    // Layout must run before Redraw, because it sizes the pixel buffer that Redraw fills.
    box->Layout(text);
    box->Redraw();
    return box;
}

MessageBoxDialog::~MessageBoxDialog() = default;

LOGFONTA MessageBoxDialog::GetTextFont() {
    return MakeLogFont(-kTextHeight, FW_NORMAL);
}

int MessageBoxDialog::TextWidth(std::u32string_view text) const {
    int width = 0;
    for (char32_t c : text) width += m_font->GetCharWidth32(c);
    return width;
}

// Greedy wrapping: each line grows until the next character would pass kMaxTextWidth, then falls
// back to the last allowed break. The do-while loop means empty text still yields one empty line.
void MessageBoxDialog::WrapParagraph(std::u32string_view text) {
    size_t start = 0;
    do {
        int width = 0;
        size_t end = start;
        size_t lastBreak = start;
        while (end < text.size()) {
            const int advance = m_font->GetCharWidth32(text[end]);
            if (width + advance > kMaxTextWidth && end > start) break;
            width += advance;
            if (CanBreakAfter(text, end)) lastBreak = end + 1;
            ++end;
        }
        // Inside a word (or a run that may not break) longer than the line, cut where it fills.
        if (end < text.size() && lastBreak > start) end = lastBreak;
        std::u32string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == U' ') line.remove_suffix(1);
        m_lines.emplace_back(line);
        start = end;
        while (start < text.size() && text[start] == U' ') ++start;
    } while (start < text.size());
}

// Drops "\r" and turns each tab into one space; every "\n" starts a paragraph, so "a\n" gives two
// lines, the second empty.
void MessageBoxDialog::Layout(std::u32string_view text) {
    std::u32string clean;
    for (char32_t c : text) {
        if (c == U'\r') continue;
        clean += c == U'\t' ? U' ' : c;
    }
    for (size_t start = 0;;) {
        const size_t lf = clean.find(U'\n', start);
        WrapParagraph(std::u32string_view(clean).substr(
            start, lf == std::u32string::npos ? std::u32string::npos : lf - start));
        if (lf == std::u32string::npos) break;
        start = lf + 1;
    }

    const TEXTMETRICW& tm = m_font->GetTextMetrics();
    // No gap follows the last line; if tmHeight were 19, two lines would be 2 * 23 - 4 = 42 pixels
    // tall.
    m_lineHeight = tm.tmHeight + kLineGap;
    int textWidth = 0;
    for (const std::u32string& line : m_lines) textWidth = std::max(textWidth, TextWidth(line));
    const int textHeight = static_cast<int>(m_lines.size()) * m_lineHeight - kLineGap;
    const bool icon = (m_type & MB_ICONMASK) != 0;
    const int textLeft = kMargin + (icon ? kIconSize + kIconGap : 0);
    int contentHeight = textHeight;
    int textTop = kMargin;
    // Short text is centred beside the 32-pixel icon: one 19-pixel line gives textTop = 20 + (32 -
    // 19) / 2 = 26.
    if (icon && textHeight < kIconSize) {
        contentHeight = kIconSize;
        textTop += (kIconSize - textHeight) / 2;
    }
    m_textOrigin = POINT{textLeft, textTop};

    int buttonsWidth = 0;
    std::vector<int> widths;
    for (const Button& b : m_buttons) {
        // A label 30 pixels wide needs 30 + 24 = 54 pixels, which the minimum raises to 88; the
        // gap is added only between buttons.
        widths.push_back(std::max(kButtonMinWidth, TextWidth(b.label) + 2 * kButtonPadding));
        buttonsWidth += widths.back() + (buttonsWidth > 0 ? kButtonGap : 0);
    }
    // With OK and Cancel, the buttons take 88 + 8 + 88 = 184 + 40 = 224 pixels, so kMinWidth's 280
    // wins unless the text is wider.
    m_width = std::max({textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin, kMinWidth});
    m_bandTop = kMargin + contentHeight + kMargin;
    m_height = m_bandTop + kBandPadding + kButtonHeight + kBandPadding;

    // Right-aligned in the band, in their order.
    int x = m_width - kMargin - buttonsWidth;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int top = m_bandTop + kBandPadding;
        m_buttons[i].rect = RECT{x, top, x + widths[i], top + kButtonHeight};
        x += widths[i] + kButtonGap;
    }
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), kBackground);
}

RECT MessageBoxDialog::GetButtonRect(int index) const {
    // An index out of range gives an empty rectangle.
    if (index < 0 || index >= GetButtonCount()) return RECT{};
    return m_buttons[static_cast<size_t>(index)].rect;
}

// Rectangles are half-open. Points outside every button, such as (-1, -1) sent when the pointer
// leaves, give -1.
int MessageBoxDialog::ButtonAt(int x, int y) const {
    for (int i = 0; i < GetButtonCount(); ++i) {
        const RECT& r = m_buttons[static_cast<size_t>(i)].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

// The answer given by Escape or by closing: Cancel when there is a second button, else OK.
int MessageBoxDialog::CancelAnswer() const {
    return GetButtonCount() > 1 ? IDCANCEL : IDOK;
}

// Enter and Space answer with the focused button and return false, since the box closes without
// repainting. Focus wraps: with two buttons, Left from 0 gives (0 + 2 - 1) % 2 = 1. With one
// button the focus stays put, but the box still redraws.
bool MessageBoxDialog::OnKey(Key key) {
    if (m_answer != 0) return false;
    const int count = GetButtonCount();
    switch (key) {
        case Key::Enter:
        case Key::Space:
            m_answer = m_buttons[static_cast<size_t>(m_focus)].id;
            return false;
        case Key::Escape:
            m_answer = CancelAnswer();
            return false;
        case Key::Right:
        case Key::Down:
        case Key::Tab:
            m_focus = (m_focus + 1) % count;
            break;
        case Key::Left:
        case Key::Up:
        case Key::BackTab:
            m_focus = (m_focus + count - 1) % count;
            break;
    }
    Redraw();
    return true;
}

bool MessageBoxDialog::OnMouseMove(int x, int y) {
    const int hover = ButtonAt(x, y);
    if (hover == m_hover || m_answer != 0) return false;
    m_hover = hover;
    Redraw();
    return true;
}

// A press moves focus to the button under it. A release answers only when it lands on the button
// that was pressed; releasing elsewhere just clears the press.
bool MessageBoxDialog::OnMouseButton(int x, int y, bool down) {
    if (m_answer != 0) return false;
    const int at = ButtonAt(x, y);
    m_hover = at;
    if (down) {
        m_pressed = at;
        if (at >= 0) m_focus = at;
    } else {
        // A click counts where the button went both down and up.
        if (m_pressed >= 0 && m_pressed == at) m_answer = m_buttons[static_cast<size_t>(at)].id;
        m_pressed = -1;
    }
    Redraw();
    return true;
}

void MessageBoxDialog::OnClose() {
    if (m_answer == 0) m_answer = CancelAnswer();
}

// An empty owner rectangle centres the box in the area instead. For example, an owner spanning
// 1800 to 2000 in a 1920-wide area, with a 400-wide box, gives x = 1700, which is clamped to 1920
// - 400 = 1520.
POINT MessageBoxDialog::Place(const RECT& owner, const RECT& area, int width, int height) {
    const bool hasOwner = owner.right > owner.left && owner.bottom > owner.top;
    const RECT& centre = hasOwner ? owner : area;
    int x = centre.left + (centre.right - centre.left - width) / 2;
    int y = centre.top + (centre.bottom - centre.top - height) / 2;
    // Into the area; where the box is larger, its top-left corner shows.
    x = std::max(area.left, std::min(x, area.right - width));
    // max is applied after min, so when the box is larger than the area its left or top edge wins.
    y = std::max(area.top, std::min(y, area.bottom - height));
    return POINT{x, y};
}

// Row-major with no bounds check; every caller clips first.
uint32_t& MessageBoxDialog::Pixel(int x, int y) {
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

// Clipped to the buffer, so rectangles partly or wholly outside are safe to pass.
void MessageBoxDialog::Fill(const RECT& r, uint32_t colour) {
    for (int y = std::max(0, r.top); y < std::min(m_height, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(m_width, r.right); ++x) Pixel(x, y) = colour;
}

// Four strips inside r, overlapping at the corners.
void MessageBoxDialog::Frame(const RECT& r, int thickness, uint32_t colour) {
    Fill(RECT{r.left, r.top, r.right, r.top + thickness}, colour);
    Fill(RECT{r.left, r.bottom - thickness, r.right, r.bottom}, colour);
    Fill(RECT{r.left, r.top, r.left + thickness, r.bottom}, colour);
    Fill(RECT{r.right - thickness, r.top, r.right, r.bottom}, colour);
}

void MessageBoxDialog::DrawText(const Font& font, std::u32string_view text, int x, int top,
                                uint32_t colour) {
    const int baseline = top + font.GetTextMetrics().tmAscent;
    std::vector<uint8_t> bitmap;
    for (char32_t c : text) {
        GLYPHMETRICS gm{};
        // Called first with no buffer to learn the bitmap size; a size of 0, as for a space, draws
        // nothing but still advances x.
        const uint32_t size = font.GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
        // A character whose glyph cannot be fetched is skipped without advancing x.
        if (size == GDI_ERROR) continue;
        if (size > 0) {
            bitmap.resize(size);
            if (font.GetGlyphOutline(c, GGO_GRAY4_BITMAP, &gm, size, bitmap.data()) == size) {
                // Rows of the gray bitmap are padded to 4 bytes: a glyph 5 pixels wide has a pitch
                // of 8.
                const uint32_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
                const int left = x + gm.gmptGlyphOrigin.x;
                // gmptGlyphOrigin.y is the height of the glyph's top above the baseline.
                const int glyphTop = baseline - gm.gmptGlyphOrigin.y;
                for (uint32_t row = 0; row < gm.gmBlackBoxY; ++row) {
                    const int py = glyphTop + static_cast<int>(row);
                    if (py < 0 || py >= m_height) continue;
                    for (uint32_t col = 0; col < gm.gmBlackBoxX; ++col) {
                        const int px = left + static_cast<int>(col);
                        const uint8_t level = bitmap[row * pitch + col];
                        if (px < 0 || px >= m_width || level == 0) continue;
                        uint32_t& p = Pixel(px, py);
                        // Each level counts coverage out of kGray4Levels; level 0 was skipped
                        // above.
                        p = Blend(p, colour, level, kGray4Levels);
                    }
                }
            }
        }
        x += gm.gmCellIncX;
    }
}

void MessageBoxDialog::DrawIcon() {
    const UINT icon = m_type & MB_ICONMASK;
    if (icon == 0) return;
    // The radius is half a pixel short of 16, so the disc stays within the 32 pixels.
    constexpr float kCentre = kIconSize / 2.0f;
    constexpr float kRadius = kIconSize / 2.0f - 0.5f;
    // Corners x, y: top, bottom right, bottom left.
    const float triangle[6] = {kCentre,          1.5f, kIconSize - 1.0f,
                               kIconSize - 3.0f, 1.0f, kIconSize - 3.0f};
    // The shape's colour at a point of the icon, 0 outside it.
    auto shape = [&](float x, float y) -> uint32_t {
        const bool disc = std::hypot(x - kCentre, y - kCentre) <= kRadius;
        switch (icon) {
            case MB_ICONHAND:
                if (!disc) return 0;
                // A white cross.
                return DistanceToSegment(x, y, 10, 10, 22, 22) <= 1.8f ||
                               DistanceToSegment(x, y, 22, 10, 10, 22) <= 1.8f
                           ? kBackground
                           : kErrorRed;
            case MB_ICONEXCLAMATION:
                if (!InTriangle(x, y, triangle)) return 0;
                return DistanceToSegment(x, y, kCentre, 10, kCentre, 19.5f) <= 1.7f ||
                               std::hypot(x - kCentre, y - 24.5f) <= 1.9f
                           ? kTextColour
                           : kWarningYellow;
            case MB_ICONASTERISK:
                if (!disc) return 0;
                // A white "i".
                return std::hypot(x - kCentre, y - 9.5f) <= 2.1f ||
                               DistanceToSegment(x, y, kCentre, 14.5f, kCentre, 24) <= 1.8f
                           ? kBackground
                           : kInfoBlue;
            default:
                return disc ? kInfoBlue : 0;
        }
    };
    // Four by four samples a pixel smooth the edges.
    constexpr int kSamples = 4;
    for (int py = 0; py < kIconSize; ++py) {
        for (int px = 0; px < kIconSize; ++px) {
            // Each pixel takes 16 samples, and each colour seen is blended in turn by its share;
            // an edge pixel with 10 red samples gets red at 10/16 over white.
            int counts[3] = {};
            uint32_t colours[3] = {};
            int kinds = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const uint32_t c =
                        shape(px + (sx + 0.5f) / kSamples, py + (sy + 0.5f) / kSamples);
                    if (c == 0) continue;
                    int k = 0;
                    while (k < kinds && colours[k] != c) ++k;
                    // At most three colours per pixel are kept; a fourth would be dropped, though
                    // each shape here has at most two.
                    if (k == kinds && kinds < 3) colours[kinds++] = c;
                    if (k < 3) ++counts[k];
                }
            }
            // The icon always sits at the top-left margin, whatever textTop is.
            uint32_t& p = Pixel(kMargin + px, kMargin + py);
            for (int k = 0; k < kinds; ++k)
                p = Blend(p, colours[k], counts[k], kSamples * kSamples);
        }
    }
    // The question mark is a bold glyph, centred in the disc by its advance width and cell height.
    if (icon == MB_ICONQUESTION) {
        const std::u32string_view mark = U"?";
        const int width = m_iconFont->GetCharWidth32(mark[0]);
        const TEXTMETRICW& tm = m_iconFont->GetTextMetrics();
        DrawText(*m_iconFont, mark, kMargin + (kIconSize - width) / 2,
                 kMargin + (kIconSize - tm.tmHeight) / 2, kBackground);
    }
}

// Repaints the whole picture from state in this order: clear, icon, text, band, buttons. Later
// steps cover earlier ones.
void MessageBoxDialog::Redraw() {
    std::fill(m_pixels.begin(), m_pixels.end(), kBackground);
    DrawIcon();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        DrawText(*m_font, m_lines[i], m_textOrigin.x,
                 m_textOrigin.y + static_cast<int>(i) * m_lineHeight, kTextColour);
    }
    Fill(RECT{0, m_bandTop, m_width, m_height}, kBand);
    for (int i = 0; i < GetButtonCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        const bool hover = i == m_hover;
        uint32_t face = kButtonFace;
        // The pressed face shows only while the pointer is still over the pressed button.
        if (hover && i == m_pressed) {
            face = kButtonPressedFace;
        } else if (hover) {
            face = kButtonHoverFace;
        }
        Fill(b.rect, face);
        // The focused button wears a thick accent border, a hovered one a thin one.
        if (i == m_focus) {
            Frame(b.rect, 2, kAccent);
        } else {
            Frame(b.rect, 1, hover ? kAccent : kButtonBorder);
        }
        const TEXTMETRICW& tm = m_font->GetTextMetrics();
        const int labelWidth = TextWidth(b.label);
        DrawText(*m_font, b.label, (b.rect.left + b.rect.right - labelWidth) / 2,
                 (b.rect.top + b.rect.bottom - tm.tmHeight) / 2, kTextColour);
    }
}

}  // namespace platform
