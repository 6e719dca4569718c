// The message window on the render thread, from the render copy of the message state: frame,
// name plate, mode icon, speaker name, the text typed out so far with its markup, ruby and
// inline pictures, the page-end icon, the face and the counter.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/CTessera.h"
#include "platform/Text.h"

namespace {

constexpr int kChipSheet = 5;  // mode icons, page-end icon, counter digits
constexpr int kNameFont = 2;
constexpr int kRubyFont = 4;
constexpr int kRubyHeight = 11;
constexpr size_t kMaxKeyword = 31;

enum : int32_t { kAlignTop = 0, kAlignCentre = 1, kAlignBottom = 2 };

// Row of the chip sheet for mode icons 1-20 (index 0 unused).
constexpr int kModeIconRow[21] = {0, 4, 2, 3, 10, 7,  9,  6,  8,  5, 0,
                                  0, 0, 0, 1, 11, 14, 15, 16, 12, 13};

struct Rgb {
    int red, green, blue;
};

// Colours are stored 0x00BBGGRR, so the low byte is red: 0x0000FF gives red 255.
Rgb FromGdi(int32_t color) {
    return {color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF};
}

// Out-of-range slots give null, which DrawPart treats as nothing to draw.
CDD9Texture* Slot(CTessera& game, int slot) {
    if (slot < 0 || slot >= static_cast<int>(std::size(game.m_textures))) return nullptr;
    return &game.m_textures[slot];
}

void DrawPart(CDD9Texture* texture, RECT to, RECT from) {
    if (texture) texture->Draw(&to, &from, true);
}

// The text walk: the copy's pen, line, column, size and alignment fields are its cursor.
class MessageTextWriter {
public:
    // A count of -1 draws the whole page. With fontEdge set, the outline is level 3 and pictures
    // are outlined at 12 offsets; otherwise the outline is level 1 with 4 offsets.
    MessageTextWriter(CTessera& game, int count)
        : m_game(game),
          m_m(game.m_renderMessage),
          m_count(count),
          m_level(game.m_sysData.fontEdge != 0 ? 3 : 1),
          m_offsets(game.m_sysData.fontEdge != 0 ? 12 : 4),
          m_shadow(game.m_sysData.fontShadow != 0) {}

    // Font styles are pushed before the walk and popped after it, so the walk's style changes do
    // not outlast it. The cursor is reset so each call starts at the top-left of the text area.
    void Run() {
        for (FontHolder& font : m_game.m_fonts) font.PushStyle();
        m_m.sizeClass = 1;
        m_m.valign = kAlignCentre;
        m_m.lineIndex = 0;
        m_m.column = 0;
        m_m.pen[0] = m_m.pen[1] = 0;
        FontHolder& first = Font(m_m.sizeClass);
        first.SetColor(static_cast<uint32_t>(m_m.textColor));
        SetStyle(first);
        for (; m_m.lineIndex < kPageLines; ++m_m.lineIndex) {
            if (!DrawLine()) break;
            m_m.pen[0] = 0;
            // Each line moves the pen down by its own size's height plus the gap. With the default
            // heights, a medium line moves it 28 + 12 = 40 pixels.
            m_m.pen[1] += Height(LineSize()) + kMessageLineGap;
            m_m.column = 0;
        }
        for (FontHolder& font : m_game.m_fonts) font.PopStyle();
    }

private:
    // Size classes are clamped to 0-2 and map to fonts 1-3; heights are clamped to 0-3.
    FontHolder& Font(int size) { return m_game.m_fonts[std::clamp(size, 0, 2) + 1]; }
    int Height(int size) const { return m_m.sizeHeight[std::clamp(size, 0, 3)]; }
    int LineSize() const { return m_m.lineSize[m_m.lineIndex]; }
    bool CountReached() const { return m_count != -1 && m_drawn >= m_count; }
    int X() const { return m_m.windowRect[0] + m_m.textOrigin[0] + m_m.pen[0]; }
    int Y() const { return m_m.windowRect[1] + m_m.textOrigin[1] + m_m.pen[1]; }

    void SetStyle(FontHolder& font) {
        font.SetAlpha(255);
        font.SetOutlineColor(static_cast<uint32_t>(m_m.edgeColor));
        font.SetOutline(true, m_level);
    }

    // False when drawing ends within this line.
    bool DrawLine() {
        // Read through the pointer only: the buffer is shared with the main thread's copies.
        const char* text = m_m.lines[m_m.lineIndex].GetString();
        const size_t length = strlen(text);
        size_t p = 0;
        while (p < length) {
            // Nothing past the count is read, codes included.
            if (CountReached()) return false;
            const char c = text[p];
            if (c == '$') {
                if (p + 1 >= length) return false;
                Markup(text[p + 1]);
                p += 2;
                // A code draws nothing but counts two columns, as RecordRubyTags counts it, so
                // ruby columns stay aligned.
                m_m.column += 2;
                continue;
            }
            if (c == '&') {
                const char* end =
                    static_cast<const char*>(memchr(text + p + 1, ';', length - p - 1));
                if (!end) break;  // the rest of the line is skipped
                InlinePicture(std::string(text + p + 1, end));
                p = static_cast<size_t>(end - text) + 1;
                continue;
            }
            // A lead byte at the very end of the line is drawn as a single byte.
            size_t bytes = platform::IsLeadByte(static_cast<uint8_t>(c)) && p + 1 < length ? 2 : 1;
            Character(text + p, bytes);
            p += bytes;
        }
        return true;
    }

    // Size codes change the font and restyle it, and alignment codes only set valign for the
    // following characters. Any other letter is flagged with the page's typeStart.
    void Markup(char letter) {
        switch (letter) {
            case 'S':
                m_m.sizeClass = 0;
                break;
            case 'M':
                m_m.sizeClass = 1;
                break;
            case 'L':
                m_m.sizeClass = 2;
                break;
            case 'U':
                m_m.valign = kAlignTop;
                return;
            case 'C':
                m_m.valign = kAlignCentre;
                return;
            case 'D':
                m_m.valign = kAlignBottom;
                return;
            default:
                // Reported by the main thread once the frame is done.
                m_game.m_markupErrorSeen = true;
                m_game.m_markupErrorPage = m_m.typeStart;
                return;
        }
        SetStyle(Font(m_m.sizeClass));
    }

    // The picture is a square of the current size's height. It is outlined by drawing it in the
    // edge colour at each offset, then drawn in the text colour. An unknown keyword draws nothing
    // but still takes the space, two columns and one count, keeping the typed-out count in step.
    void InlinePicture(const std::string& keyword) {
        const int s = Height(m_m.sizeClass);
        // A keyword longer than the registry's keywords has no picture.
        CDD9Texture* picture =
            keyword.size() <= kMaxKeyword ? m_game.m_spChara.Find(keyword.c_str()) : nullptr;
        if (picture) {
            picture->SetTint(255);
            picture->m_alpha = 255;
            RECT to = {X(), Y(), X() + s, Y() + s};
            Rgb edge = FromGdi(m_m.edgeColor);
            picture->SetTintColor(edge.red, edge.green, edge.blue);
            for (int i = 0; i < m_offsets; ++i) {
                RECT moved = {to.left + kOutlineOffsets[i].dx, to.top + kOutlineOffsets[i].dy,
                              to.right + kOutlineOffsets[i].dx, to.bottom + kOutlineOffsets[i].dy};
                picture->Draw(&moved, nullptr, true);
            }
            Rgb color = FromGdi(m_m.textColor);
            picture->SetTintColor(color.red, color.green, color.blue);
            picture->Draw(&to, nullptr, true);
        }
        m_m.pen[0] += s;
        m_m.column += 2;
        ++m_drawn;
    }

    void Character(const char* text, size_t bytes) {
        const int s = Height(m_m.sizeClass);
        int x = X(), y = Y();
        Ruby(x, y, s);
        // Only a glyph smaller than its line's size class is shifted. With the default heights, a
        // small glyph on a large line has 42 spare pixels, moved 21 when centred and 42 at the
        // bottom.
        if (LineSize() > m_m.sizeClass) {
            int d = Height(LineSize()) - s;
            if (m_m.valign == kAlignCentre) y += d / 2;
            if (m_m.valign == kAlignBottom) y += d;
        }
        FontHolder& font = Font(m_m.sizeClass);
        const int n = static_cast<int>(bytes);
        // The shadow is drawn 2 pixels down and right without an outline, under the outlined
        // glyph.
        if (m_shadow) {
            font.SetOutline(false, 1);
            font.SetColor(static_cast<uint32_t>(m_m.shadowColor));
            font.DrawText(text, n, x + 2, y + 2);
        }
        font.SetOutline(true, m_level);
        font.SetColor(static_cast<uint32_t>(m_m.textColor));
        font.DrawText(text, n, x, y);
        // A double-byte character advances a full size height, a single byte half of it.
        m_m.pen[0] += bytes == 2 ? s : s / 2;
        m_m.column += n;
        ++m_drawn;
    }

    // The next annotation, once the walk has come to its base text on its line.
    void Ruby(int x, int y, int s) {
        // Tags are taken strictly in order, at most one per character, once the walk is on the
        // tag's line and at or past its start column.
        if (m_ruby >= m_m.rubyTags.size()) return;
        const RubyTag& tag = m_m.rubyTags[m_ruby];
        if (tag.line != m_m.lineIndex || tag.startColumn > m_m.column) return;
        ++m_ruby;
        FontHolder& font = m_game.m_fonts[kRubyFont];
        font.SetOutline(true, m_level);
        font.SetOutlineColor(static_cast<uint32_t>(m_m.edgeColor));
        // r centres the annotation over its base text. A span of 4 at size 28 gives 28, and a
        // length of 6 gives 16, so r is 12.
        const int r = tag.span * s / 4 - tag.length * kRubyHeight / 4;
        const char* annotation = tag.annotation.GetString();
        if (m_shadow) {
            font.SetColor(static_cast<uint32_t>(m_m.shadowColor));
            font.DrawText(annotation, -1, x + r + 2, y - 10);
        }
        font.SetColor(static_cast<uint32_t>(m_m.textColor));
        font.DrawText(annotation, -1, x + r, y - 12);
    }

    CTessera& m_game;
    MessageState& m_m;
    const int m_count;
    const int m_level;
    const int m_offsets;
    const bool m_shadow;
    // m_drawn counts characters and pictures drawn against m_count; m_ruby is the next ruby tag.
    int m_drawn = 0;
    size_t m_ruby = 0;
};

}  // namespace

void CTessera::DrawMessageText(int count) {
    MessageTextWriter(*this, count).Run();
}

void CTessera::DrawMessageWindow() {
    MessageState& m = m_renderMessage;
    const int32_t x = m.windowRect[0], y = m.windowRect[1];
    CDD9Texture* chips = Slot(*this, kChipSheet);

    if (m.frameShown) {
        // windowOpacity is a percentage: 50 gives alpha 128, and 100 gives 256, which is clamped
        // to 255.
        const int a = std::clamp(m_sysData.windowOpacity * 256 / 100, 0, 255);
        CDD9Texture* window = Slot(*this, m.textureSlot);
        if (window) {
            Rgb tint = FromGdi(m.tintColor);
            window->m_alpha = a;
            window->SetTintColor(tint.red, tint.green, tint.blue);
            window->SetTint(m.tintAlpha);
        }
        // The window band and its side part are drawn at fixed places; the name plate is drawn
        // only when there is a speaker.
        DrawPart(window, {0, 554, 1024, 720}, {0, 0, 1024, 166});
        DrawPart(window, {1024, 554, 1280, 720}, {0, 451, 256, 617});
        const char* speaker = m.speaker.GetString();
        if (*speaker) DrawPart(window, {185, 518, 465, 554}, {256, 451, 536, 487});
        // Alpha returns to 255, so the overlay below is drawn opaque.
        if (window) window->m_alpha = 255;
        // The overlay lies at the window position with the window rectangle's size. Its source is
        // the overlay rectangle, which is all zero for narration.
        DrawPart(window, {x, y, x + m.windowRect[2], y + m.windowRect[3]},
                 {m.overlayRect[0], m.overlayRect[1], m.overlayRect[2], m.overlayRect[3]});
        const int32_t icon = m.hoveredButton;
        // Icons 1-20 pick a 22-pixel row of the chip sheet, so row 4 is taken from y 705 to 727.
        if (chips && icon >= 1 && icon <= 20) {
            const int k = kModeIconRow[icon];
            chips->SetTint(0);
            chips->m_alpha = 255;
            DrawPart(chips, {341, 696, 541, 718}, {0, 617 + 22 * k, 200, 639 + 22 * k});
        }
        if (*speaker) {
            FontHolder& font = m_fonts[kNameFont];
            const int nx = x + m.nameOrigin[0] + m.nameOffsetX, ny = y + m.nameOrigin[1];
            if (m_sysData.fontShadow) {
                font.SetOutline(false, 1);
                font.SetColor(static_cast<uint32_t>(m.shadowColor));
                font.SetAlpha(255);
                font.DrawText(speaker, -1, nx + 2, ny + 2);
            }
            font.SetColor(static_cast<uint32_t>(m.textColor));
            font.SetOutlineColor(static_cast<uint32_t>(m.edgeColor));
            font.SetOutline(true, m_sysData.fontEdge != 0 ? 3 : 1);
            font.DrawText(speaker, -1, nx, ny);
        }
    }

    if (m.typedOut) {
        DrawMessageText(-1);
        const int frame = m.waitIconFrame;
        // The page-end icon animates through images 0-12 and holds image 12 for frames 13-17.
        if (chips && frame >= 0 && frame <= 17) {
            const int k = std::min(frame, 12);
            chips->m_alpha = 255;
            chips->SetTint(0);
            const int left = x + m.textOrigin[0] + 801, top = y + m.textOrigin[1] + 85;
            DrawPart(chips, {left, top, left + 27, top + 26},
                     {256, 547 + 26 * k, 283, 573 + 26 * k});
        }
    } else {
        // While typing, only charsShown characters and pictures are drawn.
        DrawMessageText(m.charsShown);
    }

    // The chip sheet's alpha and tint are reset before the counter uses it.
    if (chips) {
        chips->m_alpha = 255;
        chips->SetTint(0);
    }
    if (m.faceShown) DrawPart(Slot(*this, kFaceSlot), {0, 486, 199, 720}, {0, 0, 199, 234});
    const int32_t v = m.counterValue;
    if (m_sysData.showCount && v >= 1 && v <= 10) {
        // Counter values 1-10 each take a 46-pixel image counted upward from y 907: 1 uses
        // 861-907, and 10 uses 447-493.
        DrawPart(chips, {1016, 575, 1074, 621}, {890, 907 - 46 * v, 948, 953 - 46 * v});
    }
}
