/*
 * Keeps one font renderer behind a unique pointer and forwards drawing and style calls to it. Each
 * forwarded call does nothing when no font exists, and DrawText then returns 0. Create destroys
 * the previous font first, so a failed Create leaves the holder empty.
 */
#include "engine/FontHolder.h"

#include "engine/CDD9Font2.h"

FontHolder::FontHolder() = default;

FontHolder::~FontHolder() {
    Destroy();
}

void FontHolder::Destroy() {
    if (!m_font) return;
    m_font->Release();
    m_font.reset();
}

bool FontHolder::Create(CD3D9* device, const char* face, int height, bool antialias) {
    Destroy();
    if (m_forceGdi) {
        m_font = std::make_unique<CDD9Font2>();
        if (!m_font->Create(device, face, height, antialias)) {
            Destroy();
            return false;
        }
    } else {
        // Without the force flag a CDD9Font is tried first. If its Create fails, it is released
        // and a CDD9Font2 is tried with the same arguments.
        m_font = std::make_unique<CDD9Font>();
        if (!m_font->Create(device, face, height, antialias)) {
            Destroy();
            m_font = std::make_unique<CDD9Font2>();
            if (!m_font->Create(device, face, height, antialias)) {
                Destroy();
                return false;
            }
        }
    }
    // The size is recorded only on success; a failed Create leaves the old size in place.
    m_size = height;
    return true;
}

// Unlike Destroy, this calls Release on the font but keeps the object, so Restore can later be
// called on it.
void FontHolder::Release() {
    if (m_font) m_font->Release();
}

bool FontHolder::Restore(CD3D9* device) {
    return m_font && m_font->Restore(device);
}

int FontHolder::DrawText(const char* text, int length, int x, int y) {
    return m_font ? m_font->DrawTextA(text, length, x, y) : 0;
}

void FontHolder::SetColor(uint32_t color) {
    if (m_font) m_font->SetColor(color);
}

void FontHolder::SetAlpha(int alpha) {
    if (m_font) m_font->SetAlpha(alpha);
}

void FontHolder::SetOutlineColor(uint32_t color) {
    if (m_font) m_font->SetOutlineColor(color);
}

void FontHolder::SetOutline(bool on, int level) {
    if (m_font) m_font->SetOutline(on, level);
}

void FontHolder::PushStyle() {
    if (m_font) m_font->PushStyle();
}

void FontHolder::PopStyle() {
    if (m_font) m_font->PopStyle();
}
