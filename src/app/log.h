// The one logging call and the program's paths: log.txt beside the executable, the developer
// console, and standard output as the debug console window in debug mode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

extern std::wstring g_moduleDirectory;  // executable's directory, no trailing separator

// Writes text to log.txt (stamped "[%H:%M:%S] " when asked), the developer console in its
// colour (0..5), and the debug console window in debug mode.
HResult LogMessage(std::wstring text, uint8_t colour, bool stamp);
HResult WriteDebugConsole(const std::wstring& text);
// Makes standard output the debug console window: stamps and texts reach it from then on.
HResult CreateDebugConsole();
// Forgets the debug console again (tests).
void ResetDebugConsole();
void InitModulePaths();
// g_moduleDirectory + folder + file; folders are given as L"/Shaders/".
std::wstring MakeModulePath(const std::wstring& folder, const std::wstring& file);
void OpenLogFile();
void CloseLogFile();
