// The run state every subsystem reads: the game state, the main window, the frame's time and
// number, the last result code and the developer switches. The application owns the writes.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr int32_t kGameStateInit = 0;
constexpr int32_t kGameStateStarting = 4;
constexpr int32_t kGameStatePlaying = 17;
constexpr int32_t kGameStateQuitPending = 19;
constexpr int32_t kGameStatePaused = 21;

extern int32_t g_gameState;

// Per-pass message flags, cleared at the start of every pass of the main loop.
extern bool g_frameHadMessage;
extern bool g_frameHadRawInput;
extern bool g_frameHadKeyDown;

// Developer switches (F6, F7, F8).
extern bool g_showOverlay;
extern int32_t g_overlayPage;
extern bool g_debugView;

extern WindowHandle g_mainWindow;
extern HResult g_lastResult;
extern double g_frameDeltaTime;  // seconds, the last frame's duration
extern uint64_t g_frameNumber;   // passes of the main loop begun so far (1 in the first frame)
