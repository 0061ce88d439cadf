// Win32-style window and message layer over SDL2: the message record, the message numbers the
// program uses, the queue calls, the main window, cursor capture and message boxes.
// Everything above src/platform talks to the window system only through this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

using WindowHandle = struct PlatformWindow*;

// One queued message, as PeekMessage hands it out.
struct Message {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint32_t time = 0;  // GetTickCount of the moment it was queued
    Point point;
};

// Message numbers (Windows values).
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_INPUT = 0x00FF;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;

// Windows virtual-key code of an SDL scancode: the key's position, named as on a US layout
// (the key left of 1 is 0xC0 whatever the layout). 0 when the key has no code here.
uint16_t VirtualKeyFromScancode(int32_t scancode);

using WindowProc = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// Starts SDL's video and controller subsystems once; safe to call again. False when no video
// driver could be started.
bool PlatformInit();

// Takes the oldest message of the thread's queue (any window, all numbers, removed).
// Pumps SDL first, turning its events into messages. False when the queue is empty.
bool PeekMessage(Message* out);
// PeekMessage's removal flags (Windows values).
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
// As above; with PM_NOREMOVE the message is only looked at and stays at the head of the queue.
bool PeekMessage(Message* out, uint32_t removeFlags);
// Nothing left to do: text input already arrives as WM_CHAR right after its key-down.
void TranslateMessage(const Message& message);
// Hands the message to its window's procedure and returns the procedure's result.
int64_t DispatchMessage(const Message& message);
// Queues WM_QUIT with the exit code as wParam.
void PostQuitMessage(int exitCode);
// While set, what the keyboard, the mouse and the controllers send is dropped as it arrives,
// so a replay plays its file's input alone; pads are still opened and closed as they come and
// go, and window events (closing, focus) still arrive.
void SetDeviceInputIgnored(bool ignored);
// Appends a message to the queue, as if the window system had sent it (tests, replays).
void PostMessageToQueue(const Message& message);
// Drops every queued message and raw record (tests).
void ClearMessageQueue();
// The default handling of a message that the procedure did not take.
int64_t DefWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

struct WindowDesc {
    std::wstring title;
    int32_t x = 0, y = 0;           // outer position
    int32_t width = 0, height = 0;  // outer size
    bool borderless = false;        // no frame at all
    bool fullscreen = false;        // desktop-size full screen
    WindowProc procedure = nullptr;
};

// Creates the main window (OpenGL-capable, hidden until ShowWindow). Null on failure.
WindowHandle CreatePlatformWindow(const WindowDesc& desc);
// Show commands: SW_HIDE hides the window, any other value shows it.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
void ShowWindow(WindowHandle window, int showCommand);
void DestroyPlatformWindow(WindowHandle window);
// The window that has the keyboard focus, or null.
WindowHandle GetFocus();
// Hiding and confining the cursor: relative mouse mode while the window has the focus.
void ShowCursor(bool show);
void ClipCursor(const Rect* rect);
// The desktop's rectangle: (0, 0, width, height) of the primary display.
Rect GetDesktopRect();
// The SDL_Window behind a handle, for the GL backend only.
void* GetNativeWindow(WindowHandle window);

// A modal box with one OK button. On a headless run the text goes to standard error and the
// call returns at once: nothing may wait for a click that no one can give.
void MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption);
// True when there is no display, SDL runs its offscreen driver, or an automation option is set.
bool IsHeadless();
void SetHeadless(bool headless);
