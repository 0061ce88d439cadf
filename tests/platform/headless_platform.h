// Shared by the platform tests: starts SDL on its offscreen driver and drains the message queue.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/raw_input.h"
#include "platform/win32.h"
#include "support/test_platform.h"

// Starts the platform layer headless (whatever display the test machine has) and empties the
// queues, so each test sees only the events it pushes itself.
inline bool StartHeadlessPlatform() {
    UseHeadlessVideoDriver(true);
    if (!PlatformInit()) return false;
    Message message;
    while (PeekMessage(&message)) {
    }
    ClearMessageQueue();
    return true;
}

// Every message now in the queue (SDL pumped first), oldest first.
inline std::vector<Message> DrainMessages() {
    std::vector<Message> messages;
    Message message;
    while (PeekMessage(&message)) messages.push_back(message);
    return messages;
}

// The raw record behind a WM_INPUT message, read the way the input code reads it.
inline RawInput ReadRawRecord(const Message& message) {
    RawInput record;
    uint32_t size = sizeof(record);
    GetRawInputData(message.lParam, RID_INPUT, &record, &size, sizeof(RawInputHeader));
    return record;
}

// Registers or removes mouse, keyboard, game pad and joystick for raw input.
inline bool SetRawInputRegistered(bool registered) {
    const uint32_t flags = registered ? 0u : RIDEV_REMOVE;
    const RawInputDevice devices[] = {{0x01, 0x02, registered ? RIDEV_NOLEGACY : flags, nullptr},
                                      {0x01, 0x06, flags, nullptr},
                                      {0x01, 0x05, flags, nullptr},
                                      {0x01, 0x04, flags, nullptr}};
    return RegisterRawInputDevices(devices, 4, sizeof(RawInputDevice));
}
