// Private links between the files of the window layer: the message queue, raw record
// registration and the game controllers opened by the SDL event pump.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Appends a message to the queue (stamps its time when none is set).
void QueueMessage(const Message& message);
// True when SDL's video driver shows nothing (offscreen, dummy): its windows are surfaces in
// memory whose swap ends no frame.
bool VideoDriverIsInvisible();

// The main window (the first one created and still alive), or null.
WindowHandle MainPlatformWindow();

// True when the kind of device behind raw records of this type (RIM_TYPE*) was registered, and
// the window its WM_INPUT messages go to.
bool IsRawInputRegistered(uint32_t type);
WindowHandle RawInputTarget(uint32_t type);
// True when the keyboard was registered without its legacy key and character messages.
bool IsKeyboardLegacySuppressed();
// Drops every kept raw record and forgets registrations aimed at a window that is going away.
void ClearRawInputRecords();
void ForgetRawInputTarget(WindowHandle window);

// Controller plug events from the pump: opens a device (SDL device index) into the first free
// slot, or closes the one with this SDL instance id.
void OpenGamepadDevice(int32_t deviceIndex);
void CloseGamepadDevice(int32_t instanceId);
// Opens every controller already plugged in. SDL announces those only at the next pump, so the
// game pad registration calls this to let the start-up probe find them.
void OpenAttachedGamepads();
