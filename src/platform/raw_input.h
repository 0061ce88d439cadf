// Raw input records: what the message layer keeps for each WM_INPUT, and the registration and
// read calls the input subsystem uses. Layout follows the Windows records the program relies on.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr uint32_t RIM_TYPEMOUSE = 0;
constexpr uint32_t RIM_TYPEKEYBOARD = 1;
constexpr uint32_t RIM_TYPEHID = 2;  // any other device; game controllers among them

constexpr uint32_t RID_INPUT = 0x10000003;

// Mouse button transition flags and the wheel flag.
constexpr uint16_t RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr uint16_t RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr uint16_t RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
constexpr uint16_t RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
constexpr uint16_t RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
constexpr uint16_t RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
constexpr uint16_t RI_MOUSE_BUTTON_4_DOWN = 0x0040;
constexpr uint16_t RI_MOUSE_BUTTON_4_UP = 0x0080;
constexpr uint16_t RI_MOUSE_BUTTON_5_DOWN = 0x0100;
constexpr uint16_t RI_MOUSE_BUTTON_5_UP = 0x0200;
constexpr uint16_t RI_MOUSE_WHEEL = 0x0400;
constexpr uint16_t RI_MOUSE_HWHEEL = 0x0800;  // sideways wheel, positive to the right
constexpr int16_t WHEEL_DELTA = 120;          // one notch, positive away from the user

constexpr uint32_t RIDEV_REMOVE = 0x01;  // unregisters the device (target must be null)
constexpr uint32_t RIDEV_NOLEGACY = 0x30;

struct RawInputHeader {
    uint32_t type = 0;  // RIM_TYPE*
    uint32_t size = 0;  // bytes of the whole record
};

struct RawMouse {
    uint16_t buttonFlags = 0;
    uint16_t buttonData = 0;       // wheel travel, a signed 16-bit value
    int32_t lastX = 0, lastY = 0;  // relative motion
};

struct RawKeyboard {
    uint16_t virtualKey = 0;
    uint32_t message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
};

struct RawInput {
    RawInputHeader header;
    union {
        RawMouse mouse;
        RawKeyboard keyboard;
    } data{};
};

struct RawInputDevice {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint32_t flags = 0;
    WindowHandle target = nullptr;
};

// Registers devices for raw input on their target window. False on failure, with the reason
// left for GetLastError.
bool RegisterRawInputDevices(const RawInputDevice* devices, uint32_t count, uint32_t structSize);
// Windows-style read: with data null, stores the record's size in *size and returns 0; else
// copies the record and returns the bytes copied, or (uint32_t)-1 when *size is too small or
// the handle is unknown.
uint32_t GetRawInputData(int64_t handle, uint32_t command, void* data, uint32_t* size, uint32_t headerSize);
// The last error of a failed platform call (an errno value; 0 when none).
int GetLastError();
void SetLastError(int error);

// Keeps a record and queues its WM_INPUT (lParam = the record's handle). Used by the SDL
// translation, the replay and tests. Returns the handle.
int64_t PostRawInput(const RawInput& record);
