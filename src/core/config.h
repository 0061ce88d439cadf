// Settings read once from config.ini in the working directory.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The ten configurable key bindings, in the order they are read.
enum Binding : int32_t {
    kForward,
    kBackward,
    kLeft,
    kRight,
    kSprint,
    kJump,
    kAction,
    kDevConsole,
    kSnapshot,
    kPause,
    kBindingCount
};

extern bool g_fullscreen;
extern int32_t g_windowWidth, g_windowHeight;
extern int32_t g_windowX, g_windowY;
extern bool g_borderless;
extern Rect g_windowRect;
extern float g_aspectRatio;
extern bool g_vsync;
extern bool g_tripleBuffering;
extern int32_t g_resolutionX, g_resolutionY;
extern float g_screenLeft, g_screenRight, g_screenBottom, g_screenTop;
extern bool g_debugMode;
extern bool g_cameraWobble;
extern bool g_skinnedModel;  // the player's model drawn skinned by its bones, not rigid
extern float g_mouseSensitivity;
extern float g_padSensitivity;
extern bool g_invertMouseX, g_invertMouseY;
extern bool g_invertPadX, g_invertPadY;
extern int32_t g_keyBindings[kBindingCount];  // Windows virtual-key codes as configured

// Reads config.ini from the working directory into the settings, logging the corrections made.
void LoadConfig();
