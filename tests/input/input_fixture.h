// Shared set-up for the input tests: fresh tables, the default bindings, a virtual clock, no
// controllers, and helpers that send raw records through the message handler.
#pragma once

#include <gtest/gtest.h>

#include "core/config.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gamepad.h"
#include "platform/raw_input.h"
#include "platform/system.h"
#include "platform/win32.h"

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseVirtualClock(true);
        AdvanceVirtualClock(1000);  // press times are then clearly non-zero
        for (uint32_t i = 0; i < kGamepadSlots; ++i) SetFakeGamepad(i, nullptr);
        SetPadReadingSource(nullptr);
        ResetInputForTests();
        const int32_t defaults[kBindingCount] = {0x57, 0x53, 0x41, 0x44, 0xA0, 0x20, 0x45, 0xC0, 0x7B, 0x50};
        for (int32_t i = 0; i < kBindingCount; ++i) g_keyBindings[i] = defaults[i];
        BindKeys();
    }

    void TearDown() override {
        for (uint32_t i = 0; i < kGamepadSlots; ++i) SetFakeGamepad(i, nullptr);
        SetPadReadingSource(nullptr);
        ClearMessageQueue();
        ResetInputForTests();
        UseVirtualClock(false);
    }

    // Posts a record and hands its WM_INPUT to the handler, as the message drain does.
    static HResult Feed(RawInput record) {
        record.header.size = sizeof(RawInput);
        Message message;
        message.message = WM_INPUT;
        message.lParam = PostRawInput(record);
        return HandleInputMessage(message);
    }

    static HResult FeedMouse(int32_t x, int32_t y, uint16_t flags = 0, uint16_t data = 0) {
        RawInput record;
        record.header.type = RIM_TYPEMOUSE;
        record.data.mouse = RawMouse{flags, data, x, y};
        return Feed(record);
    }

    static HResult FeedKey(uint16_t virtualKey, uint32_t messageNumber) {
        RawInput record;
        record.header.type = RIM_TYPEKEYBOARD;
        record.data.keyboard = RawKeyboard{virtualKey, messageNumber};
        return Feed(record);
    }

    static HResult FeedControllerActivity() {
        RawInput record;
        record.header.type = RIM_TYPEHID;
        return Feed(record);
    }
};
