// Raw input records: device registration, the bounded queue of records keyed by handle, the
// Windows-style read call, and the last-error value of the platform calls.
#include "platform/raw_input.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/platform_internal.h"

namespace {

constexpr uint16_t kUsagePageGeneric = 0x01;
constexpr uint16_t kUsageMouse = 0x02;
constexpr uint16_t kUsageJoystick = 0x04;
constexpr uint16_t kUsageGamePad = 0x05;
constexpr uint16_t kUsageKeyboard = 0x06;

// Records older than this many are dropped, so a program that never reads them cannot make the
// queue grow without end.
constexpr size_t kMaxRawRecords = 4096;

// Header sizes a reader may pass: ours, and the 16 bytes of the Windows header the input code
// was first written against.
constexpr uint32_t kLegacyHeaderSize = 16;

struct DeviceRegistration {
    bool registered = false;
    uint32_t flags = 0;
    WindowHandle target = nullptr;  // null: the window with the focus
};

struct RawInputState {
    DeviceRegistration mouse, keyboard, gamePad, joystick;  // one registration per kind of device
    std::deque<RawInput> records;                           // records[i] has handle firstHandle + i
    int64_t firstHandle = 1;                                // handles start at 1, so 0 is never valid
    int64_t nextHandle = 1;                                 // the handle of the next record posted
    int lastError = 0;                                      // the platform calls' last-error value
};
RawInputState g_rawInput;

// The registration slot of a generic-desktop usage, or null for usages we do not deliver.
DeviceRegistration* RegistrationFor(uint16_t usagePage, uint16_t usage) {
    if (usagePage != kUsagePageGeneric) return nullptr;
    switch (usage) {
        case kUsageMouse:
            return &g_rawInput.mouse;
        case kUsageKeyboard:
            return &g_rawInput.keyboard;
        case kUsageGamePad:
            return &g_rawInput.gamePad;
        case kUsageJoystick:
            return &g_rawInput.joystick;
        default:
            return nullptr;
    }
}

// The record behind a handle, or null when it is unknown or already dropped.
const RawInput* FindRecord(int64_t handle) {
    if (handle < g_rawInput.firstHandle ||
        handle >= g_rawInput.firstHandle + static_cast<int64_t>(g_rawInput.records.size()))
        return nullptr;
    return &g_rawInput.records[static_cast<size_t>(handle - g_rawInput.firstHandle)];
}

}  // namespace

int GetLastError() {
    return g_rawInput.lastError;
}
void SetLastError(int error) {
    g_rawInput.lastError = error;
}

// Registers (or with RIDEV_REMOVE unregisters) each device. Every entry is checked before any
// takes effect, so a refused call changes nothing.
bool RegisterRawInputDevices(const RawInputDevice* devices, uint32_t count, uint32_t structSize) {
    if (!devices || count == 0 || structSize != sizeof(RawInputDevice)) {
        SetLastError(EINVAL);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const bool removing = (devices[i].flags & RIDEV_REMOVE) != 0;
        if (removing && devices[i].target != nullptr) {
            SetLastError(EINVAL);  // a removal names no window
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        DeviceRegistration* slot = RegistrationFor(devices[i].usagePage, devices[i].usage);
        if (!slot) continue;  // accepted, but no such records are ever produced here
        if (devices[i].flags & RIDEV_REMOVE) {
            *slot = DeviceRegistration{};
        } else {
            slot->registered = true;
            slot->flags = devices[i].flags;
            slot->target = devices[i].target;
            if (slot == &g_rawInput.gamePad || slot == &g_rawInput.joystick) OpenAttachedGamepads();
        }
    }
    return true;
}

// Windows-style read of a kept record: size query, copy, or (uint32_t)-1 with the reason left
// for GetLastError.
uint32_t GetRawInputData(int64_t handle, uint32_t command, void* data, uint32_t* size, uint32_t headerSize) {
    constexpr uint32_t kFailed = static_cast<uint32_t>(-1);
    if (command != RID_INPUT || !size ||
        (headerSize != sizeof(RawInputHeader) && headerSize != kLegacyHeaderSize)) {
        SetLastError(EINVAL);
        return kFailed;
    }
    const RawInput* record = FindRecord(handle);
    if (!record) {
        SetLastError(EBADF);
        return kFailed;
    }
    const uint32_t recordSize = record->header.size;
    if (!data) {
        *size = recordSize;
        return 0;
    }
    if (*size < recordSize) {
        SetLastError(ENOBUFS);
        return kFailed;
    }
    std::memcpy(data, record, recordSize);
    return recordSize;
}

// Keeps the record under a new handle and queues its WM_INPUT for the registered window.
int64_t PostRawInput(const RawInput& record) {
    RawInput kept = record;
    kept.header.size = sizeof(RawInput);
    if (g_rawInput.records.empty()) g_rawInput.firstHandle = g_rawInput.nextHandle;
    g_rawInput.records.push_back(kept);
    const int64_t handle = g_rawInput.nextHandle++;
    while (g_rawInput.records.size() > kMaxRawRecords) {
        g_rawInput.records.pop_front();
        ++g_rawInput.firstHandle;
    }
    Message message;
    message.window = RawInputTarget(kept.header.type);
    message.message = WM_INPUT;
    message.wParam = 0;  // RIM_INPUT: the application had the focus
    message.lParam = handle;
    QueueMessage(message);
    return handle;
}

bool IsRawInputRegistered(uint32_t type) {
    switch (type) {
        case RIM_TYPEMOUSE:
            return g_rawInput.mouse.registered;
        case RIM_TYPEKEYBOARD:
            return g_rawInput.keyboard.registered;
        case RIM_TYPEHID:
            return g_rawInput.gamePad.registered || g_rawInput.joystick.registered;
        default:
            return false;
    }
}

WindowHandle RawInputTarget(uint32_t type) {
    WindowHandle target = nullptr;
    switch (type) {
        case RIM_TYPEMOUSE:
            target = g_rawInput.mouse.target;
            break;
        case RIM_TYPEKEYBOARD:
            target = g_rawInput.keyboard.target;
            break;
        case RIM_TYPEHID:
            target = g_rawInput.gamePad.registered ? g_rawInput.gamePad.target : g_rawInput.joystick.target;
            break;
        default:
            break;
    }
    return target ? target : MainPlatformWindow();  // null target: the focus, here the main window
}

bool IsKeyboardLegacySuppressed() {
    return g_rawInput.keyboard.registered && (g_rawInput.keyboard.flags & RIDEV_NOLEGACY) == RIDEV_NOLEGACY;
}

void ClearRawInputRecords() {
    g_rawInput.records.clear();
    g_rawInput.firstHandle = g_rawInput.nextHandle;
}

void ForgetRawInputTarget(WindowHandle window) {
    for (DeviceRegistration* slot :
         {&g_rawInput.mouse, &g_rawInput.keyboard, &g_rawInput.gamePad, &g_rawInput.joystick})
        if (slot->target == window) slot->target = nullptr;
}
