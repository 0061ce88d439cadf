// Storage of the shared run state.
#include "core/run_state.h"

// Constant initialisers put these values in place before any file's dynamic initialisation can
// read them.
int32_t g_gameState = kGameStateInit;
bool g_frameHadMessage = false;
bool g_frameHadRawInput = false;
bool g_frameHadKeyDown = false;
bool g_showOverlay = false;
int32_t g_overlayPage = 0;
bool g_debugView = false;
WindowHandle g_mainWindow = nullptr;
HResult g_lastResult = 0;
double g_frameDeltaTime = 0.0;
// 0 until the main loop begins its first pass.
uint64_t g_frameNumber = 0;
