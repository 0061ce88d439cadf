// The renderer's start-up and shutdown steps and the frame passes, as the application calls them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

HResult EnumerateHardware();
HResult InitDirect3D();
void ShutdownDirect3D();
HResult LoadShaders();
HResult InitFonts();
void ReleaseFontFactory();  // releases the font factory if it exists
HResult LoadStartingGraphics();

void BeginFrame();
void DrawWorldPass();
void DrawGridPass();
void DrawHudPass();
void EndFrame();

extern double g_pauseBlinkTimer;  // phase of the pulsing "GAME PAUSED", radians in [0, pi]

// Writes the back buffer as a PNG file; false (and an error line in the log) when it fails.
bool SaveScreenshot(const std::wstring& path);
// Saves "<screenshot dir>/frame_<N>.png" when frame N is one the automation asked for.
void SaveRequestedScreenshot(uint64_t frameNumber);
