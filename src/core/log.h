// The one logging call and the program's paths: log.txt beside the executable, the developer
// console, and standard output as the debug console window in debug mode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// Colour of a logged or printed text; stored inline in console lines as "&#0" plus the digit.
enum ConsoleColour : uint8_t {
    kConsoleText = 0,
    kConsoleSuccess = 1,
    kConsoleError = 2,
    kConsoleWarning = 3,
    kConsoleInfo = 4,
    kConsoleEcho = 5
};

// Receives every logged text with its colour: the developer console registers itself here.
using LogSink = void (*)(const std::wstring& text, uint8_t colour);
void SetLogSink(LogSink sink);
// Hands text to the developer console alone, for the layers below it that answer console
// commands: such replies belong to the console, not to log.txt nor the debug console window.
void PrintToConsole(const std::wstring& text, uint8_t colour);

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
