// Developer console: its switches, colours and stored lines. Drawing and editing come later.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/log.h"
#include "platform/win32.h"

extern bool g_consoleEnabled;  // may be opened (debug mode)
extern bool g_consoleOpen;

// Appends text in a colour to the console's output.
void ConsolePrint(const std::wstring& text, uint8_t colour);
// The stored output: each piece prefixed with its colour marker "&#0" + digit.
const std::deque<std::wstring>& ConsoleLines();
// Text printed since the last line end.
const std::wstring& ConsolePendingLine();
// Empties the stored lines; the pending text stays.
void ClearConsoleOutput();
void ConsoleKeyDown(const Message& message);
void RenderConsole(double dt);
