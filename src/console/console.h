// Developer console: the drop-down panel with its coloured log, the one-line editor with a
// blinking cursor and a history, and the command interpreter the editor hands lines to.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "platform/win32.h"

extern bool g_consoleEnabled;  // may be opened (debug mode)
extern bool g_consoleOpen;

struct ConsoleState {
    uint8_t visibleLines = 20;             // log lines the panel shows
    std::deque<std::wstring> outputLines;  // completed lines, oldest first, with colour markers
    std::wstring pendingLine;              // printed since the last line end, not shown yet
    std::deque<std::wstring> history;      // entered lines, oldest first, duplicates kept
    std::wstring inputLine;                // the line being edited
    float openness = 0;                    // slide-in position: 0 hidden, 1 fully shown
    float scroll = 0;                      // index of the first log line shown
    double blinkTimer = 0;                 // cursor blink phase, seconds
    int32_t cursor = 0;                    // insertion position in inputLine
    int32_t historyIndex = 0;              // entry Up and Down move from
    bool cursorVisible = false;            // cursor shown in this blink phase
    bool completionPending = false;        // the last key was a Tab that found several words
};

extern ConsoleState g_console;

// Bounds that keep the console's memory and per-frame work finite however long a run goes.
constexpr size_t kConsoleMaxLines = 1024;       // stored log lines; the oldest go first
constexpr size_t kConsoleMaxHistory = 256;      // entered lines remembered
constexpr size_t kConsoleMaxInput = 4096;       // characters the editor takes in one line
constexpr size_t kConsoleMaxLineLength = 8192;  // a text longer than this without a line end is split

// Appends text in a colour (a ConsoleColour; others are stored without a marker) to the log.
// Line ends complete lines; the rest waits in the pending line. Never draws.
void ConsolePrint(const std::wstring& text, uint8_t colour);
// One coloured piece of a console line: the text after a colour marker, up to the next marker or
// the line's end.
struct ConsolePiece {
    int code;  // the marker's two digits (a ConsoleColour or not); kConsoleText before the first
    std::wstring_view text;  // points into the line
};
// A stored line split at its colour markers, as the panel draws it: the (maybe empty) text before
// the first marker, then one piece per marker. Joining the pieces, each after its marker, gives the
// line back.
std::vector<ConsolePiece> SplitConsoleLine(std::wstring_view line);
// The line editor's key handling while the console is open; message is the whole WM_KEYDOWN.
void ConsoleKeyDown(const Message& message);
// Empties the editor; Up then recalls the newest entry, Down the oldest.
void ClearConsoleInput();
// Empties the log and scrolls to its top; the pending text and the history stay.
void ClearConsoleOutput();
// Slides the panel, blinks the cursor and queues the panel, the prompt, the input line and the
// log; dt is the last frame's duration in seconds. Called first in EndFrame.
void RenderConsole(double dt);

// Splits a line into its words at spaces (U+0020 only; tabs and other blanks belong to a word),
// dropping leading, trailing and repeated spaces, so no word is empty. The interpreter and Tab
// completion both read a line this way.
std::vector<std::wstring> TokenizeConsoleLine(std::wstring_view line);
// Runs one entered line; true only when "spawn" made its objects.
bool ExecuteConsoleCommand(std::wstring line);
// Every word that names a command: the names and their other spellings, in table order.
std::vector<std::wstring> ConsoleCommandWords();

// What Tab makes of the editor's line.
struct ConsoleCompletion {
    std::wstring line;                     // the line with the word before the cursor completed
    int32_t cursor = 0;                    // just after the completed word (and its space)
    std::vector<std::wstring> candidates;  // every word the typed start matches, sorted, no repeats
};
// Completes the start of the word that runs up to the cursor: the first word from the command
// words, the word after "spawn" from the spawnable ids, nothing elsewhere. One candidate completes
// the word and adds a space; several extend it to their common start; none leaves the line alone.
// With the cursor inside a word, the rest of the word stays after the completed start and the
// cursor, without a space (a rest that already spells the completion is stepped over instead). A
// line that would grow past kConsoleMaxInput is left alone too. Pure: no console state is read or
// changed.
ConsoleCompletion CompleteConsoleLine(const std::wstring& line, int32_t cursor,
                                      const std::vector<std::wstring>& commandWords,
                                      const std::vector<std::wstring>& spawnIds);
