// The input state gathered from SDL's events between two reads, shared by the devices, the
// pointer calls of the window layer and the touch calls.
#pragma once

#include <cstdint>

#include "platform/WindowTypes.h"

union SDL_Event;
struct SDL_TouchFingerEvent;

namespace platform::input {

class DirectInputDevice;

// Gesture id of WM_GESTURE: a two-finger zoom.
constexpr WPARAM GID_ZOOM = 3;

void OnSdlEvent(const SDL_Event& e);
// Turns a finger event into a touch-input handle for WM_TOUCH to *target; 0 when no window
// registered for touch receives it.
LPARAM OnFinger(const SDL_TouchFingerEvent& e, HWND* target);
// A gesture-information handle for WM_GESTURE (a zoom at a client point).
LPARAM OnGesture(HWND hwnd, int32_t x, int32_t y);
void OnDeactivate(HWND hwnd);
void OnWindowDestroyed(HWND hwnd);

// The pointer in client coordinates of the window it was last seen in.
void SetPointer(HWND hwnd, int32_t x, int32_t y);
void GetPointer(HWND* hwnd, POINT* client);

// The keys held now (the asynchronous key state).
const uint8_t* KeyState();
// For the keyboard device: the held keys, with every key pressed since the previous take
// reading as down once. `keys` holds 256 bytes.
void TakeKeyState(uint8_t* keys);
// For the mouse device: the movement and buttons taken since the previous take.
void TakeMouseState(int32_t* dx, int32_t* dy, int32_t* wheel, uint8_t buttons[8]);
void ClearMouseMovement();
void RegisterDevice(DirectInputDevice* device);
void UnregisterDevice(DirectInputDevice* device);

}  // namespace platform::input
