// The renderer's start-up and shutdown steps, as the application calls them, and screenshots.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

HResult EnumerateHardware();
HResult InitDirect3D();
void ShutdownDirect3D();
HResult LoadShaders();
// Makes the font factory (the font library and the system's font configuration, the slowest part
// of loading the fonts) on a thread of its own while the window and the graphics come up;
// InitFonts collects it.
void StartFontFactory();
HResult InitFonts();
void ReleaseFontFactory();  // releases the font factory if it exists, or one still being made
HResult LoadStartingGraphics();

// Writes the back buffer as a PNG file; false (and an error line in the log) when it fails.
bool SaveScreenshot(const std::wstring& path);
