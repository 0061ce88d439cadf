// XInput-style pad reading over SDL game controllers. Slots 0 to 3 hold the opened controllers
// in opening order; a removed controller frees its slot for the next one plugged in. Tests may
// stand a fake reading in any slot.
//
// SDL's game-controller subsystem costs milliseconds to start and, left to update itself, a few
// system calls at every event pump. So it starts once the first picture is shown, and the pads
// are updated here, not by the pump: every pump while a controller is open, and while none is,
// only often enough to notice one plugged in (as XInput games poll empty slots rarely).
#include "platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/platform_internal.h"

namespace {

constexpr uint32_t kPadSlots = 4;

struct PadSlot {
    SDL_GameController* controller = nullptr;
    int32_t instanceId = -1;
    XInputGamepad last;  // the reading handed out last, to tell when it changed
    uint32_t packetNumber = 0;
    std::optional<XInputState> fake;
};
PadSlot s_pads[kPadSlots];

// How long an empty set of slots waits between two looks for a controller plugged in.
constexpr uint64_t kDetectIntervalMs = 250;

struct PadSubsystem {
    bool startTried = false;
    uint64_t lastUpdateMs = 0;
};
PadSubsystem s_subsystem;

// XInput's button bit of each SDL controller button.
struct ButtonBit {
    SDL_GameControllerButton button;
    uint16_t bit;
};
constexpr ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0010},
    {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},
    {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},
    {SDL_CONTROLLER_BUTTON_Y, 0x8000},
};

// SDL's trigger range 0..32767 as XInput's 0..255.
uint8_t TriggerByte(Sint16 value) {
    if (value <= 0) return 0;
    return static_cast<uint8_t>((static_cast<int32_t>(value) * 255 + 16383) / 32767);
}

// SDL's vertical axis points down; XInput's points up. -(-32768) does not fit, so it clamps.
int16_t UpPositive(Sint16 value) {
    return static_cast<int16_t>(std::min(32767, -static_cast<int32_t>(value)));
}

// True when every button, trigger and stick value is the same.
bool SameReading(const XInputGamepad& a, const XInputGamepad& b) {
    return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger && a.rightTrigger == b.rightTrigger &&
           a.thumbLX == b.thumbLX && a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX &&
           a.thumbRY == b.thumbRY;
}

// Reads an opened controller into XInput's form.
XInputGamepad ReadController(SDL_GameController* controller) {
    XInputGamepad pad;
    for (const ButtonBit& entry : kButtonBits)
        if (SDL_GameControllerGetButton(controller, entry.button)) pad.buttons |= entry.bit;
    pad.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    pad.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    pad.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.thumbLY = UpPositive(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    pad.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.thumbRY = UpPositive(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return pad;
}

// Closes the slot's controller and leaves the slot free with a neutral reading.
void CloseSlot(PadSlot& slot) {
    if (slot.controller) SDL_GameControllerClose(slot.controller);
    slot.controller = nullptr;
    slot.instanceId = -1;
    slot.last = XInputGamepad{};
}

}  // namespace

// Opens a newly plugged controller into the first free slot; a fifth one is left closed.
void OpenGamepadDevice(int32_t deviceIndex) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    const SDL_JoystickID instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const PadSlot& slot : s_pads)
        if (slot.controller && slot.instanceId == instanceId) return;  // already open
    for (PadSlot& slot : s_pads) {
        if (slot.controller) continue;
        slot.controller = SDL_GameControllerOpen(deviceIndex);
        if (!slot.controller) return;
        slot.instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.controller));
        return;
    }
}

void OpenAttachedGamepads() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    const int count = SDL_NumJoysticks();
    for (int32_t device = 0; device < count; ++device)
        if (SDL_IsGameController(device)) OpenGamepadDevice(device);
}

void CloseGamepadDevice(int32_t instanceId) {
    for (PadSlot& slot : s_pads)
        if (slot.controller && slot.instanceId == instanceId) CloseSlot(slot);
}

void StartGamepads() {
    if (s_subsystem.startTried) return;
    s_subsystem.startTried = true;
    // Pads are read whatever window has the focus, as XInput does, and updated by UpdateGamepads.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // the game runs without pads
    s_subsystem.lastUpdateMs = SDL_GetTicks64();
}

void UpdateGamepads() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    const bool anyOpen = std::any_of(std::begin(s_pads), std::end(s_pads),
                                     [](const PadSlot& slot) { return slot.controller != nullptr; });
    const uint64_t now = SDL_GetTicks64();
    if (!anyOpen && now - s_subsystem.lastUpdateMs < kDetectIntervalMs) return;
    s_subsystem.lastUpdateMs = now;
    SDL_GameControllerUpdate();
}

// Fills *state from a slot: the fake reading when one stands there, else the controller.
uint32_t XInputGetState(uint32_t index, XInputState* state) {
    if (index >= kPadSlots || !state) return kErrorBadArguments;
    PadSlot& slot = s_pads[index];
    if (slot.fake) {
        *state = *slot.fake;
        return 0;
    }
    if (!slot.controller || !SDL_GameControllerGetAttached(slot.controller)) return kErrorDeviceNotConnected;
    const XInputGamepad reading = ReadController(slot.controller);
    if (!SameReading(reading, slot.last)) ++slot.packetNumber;
    slot.last = reading;
    state->packetNumber = slot.packetNumber;
    state->gamepad = reading;
    return 0;
}

void SetFakeGamepad(uint32_t index, const XInputState* state) {
    if (index >= kPadSlots) return;
    if (state)
        s_pads[index].fake = *state;
    else
        s_pads[index].fake.reset();
}
