// Input state: the five-state button entries, the keyboard and mouse tables, raw input handling
// and the end-of-frame advance.
#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"
#include "platform/raw_input.h"
#include "platform/win32.h"

enum ButtonState : uint8_t {
    kButtonDisabled = 0,
    kButtonUp = 1,
    kButtonPressed = 2,
    kButtonHeld = 3,
    kButtonReleased = 4
};

enum InputDevice : uint8_t { kDeviceKeyboard = 0, kDeviceMouse = 1, kDeviceGamepad = 2 };

struct InputButton {
    ButtonState state = kButtonUp;
    InputDevice device = kDeviceKeyboard;
    int32_t pressTime = 0;  // ms since start at the last press; -1 after an advanced release
    std::string name;
    uint16_t code = 0;      // keyboard: virtual key; mouse: up flag; pad: button bit
    uint16_t downCode = 0;  // mouse only: the down flag
};

// Slots of g_keyboard: six fixed keys, four spares, then the ten bindings.
enum KeySlot : int32_t {
    kSlotEnter = 0,
    kSlotEscape = 1,
    kSlotLeftShift = 2,
    kSlotLeftCtrl = 3,
    kSlotLeftAlt = 4,
    kSlotSpace = 5,
    kSlotDevConsole = 10,
    kSlotSnapshot = 11,
    kSlotPause = 12,
    kSlotForward = 13,
    kSlotBackward = 14,
    kSlotLeft = 15,
    kSlotRight = 16,
    kSlotSprint = 17,
    kSlotJump = 18,
    kSlotAction = 19,
    kKeyboardSlots = 20
};

struct KeyboardState {
    InputButton keys[kKeyboardSlots];
};

struct MouseState {
    InputButton left, middle, right;
    InputButton* list[3] = {&left, &middle, &right};
    float totalX = 0, previousX = 0, deltaX = 0;
    float totalY = 0, previousY = 0, deltaY = 0;
    float totalWheel = 0, previousWheel = 0, deltaWheel = 0;
};

extern KeyboardState g_keyboard;
extern MouseState g_mouse;

// The keyboard entry of a binding.
InputButton& KeyEntry(Binding binding);

// Start-up step: registers the input devices, then looks at the pad slots.
HResult InitInput();
// Registers mouse, keyboard, game pad and joystick for raw input on the main window.
HResult RegisterInputDevices();
// Updates the input tables from one WM_INPUT or WM_KEYDOWN of the message drain.
HResult HandleInputMessage(Message message);
// The five-state transitions an event or reading drives; AdvanceInputFrame moves every entry on
// by one frame at its end.
void PressButton(InputButton& entry);
void ReleaseButton(InputButton& entry);
void AdvanceInputFrame();
// Names and codes the ten binding entries from the configuration's key bindings.
void BindKeys();
// Display name of a virtual-key code; "???" for unnamed codes and anything outside 0..0xFF.
const char* KeyName(int32_t code);
// One raw event each, as HandleInputMessage finds them in a WM_INPUT record.
void ProcessRawMouse(const RawMouse& event);
void ProcessRawKeyboard(const RawKeyboard& event);
// The clock behind pressTime: milliseconds since start as a signed 32-bit value.
int32_t InputClock();
// Fill a table with its entries as they are at program start.
void BuildKeyboard(KeyboardState& keyboard);
void BuildMouse(MouseState& mouse);
// The mouse step of the frame advance: the deltas of X, Y and the wheel.
void AdvanceMouseDeltas();
// Puts the keyboard, mouse and pad tables back as they were built, bindings unset (tests).
void ResetInputForTests();
