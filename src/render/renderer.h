// The renderer's start-up and shutdown steps, as the application calls them, and screenshots.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

HResult EnumerateHardware();
HResult InitDirect3D();
void ShutdownDirect3D();
HResult LoadShaders();
HResult InitFonts();
void ReleaseFontFactory();  // releases the font factory if it exists
HResult LoadStartingGraphics();

// Writes the back buffer as a PNG file; false (and an error line in the log) when it fails.
bool SaveScreenshot(const std::wstring& path);
