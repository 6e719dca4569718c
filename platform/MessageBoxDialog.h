// A message box apart from the window that shows it: the layout of its icon, wrapped text and
// buttons, its picture drawn with the program's own fonts (so Japanese text shows on any
// desktop that has the Japanese fonts), and the answer its keys and mouse give. The window
// layer puts the picture on screen and feeds it the events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WindowTypes.h"
#include "platform/font/FontTypes.h"

namespace platform {

class Font;

class MessageBoxDialog {
public:
    enum class Key { Enter, Space, Escape, Left, Right, Up, Down, Tab, BackTab };

    // The text as Unicode, lines separated by LF (CR is ignored); the type as MessageBoxA takes
    // it. Null when no installed font can be opened.
    static std::unique_ptr<MessageBoxDialog> Create(std::u32string_view text, UINT type);
    ~MessageBoxDialog();
    MessageBoxDialog(const MessageBoxDialog&) = delete;
    MessageBoxDialog& operator=(const MessageBoxDialog&) = delete;

    // The body font (tests draw the expected text with it).
    static LOGFONTA GetTextFont();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The picture, 0xFFRRGGBB, rows from the top; kept up to date with every change.
    const std::vector<uint32_t>& GetPixels() const { return m_pixels; }

    // The text's lines after wrapping, the top-left corner of the first and the distance
    // between lines.
    const std::vector<std::u32string>& GetLines() const { return m_lines; }
    POINT GetTextOrigin() const { return m_textOrigin; }
    int GetLineHeight() const { return m_lineHeight; }
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    RECT GetButtonRect(int index) const;
    // The button Enter and Space press.
    int GetFocus() const { return m_focus; }

    // Each returns true when the picture changed. Mouse points are in the box's pixels; only
    // the primary button is passed.
    bool OnKey(Key key);
    bool OnMouseMove(int x, int y);
    bool OnMouseButton(int x, int y, bool down);
    // The window's close button, or the program being asked to end: the Cancel answer where
    // there is one, else OK.
    void OnClose();
    // IDOK or IDCANCEL once the box is answered; 0 while it is open.
    int GetAnswer() const { return m_answer; }

    // The box's top-left corner: centred on the owner's rectangle (on the area for an empty
    // one), then moved to lie inside the area as far as it fits.
    static POINT Place(const RECT& owner, const RECT& area, int width, int height);

private:
    struct Button {
        int id;
        std::u32string label;
        RECT rect;
    };

    MessageBoxDialog() = default;
    void Layout(std::u32string_view text);
    void WrapParagraph(std::u32string_view paragraph);
    int TextWidth(std::u32string_view text) const;
    int ButtonAt(int x, int y) const;
    int CancelAnswer() const;
    void Redraw();
    uint32_t& Pixel(int x, int y);
    void Fill(const RECT& r, uint32_t colour);
    void Frame(const RECT& r, int thickness, uint32_t colour);
    void DrawText(const Font& font, std::u32string_view text, int x, int top, uint32_t colour);
    void DrawIcon();

    UINT m_type = 0;
    std::unique_ptr<Font> m_font;
    std::unique_ptr<Font> m_iconFont;  // the mark of the question icon
    std::vector<std::u32string> m_lines;
    std::vector<Button> m_buttons;
    POINT m_textOrigin;
    int m_lineHeight = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bandTop = 0;  // the button band below the text
    int m_focus = 0;
    int m_hover = -1;
    int m_pressed = -1;  // the button the primary mouse button went down on
    int m_answer = 0;
    std::vector<uint32_t> m_pixels;
};

}  // namespace platform
