// The mouse as a DirectInput device: buttons, movement since the previous read, wheel, and the
// pointer in client coordinates.
#pragma once

#include "engine/DInputBase.h"

class CDIMouse : public DInputBase {
public:
    CDIMouse();

    // Takes the pointer position, then reads the device.
    bool Update();
    // Buttons 0-7 (0 left, 1 right, 2 middle); the system's button swap exchanges 0 and 1.
    bool IsButtonDown(int button) const;
    // 0 x, 1 y, 2 wheel: movement since the previous read; 0 for other axes.
    int GetAxis(int axis) const;
    void GetPosition(POINT* point) const;

protected:
    bool CreateDevice() override;

private:
    platform::input::DIMOUSESTATE2 m_mouseState;
    POINT m_position;
    bool m_swapButtons;
};
