// Pad reading: a controller plugged in while running (SDL's virtual controller) is opened, signals
// its activity with raw HID records and reads in XInput's form; unplugged, its slot is empty.
#include "platform/gamepad.h"

#include <gtest/gtest.h>

#include "headless_platform.h"

namespace {

// True when some queued message was a raw record of the generic HID type.
bool SawControllerRecord(const std::vector<Message>& messages) {
    for (const Message& message : messages)
        if (message.message == WM_INPUT && ReadRawRecord(message).header.type == RIM_TYPEHID) return true;
    return false;
}

// A virtual controller with every axis and button of a standard pad; its device index, or -1.
int AttachVirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = "Brenlow test pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

TEST(XInputPadTest, PluggedControllerReadsInXInputFormAndFreesItsSlotWhenRemoved) {
    ASSERT_TRUE(StartHeadlessPlatform());
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game controller support in SDL";
    ASSERT_TRUE(SetRawInputRegistered(true));
    XInputState state;
    ASSERT_EQ(XInputGetState(0, &state), kErrorDeviceNotConnected) << "a real controller is attached";

    const int device = AttachVirtualPad();
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_TRUE(SawControllerRecord(DrainMessages()));  // the plug event itself
    ASSERT_EQ(XInputGetState(0, &state), 0u);
    const uint32_t restingPacket = state.packetNumber;
    EXPECT_EQ(state.gamepad.buttons, 0);

    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 1000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // fully down
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_TRUE(SawControllerRecord(DrainMessages()));

    ASSERT_EQ(XInputGetState(0, &state), 0u);
    EXPECT_EQ(state.gamepad.buttons, 0x1000 | 0x0001 | 0x0100 | 0x0020);
    EXPECT_EQ(state.gamepad.thumbLX, 1000);
    EXPECT_EQ(state.gamepad.thumbLY, 32767);
    EXPECT_EQ(state.gamepad.thumbRY, -32767);
    EXPECT_EQ(state.gamepad.thumbRX, 0);
    EXPECT_EQ(state.gamepad.leftTrigger, 255);
    EXPECT_EQ(state.gamepad.rightTrigger, 0);
    EXPECT_GT(state.packetNumber, restingPacket);
    const uint32_t changedPacket = state.packetNumber;
    ASSERT_EQ(XInputGetState(0, &state), 0u);
    EXPECT_EQ(state.packetNumber, changedPacket);  // same reading, same packet

    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    EXPECT_TRUE(SawControllerRecord(DrainMessages()));  // the unplug event
    EXPECT_EQ(XInputGetState(0, &state), kErrorDeviceNotConnected);
    SetRawInputRegistered(false);
    ClearMessageQueue();
}

// A controller plugged in before start is only announced by SDL at the next pump; registering the
// game pad must open it anyway, so the start-up probe finds it.
TEST(XInputPadTest, ControllerPluggedBeforeRegistrationReadsRightAfterIt) {
    ASSERT_TRUE(StartHeadlessPlatform());
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game controller support in SDL";
    SetRawInputRegistered(false);
    XInputState state;
    ASSERT_EQ(XInputGetState(0, &state), kErrorDeviceNotConnected) << "a real controller is attached";

    const int device = AttachVirtualPad();
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_EQ(XInputGetState(0, &state), kErrorDeviceNotConnected);  // nothing pumped yet
    ASSERT_TRUE(SetRawInputRegistered(true));
    EXPECT_EQ(XInputGetState(0, &state), 0u);

    // The plug event, pumped later, leaves the one slot it already has.
    DrainMessages();
    EXPECT_EQ(XInputGetState(0, &state), 0u);
    EXPECT_EQ(XInputGetState(1, &state), kErrorDeviceNotConnected);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    DrainMessages();
    EXPECT_EQ(XInputGetState(0, &state), kErrorDeviceNotConnected);
    SetRawInputRegistered(false);
    ClearMessageQueue();
}

TEST(XInputPadTest, FakeReadingStandsInASlotUntilTakenAway) {
    XInputState fake;
    fake.packetNumber = 9;
    fake.gamepad.buttons = 0x8000;
    fake.gamepad.thumbRX = -32768;
    SetFakeGamepad(2, &fake);
    XInputState state;
    ASSERT_EQ(XInputGetState(2, &state), 0u);
    EXPECT_EQ(state.packetNumber, 9u);
    EXPECT_EQ(state.gamepad.buttons, 0x8000);
    EXPECT_EQ(state.gamepad.thumbRX, -32768);

    SetFakeGamepad(2, nullptr);
    EXPECT_EQ(XInputGetState(2, &state), kErrorDeviceNotConnected);
    EXPECT_EQ(XInputGetState(4, &state), kErrorBadArguments);
    EXPECT_EQ(XInputGetState(0, nullptr), kErrorBadArguments);
    SetFakeGamepad(7, &fake);  // out of range: ignored
}

}  // namespace
