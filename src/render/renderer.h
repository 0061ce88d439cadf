// The renderer's start-up and shutdown steps and the frame passes, as the application calls them.
#pragma once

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
