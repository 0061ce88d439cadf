// Raw input: device registration at start-up, the WM_INPUT / WM_KEYDOWN handler of the message
// drain, and the mouse table with its accumulated motion and wheel travel.
#include "platform/raw_input.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gamepad.h"

MouseState g_mouse;

namespace {

constexpr HResult kGenericFailure = static_cast<HResult>(0x80004005);  // E_FAIL

// Builds the mouse table before anything can read it.
const bool kMouseBuilt = [] {
    BuildMouse(g_mouse);
    return true;
}();

// One mouse entry: the up flag lives in code, the down flag in downCode.
InputButton MakeMouseButton(const char* name, uint16_t downFlag, uint16_t upFlag) {
    InputButton entry;
    entry.state = kButtonUp;
    entry.device = kDeviceMouse;
    entry.pressTime = -1;
    entry.name = name;
    entry.code = upFlag;
    entry.downCode = downFlag;
    return entry;
}

// The result code of a failed platform call. A failure that left no error number behind still
// has to read as a failure, so it falls back to E_FAIL.
HResult LastErrorCode() {
    const HResult code = HResultFromErrno(GetLastError());
    return code < 0 ? code : kGenericFailure;
}

}  // namespace

void BuildMouse(MouseState& mouse) {
    mouse.left = MakeMouseButton("Left Mouse Button", RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP);
    mouse.middle =
        MakeMouseButton("Middle Mouse Button", RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_MIDDLE_BUTTON_UP);
    mouse.right = MakeMouseButton("Right Mouse Button", RI_MOUSE_RIGHT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_UP);
    mouse.list[0] = &mouse.left;
    mouse.list[1] = &mouse.middle;
    mouse.list[2] = &mouse.right;
    mouse.totalX = mouse.previousX = mouse.deltaX = 0;
    mouse.totalY = mouse.previousY = mouse.deltaY = 0;
    mouse.totalWheel = mouse.previousWheel = mouse.deltaWheel = 0;
}

// Registers mouse, keyboard, game pad and joystick on the main window, then looks at the pad slots.
HResult RegisterInputDevices() {
    LogMessage(L"Initializing RID objects...", kConsoleText, true);

    const RawInputDevice devices[4] = {
        {0x01, 0x02, RIDEV_NOLEGACY, g_mainWindow},  // mouse: raw events only
        {0x01, 0x06, 0, g_mainWindow},               // keyboard keeps WM_KEYDOWN and WM_CHAR
        {0x01, 0x05, 0, g_mainWindow},               // game pad
        {0x01, 0x04, 0, g_mainWindow},               // joystick
    };
    if (!RegisterRawInputDevices(devices, 4, sizeof(RawInputDevice))) {
        const HResult code = LastErrorCode();
        LogFailureCode(code);
        return code;
    }

    for (int32_t i = 0; i < kGamepadSlots; ++i) {
        GamepadState& pad = g_gamepads[i];
        DisconnectGamepad(pad);
        pad.index = static_cast<uint8_t>(i);
        // The probe's reading is thrown away: the slot's own reading is only filled by its polls.
        XInputState scratch{};
        if (ReadGamepad(pad.index, &scratch) == 0) ConnectGamepad(pad);
    }

    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}

HResult InitInput() {
    const HResult result = RegisterInputDevices();
    if (result < 0) return result;
    BindKeys();
    return 0;
}

// Takes one WM_INPUT or WM_KEYDOWN from the drain and updates the input tables. Key-downs change
// nothing here (the raw record of the same press does); the main loop hands them to the console.
HResult HandleInputMessage(Message message) {
    if (message.message != WM_INPUT) return 0;

    uint32_t size = 0;
    if (GetRawInputData(message.lParam, RID_INPUT, nullptr, &size, sizeof(RawInputHeader)) != 0) {
        return LastErrorCode();
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!buffer) return 0;
    const uint32_t expected = size;
    if (GetRawInputData(message.lParam, RID_INPUT, buffer.get(), &size, sizeof(RawInputHeader)) != expected) {
        return LastErrorCode();
    }

    // Only the parts of the record that were actually delivered are looked at.
    RawInput record{};
    std::memcpy(&record, buffer.get(), expected < sizeof(RawInput) ? expected : sizeof(RawInput));
    const size_t dataOffset = offsetof(RawInput, data);
    switch (record.header.type) {
        case RIM_TYPEMOUSE:
            if (expected >= dataOffset + sizeof(RawMouse)) ProcessRawMouse(record.data.mouse);
            break;
        case RIM_TYPEKEYBOARD:
            if (expected >= dataOffset + sizeof(RawKeyboard)) ProcessRawKeyboard(record.data.keyboard);
            break;
        case RIM_TYPEHID:
            // Any controller activity: every slot gets its update, each reading at most every 10 ms.
            PollGamepads();
            break;
        default:
            break;
    }
    return 0;
}

// Adds one event's motion and wheel travel and applies its button transitions.
void ProcessRawMouse(const RawMouse& event) {
    g_mouse.totalX += static_cast<float>(event.lastX);
    g_mouse.totalY += static_cast<float>(event.lastY);
    if (event.buttonFlags & RI_MOUSE_WHEEL) {
        g_mouse.totalWheel += static_cast<float>(static_cast<int16_t>(event.buttonData));
    }
    // A down and an up of one button in the same event count as a press.
    for (InputButton* entry : g_mouse.list) {
        if (event.buttonFlags & entry->downCode) {
            PressButton(*entry);
        } else if (event.buttonFlags & entry->code) {
            ReleaseButton(*entry);
        }
    }
}

// Drives every keyboard entry that holds the event's key; system-key messages change nothing.
void ProcessRawKeyboard(const RawKeyboard& event) {
    if (event.virtualKey == 0) return;  // code 0 marks the spare entries: it matches no key
    for (InputButton& entry : g_keyboard.keys) {
        if (entry.code != event.virtualKey) continue;
        if (event.message == WM_KEYDOWN) {
            PressButton(entry);
        } else if (event.message == WM_KEYUP) {
            ReleaseButton(entry);
        }
    }
}

void AdvanceMouseDeltas() {
    g_mouse.deltaX = g_mouse.totalX - g_mouse.previousX;
    g_mouse.previousX = g_mouse.totalX;
    g_mouse.deltaY = g_mouse.totalY - g_mouse.previousY;
    g_mouse.previousY = g_mouse.totalY;
    g_mouse.deltaWheel = g_mouse.totalWheel - g_mouse.previousWheel;
    g_mouse.previousWheel = g_mouse.totalWheel;
}
