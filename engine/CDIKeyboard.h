// The keyboard as a DirectInput device: 256 key bytes by DirectInput scan code.
#pragma once

#include <cstdint>

#include "engine/DInputBase.h"

class CDIKeyboard : public DInputBase {
public:
    CDIKeyboard();

    // False without a device or for codes outside 0-255.
    bool IsKeyDown(int code) const;

protected:
    bool CreateDevice() override;

private:
    uint8_t m_keys[platform::input::kKeyboardStateSize] = {};
};
