// The Win32-style window layer over SDL2: start-up, the main window, the message queue fed by
// SDL's events (keys, text, mouse, controllers, close), cursor capture and message boxes.
// Key events are named by position (SDL scancodes) with the virtual-key codes of a US layout.
#include "platform/win32.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/desktop.h"
#include "platform/gamepad.h"
#include "platform/platform_internal.h"
#include "platform/raw_input.h"
#include "platform/system.h"

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    WindowProc procedure = nullptr;
    uint32_t id = 0;             // SDL window id, to route SDL's events
    bool framed = false;         // has a title bar whose frame comes off the configured size
    bool frameFitted = false;    // the frame has been taken off once
    bool destroyPosted = false;  // WM_DESTROY already queued (close and quit both arrive)
    int32_t outerX = 0, outerY = 0, outerWidth = 0, outerHeight = 0;
};

namespace {

constexpr int32_t kMaxWindowSide = 16384;
constexpr uint16_t kVirtualKeyF10 = 0x79;
constexpr uint16_t kVirtualKeyLeftAlt = 0xA4;
constexpr uint16_t kVirtualKeyRightAlt = 0xA5;

// Virtual-key code and PC scan code (set 1) of one key position.
struct KeyMapping {
    uint16_t virtualKey = 0;
    uint8_t scanCode = 0;
    bool extended = false;  // the scan code carries the E0 prefix
};

struct KeyMapEntry {
    SDL_Scancode scancode;
    KeyMapping mapping;
};

// The table of key positions we name; everything else yields no message.
const KeyMapEntry kKeyMapEntries[] = {
    {SDL_SCANCODE_RETURN, {0x0D, 0x1C, false}},       {SDL_SCANCODE_ESCAPE, {0x1B, 0x01, false}},
    {SDL_SCANCODE_BACKSPACE, {0x08, 0x0E, false}},    {SDL_SCANCODE_TAB, {0x09, 0x0F, false}},
    {SDL_SCANCODE_SPACE, {0x20, 0x39, false}},        {SDL_SCANCODE_MINUS, {0xBD, 0x0C, false}},
    {SDL_SCANCODE_EQUALS, {0xBB, 0x0D, false}},       {SDL_SCANCODE_LEFTBRACKET, {0xDB, 0x1A, false}},
    {SDL_SCANCODE_RIGHTBRACKET, {0xDD, 0x1B, false}}, {SDL_SCANCODE_BACKSLASH, {0xDC, 0x2B, false}},
    {SDL_SCANCODE_NONUSHASH, {0xDC, 0x2B, false}},    {SDL_SCANCODE_SEMICOLON, {0xBA, 0x27, false}},
    {SDL_SCANCODE_APOSTROPHE, {0xDE, 0x28, false}},   {SDL_SCANCODE_GRAVE, {0xC0, 0x29, false}},
    {SDL_SCANCODE_COMMA, {0xBC, 0x33, false}},        {SDL_SCANCODE_PERIOD, {0xBE, 0x34, false}},
    {SDL_SCANCODE_SLASH, {0xBF, 0x35, false}},        {SDL_SCANCODE_NONUSBACKSLASH, {0xE2, 0x56, false}},
    {SDL_SCANCODE_CAPSLOCK, {0x14, 0x3A, false}},     {SDL_SCANCODE_PRINTSCREEN, {0x2C, 0x37, true}},
    {SDL_SCANCODE_SCROLLLOCK, {0x91, 0x46, false}},   {SDL_SCANCODE_PAUSE, {0x13, 0x45, false}},
    {SDL_SCANCODE_INSERT, {0x2D, 0x52, true}},        {SDL_SCANCODE_HOME, {0x24, 0x47, true}},
    {SDL_SCANCODE_PAGEUP, {0x21, 0x49, true}},        {SDL_SCANCODE_DELETE, {0x2E, 0x53, true}},
    {SDL_SCANCODE_END, {0x23, 0x4F, true}},           {SDL_SCANCODE_PAGEDOWN, {0x22, 0x51, true}},
    {SDL_SCANCODE_RIGHT, {0x27, 0x4D, true}},         {SDL_SCANCODE_LEFT, {0x25, 0x4B, true}},
    {SDL_SCANCODE_DOWN, {0x28, 0x50, true}},          {SDL_SCANCODE_UP, {0x26, 0x48, true}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x90, 0x45, true}},  {SDL_SCANCODE_KP_DIVIDE, {0x6F, 0x35, true}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x6A, 0x37, false}},  {SDL_SCANCODE_KP_MINUS, {0x6D, 0x4A, false}},
    {SDL_SCANCODE_KP_PLUS, {0x6B, 0x4E, false}},      {SDL_SCANCODE_KP_ENTER, {0x0D, 0x1C, true}},
    {SDL_SCANCODE_KP_1, {0x61, 0x4F, false}},         {SDL_SCANCODE_KP_2, {0x62, 0x50, false}},
    {SDL_SCANCODE_KP_3, {0x63, 0x51, false}},         {SDL_SCANCODE_KP_4, {0x64, 0x4B, false}},
    {SDL_SCANCODE_KP_5, {0x65, 0x4C, false}},         {SDL_SCANCODE_KP_6, {0x66, 0x4D, false}},
    {SDL_SCANCODE_KP_7, {0x67, 0x47, false}},         {SDL_SCANCODE_KP_8, {0x68, 0x48, false}},
    {SDL_SCANCODE_KP_9, {0x69, 0x49, false}},         {SDL_SCANCODE_KP_0, {0x60, 0x52, false}},
    {SDL_SCANCODE_KP_PERIOD, {0x6E, 0x53, false}},    {SDL_SCANCODE_APPLICATION, {0x5D, 0x5D, true}},
    {SDL_SCANCODE_LCTRL, {0xA2, 0x1D, false}},        {SDL_SCANCODE_LSHIFT, {0xA0, 0x2A, false}},
    {SDL_SCANCODE_LALT, {0xA4, 0x38, false}},         {SDL_SCANCODE_LGUI, {0x5B, 0x5B, true}},
    {SDL_SCANCODE_RCTRL, {0xA3, 0x1D, true}},         {SDL_SCANCODE_RSHIFT, {0xA1, 0x36, false}},
    {SDL_SCANCODE_RALT, {0xA5, 0x38, true}},          {SDL_SCANCODE_RGUI, {0x5C, 0x5C, true}},
};

// Scan codes of the letters A to Z, and of F13 to F24, in PC set 1.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kHighFunctionScanCodes[12] = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                                0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};

// Builds the scancode-indexed key table once.
std::array<KeyMapping, SDL_NUM_SCANCODES> BuildKeyMap() {
    std::array<KeyMapping, SDL_NUM_SCANCODES> map{};
    for (int i = 0; i < 26; ++i)
        map[SDL_SCANCODE_A + i] = {static_cast<uint16_t>(0x41 + i), kLetterScanCodes[i], false};
    // SDL lists the digits 1..9 then 0; their scan codes run 0x02..0x0B in the same order.
    for (int i = 0; i < 10; ++i)
        map[SDL_SCANCODE_1 + i] = {static_cast<uint16_t>(i == 9 ? 0x30 : 0x31 + i),
                                   static_cast<uint8_t>(0x02 + i), false};
    for (int i = 0; i < 12; ++i) {
        // F1..F10 scan 0x3B..0x44, F11 0x57, F12 0x58.
        const uint8_t scan = i < 10 ? static_cast<uint8_t>(0x3B + i) : static_cast<uint8_t>(0x57 + (i - 10));
        map[SDL_SCANCODE_F1 + i] = {static_cast<uint16_t>(0x70 + i), scan, false};
        map[SDL_SCANCODE_F13 + i] = {static_cast<uint16_t>(0x7C + i), kHighFunctionScanCodes[i], false};
    }
    for (const KeyMapEntry& entry : kKeyMapEntries) map[entry.scancode] = entry.mapping;
    return map;
}

const std::array<KeyMapping, SDL_NUM_SCANCODES> s_keyMap = BuildKeyMap();

struct CursorCapture {
    bool hidden = false;    // ShowCursor(false) is in force
    bool clipped = false;   // ClipCursor(rect) is in force
    bool relative = false;  // what we last asked SDL for
    bool cursorShown = true;
};

struct WindowLayer {
    int initState = 0;  // 0 not tried, 1 running, -1 failed
    bool headless = false;
    bool deviceInputIgnored = false;  // keyboard, mouse and controller events are dropped
    std::deque<Message> queue;
    std::vector<PlatformWindow*> windows;  // live windows, oldest (the main one) first
    CursorCapture cursor;
};
WindowLayer s_layer;

// The live window behind an SDL window id; the main window when the id is 0 or unknown.
PlatformWindow* WindowFromId(uint32_t id) {
    for (PlatformWindow* window : s_layer.windows)
        if (window->id == id) return window;
    return MainPlatformWindow();
}

bool IsLiveWindow(WindowHandle window) {
    return window &&
           std::find(s_layer.windows.begin(), s_layer.windows.end(), window) != s_layer.windows.end();
}

// Asks SDL for relative mouse mode (hidden, confined cursor) exactly when the program wants the
// cursor hidden and clipped and our window has the focus; SDL is called only on a change.
void UpdateCursorCapture() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    CursorCapture& cursor = s_layer.cursor;
    const bool wantRelative = cursor.hidden && cursor.clipped && GetFocus() != nullptr;
    if (wantRelative != cursor.relative) {
        cursor.relative = wantRelative;
        SDL_SetRelativeMouseMode(wantRelative ? SDL_TRUE : SDL_FALSE);
    }
    if (cursor.hidden == cursor.cursorShown) {
        cursor.cursorShown = !cursor.hidden;
        SDL_ShowCursor(cursor.cursorShown ? SDL_ENABLE : SDL_DISABLE);
    }
}

// Takes the title bar and borders off the configured outer size and position, once the window
// system tells how large they are (some only know after the window is shown).
void FitOuterFrame(PlatformWindow* window) {
    if (!window->framed || window->frameFitted) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) return;
    if (top == 0 && left == 0 && bottom == 0 && right == 0) return;
    window->frameFitted = true;
    SDL_SetWindowSize(window->sdl, std::max(1, window->outerWidth - left - right),
                      std::max(1, window->outerHeight - top - bottom));
    SDL_SetWindowPosition(window->sdl, window->outerX + left, window->outerY + top);
}

// Queues WM_DESTROY for a window once; closing it and SDL's quit both lead here.
void PostDestroy(PlatformWindow* window) {
    if (!window) {
        PostQuitMessage(0);  // nothing to close yet: quit straight away
        return;
    }
    if (window->destroyPosted) return;
    window->destroyPosted = true;
    Message message;
    message.window = window;
    message.message = WM_DESTROY;
    QueueMessage(message);
}

// One key event: its raw record, then the (system) key message.
void TranslateKeyEvent(const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode < 0 || key.keysym.scancode >= SDL_NUM_SCANCODES) return;
    const KeyMapping& mapping = s_keyMap[key.keysym.scancode];
    if (mapping.virtualKey == 0) return;

    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;  // Ctrl+Alt is AltGr: ordinary typing
    const bool altKey = mapping.virtualKey == kVirtualKeyLeftAlt || mapping.virtualKey == kVirtualKeyRightAlt;
    const bool system = ((alt || altKey) && !ctrl) || mapping.virtualKey == kVirtualKeyF10;
    const uint32_t number = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

    if (IsRawInputRegistered(RIM_TYPEKEYBOARD)) {
        RawInput record;
        record.header.type = RIM_TYPEKEYBOARD;
        record.data.keyboard.virtualKey = mapping.virtualKey;
        record.data.keyboard.message = number;
        PostRawInput(record);
    }
    if (IsKeyboardLegacySuppressed()) return;

    uint32_t lParam = 1u | (static_cast<uint32_t>(mapping.scanCode) << 16);
    if (mapping.extended) lParam |= 1u << 24;
    if (alt) lParam |= 1u << 29;
    if (!down || key.repeat) lParam |= 1u << 30;  // the key was already down
    if (!down) lParam |= 1u << 31;
    Message message;
    message.window = WindowFromId(key.windowID);
    message.message = number;
    message.wParam = mapping.virtualKey;
    message.lParam = lParam;
    QueueMessage(message);
}

// Typed text: one WM_CHAR per code point, behind the key-down SDL delivered first.
void TranslateTextEvent(const SDL_TextInputEvent& text) {
    if (IsKeyboardLegacySuppressed()) return;
    const std::wstring characters = Utf8ToWide(std::string(text.text, strnlen(text.text, sizeof(text.text))));
    for (const wchar_t character : characters) {
        Message message;
        message.window = WindowFromId(text.windowID);
        message.message = WM_CHAR;
        message.wParam = static_cast<uint32_t>(character);
        message.lParam = 1;
        QueueMessage(message);
    }
}

// Posts one raw mouse record when the mouse is registered.
void PostRawMouse(uint16_t buttonFlags, int16_t buttonData, int32_t x, int32_t y) {
    if (!IsRawInputRegistered(RIM_TYPEMOUSE)) return;
    RawInput record;
    record.header.type = RIM_TYPEMOUSE;
    record.data.mouse.buttonFlags = buttonFlags;
    record.data.mouse.buttonData = static_cast<uint16_t>(buttonData);
    record.data.mouse.lastX = x;
    record.data.mouse.lastY = y;
    PostRawInput(record);
}

// The down (or up) transition flag of an SDL mouse button; 0 for buttons without one.
uint16_t MouseButtonFlag(uint8_t button, bool down) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
        case SDL_BUTTON_RIGHT:
            return down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
        case SDL_BUTTON_MIDDLE:
            return down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
        case SDL_BUTTON_X1:
            return down ? RI_MOUSE_BUTTON_4_DOWN : RI_MOUSE_BUTTON_4_UP;
        case SDL_BUTTON_X2:
            return down ? RI_MOUSE_BUTTON_5_DOWN : RI_MOUSE_BUTTON_5_UP;
        default:
            return 0;
    }
}

// Wheel travel in units of 120 per notch, clamped to the signed 16 bits of the record.
int16_t WheelUnits(float notches) {
    const float units = std::round(notches * static_cast<float>(WHEEL_DELTA));
    return static_cast<int16_t>(std::clamp(units, -32768.0f, 32767.0f));
}

void TranslateWheelEvent(const SDL_MouseWheelEvent& wheel) {
    // Smooth wheels report fractions; events built by hand may carry only the whole notches.
    float y = wheel.preciseY != 0.0f ? wheel.preciseY : static_cast<float>(wheel.y);
    float x = wheel.preciseX != 0.0f ? wheel.preciseX : static_cast<float>(wheel.x);
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        y = -y;
        x = -x;
    }
    if (WheelUnits(y) != 0) PostRawMouse(RI_MOUSE_WHEEL, WheelUnits(y), 0, 0);
    if (WheelUnits(x) != 0) PostRawMouse(RI_MOUSE_HWHEEL, WheelUnits(x), 0, 0);
}

// Controller activity: plug events open or close the pad, and every event becomes one raw
// record of the generic HID type, which makes the input code poll the pads.
void TranslateControllerEvent(const SDL_Event& event) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) OpenGamepadDevice(event.cdevice.which);
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) CloseGamepadDevice(event.cdevice.which);
    if (s_layer.deviceInputIgnored || !IsRawInputRegistered(RIM_TYPEHID)) return;
    RawInput record;
    record.header.type = RIM_TYPEHID;
    PostRawInput(record);
}

// Keyboard, text and mouse events: what a replay must not hear.
bool IsKeyboardOrMouseEvent(uint32_t type) {
    switch (type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
}

// Turns one SDL event into the messages it stands for (most events stand for none).
void TranslateEvent(const SDL_Event& event) {
    if (s_layer.deviceInputIgnored && IsKeyboardOrMouseEvent(event.type)) return;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKeyEvent(event.key);
            break;
        case SDL_TEXTINPUT:
            TranslateTextEvent(event.text);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.xrel != 0 || event.motion.yrel != 0)
                PostRawMouse(0, 0, event.motion.xrel, event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const uint16_t flag = MouseButtonFlag(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            if (flag) PostRawMouse(flag, 0, 0, 0);
            break;
        }
        case SDL_MOUSEWHEEL:
            TranslateWheelEvent(event.wheel);
            break;
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMAPPED:
            TranslateControllerEvent(event);
            break;
        case SDL_QUIT:
            PostDestroy(MainPlatformWindow());
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                for (PlatformWindow* window : s_layer.windows)
                    if (window->id == event.window.windowID) PostDestroy(window);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                       event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                UpdateCursorCapture();
            }
            break;
        default:
            break;
    }
}

// Moves every pending SDL event into the queue, in the order SDL delivers them. SDL is pumped
// once: each SDL_PollEvent would pump it again.
void PumpEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    UpdateGamepads();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) TranslateEvent(event);
}

// A driver name that means nobody sees the window.
bool IsInvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

WindowHandle MainPlatformWindow() {
    return s_layer.windows.empty() ? nullptr : s_layer.windows.front();
}

void QueueMessage(const Message& message) {
    Message queued = message;
    if (queued.time == 0) queued.time = static_cast<uint32_t>(GetTickCount64());
    s_layer.queue.push_back(queued);
}

uint16_t VirtualKeyFromScancode(int32_t scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return s_keyMap[static_cast<size_t>(scancode)].virtualKey;
}

// Starts SDL once. Without a display a driver that needs none is chosen, so a headless run works.
bool PlatformInit() {
    if (s_layer.initState != 0) return s_layer.initState > 0;
    ChooseVideoDriverWithoutDisplay();
    // The program has its own main, not SDL2main's.
    SDL_SetMainReady();
    // The game-controller subsystem starts later (StartGamepads).
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        s_layer.initState = -1;
        SetLastError(ENODEV);
        return false;
    }
    // The GL driver stays loaded for the life of the process, as the main window does. Without
    // this hold, destroying the last GL window unloads it (a later window loads it again), and
    // the blocks the driver still pointed to would read as leaks to a leak checker.
    SDL_GL_LoadLibrary(nullptr);
    SDL_StartTextInput();
    s_layer.initState = 1;
    return true;
}

bool PeekMessage(Message* out) {
    return PeekMessage(out, PM_REMOVE);
}

// SDL is pumped when the queue has run dry: what it brings would come after the queued messages.
bool PeekMessage(Message* out, uint32_t removeFlags) {
    if (s_layer.queue.empty()) PumpEvents();
    if (!out || s_layer.queue.empty()) return false;
    *out = s_layer.queue.front();
    if ((removeFlags & PM_REMOVE) != 0) s_layer.queue.pop_front();
    return true;
}

void TranslateMessage(const Message&) {}

int64_t DispatchMessage(const Message& message) {
    // A message may outlive its window (destroyed while it waited): only live windows get it.
    if (IsLiveWindow(message.window) && message.window->procedure)
        return message.window->procedure(message.window, message.message, message.wParam, message.lParam);
    return DefWindowProc(message.window, message.message, message.wParam, message.lParam);
}

void PostQuitMessage(int exitCode) {
    Message message;
    message.message = WM_QUIT;
    message.wParam = static_cast<uint64_t>(static_cast<int64_t>(exitCode));
    QueueMessage(message);
}

void SetDeviceInputIgnored(bool ignored) {
    s_layer.deviceInputIgnored = ignored;
}

void PostMessageToQueue(const Message& message) {
    QueueMessage(message);
}

void ClearMessageQueue() {
    s_layer.queue.clear();
    ClearRawInputRecords();
}

int64_t DefWindowProc(WindowHandle, uint32_t, uint64_t, int64_t) {
    return 0;
}

// Creates a hidden OpenGL 3.3 core window whose outer rectangle is the one asked for.
WindowHandle CreatePlatformWindow(const WindowDesc& desc) {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxWindowSide || desc.height > kMaxWindowSide) {
        SetLastError(EINVAL);
        return nullptr;
    }
    if (!PlatformInit()) return nullptr;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const std::string title = WideToUtf8(desc.title);
    // The deepest depth buffer the window offers, with an alpha channel like the back buffer's: the
    // frame is then drawn straight into the window. Some X visuals have no alpha or no depth; the
    // frame is then drawn into a back buffer of its own and copied at present.
    const struct { int depth, alpha; } kVisuals[] = {{32, 8}, {24, 8}, {0, 8}, {24, 0}, {0, 0}};
    SDL_Window* sdl = nullptr;
    for (const auto& visual : kVisuals) {
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, visual.alpha);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, visual.depth);
        sdl = SDL_CreateWindow(title.c_str(), desc.x, desc.y, desc.width, desc.height, flags);
        if (sdl) break;
    }
    if (!sdl) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        SetLastError(ENODEV);
        return nullptr;
    }

    auto* window = new PlatformWindow;
    window->sdl = sdl;
    window->procedure = desc.procedure;
    window->id = SDL_GetWindowID(sdl);
    window->framed = !desc.borderless && !desc.fullscreen;
    window->outerX = desc.x;
    window->outerY = desc.y;
    window->outerWidth = desc.width;
    window->outerHeight = desc.height;
    s_layer.windows.push_back(window);
    FitOuterFrame(window);
    return window;
}

void ShowWindow(WindowHandle window, int showCommand) {
    if (!IsLiveWindow(window)) return;
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(window->sdl);
        return;
    }
    if (HeadlessWindowsStayHidden() && IsHeadless()) return;
    SDL_ShowWindow(window->sdl);
    FitOuterFrame(window);
}

// Destroys the window and drops what still refers to it: its queued messages, its raw input
// registrations and the cursor capture.
void DestroyPlatformWindow(WindowHandle window) {
    if (!IsLiveWindow(window)) return;
    s_layer.windows.erase(std::find(s_layer.windows.begin(), s_layer.windows.end(), window));
    std::erase_if(s_layer.queue, [window](const Message& message) { return message.window == window; });
    ForgetRawInputTarget(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
    UpdateCursorCapture();
}

WindowHandle GetFocus() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    for (PlatformWindow* window : s_layer.windows)
        if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) return window;
    return nullptr;
}

void ShowCursor(bool show) {
    s_layer.cursor.hidden = !show;
    UpdateCursorCapture();
}

void ClipCursor(const Rect* rect) {
    s_layer.cursor.clipped = rect != nullptr;
    UpdateCursorCapture();
}

Rect GetDesktopRect() {
    Rect rect;
    if (!PlatformInit()) return rect;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        rect.right = mode.w;
        rect.bottom = mode.h;
    }
    return rect;
}

void* GetNativeWindow(WindowHandle window) {
    return IsLiveWindow(window) ? window->sdl : nullptr;
}

// A blocking box on a desktop; on a headless run (or when no box can be shown) the text goes to
// standard error and the call returns at once.
void MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption) {
    const std::string utf8Text = WideToUtf8(text);
    const std::string utf8Caption = WideToUtf8(caption);
    if (!IsHeadless()) {
        SDL_Window* parent = IsLiveWindow(owner) ? owner->sdl : nullptr;
        if (ShowSystemMessageBox(parent, utf8Text, utf8Caption)) return;
    }
    std::fprintf(stderr, "%s: %s%s", utf8Caption.c_str(), utf8Text.c_str(),
                 !utf8Text.empty() && utf8Text.back() == '\n' ? "" : "\n");
    std::fflush(stderr);
}

bool VideoDriverIsInvisible() {
    return SDL_WasInit(SDL_INIT_VIDEO) && IsInvisibleDriver(SDL_GetCurrentVideoDriver());
}

bool IsHeadless() {
    if (s_layer.headless) return true;
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (IsInvisibleDriver(driver)) return true;
    return !HasDisplay();
}

void SetHeadless(bool headless) {
    s_layer.headless = headless;
}
