/*
 * Binds the base's device reads to m_keys and answers key queries from it; a byte with its high
 * bit 0x80 set marks the key as down.
 */
#include "engine/CDIKeyboard.h"

using namespace platform::input;

CDIKeyboard::CDIKeyboard() : DInputBase(m_keys, kKeyboardStateSize) {}

bool CDIKeyboard::CreateDevice() {
    m_device = m_directInput->CreateDevice(DeviceKind::Keyboard);
    return m_device != nullptr;
}

bool CDIKeyboard::IsKeyDown(int code) const {
    if (m_device == nullptr || code < 0 || code > 255) {
        return false;
    }
    return (m_keys[code] & 0x80) != 0;
}
