// Developer console output: the coloured lines every log call and reply leaves, kept in a bounded
// ring. The editor and the panel drawing build on this.
#include "console/console.h"

bool g_consoleEnabled = false;
bool g_consoleOpen = false;

namespace {

// The oldest lines go once this many are stored, so a long run never grows without end.
constexpr size_t kConsoleMaxLines = 1024;
constexpr size_t kConsoleVisibleLines = 20;

struct ConsoleOutput {
    std::deque<std::wstring> outputLines;  // completed lines, oldest first, with colour markers
    std::wstring pendingLine;              // printed since the last line end
    float scroll = 0;                      // index of the first line shown
};

ConsoleOutput g_consoleOutput;

}  // namespace

// Splits text at its line ends into completed lines, each piece led by its colour marker.
void ConsolePrint(const std::wstring& text, uint8_t colour) {
    const std::wstring prefix = colour <= kConsoleEcho ? L"&#0" + std::wstring(1, L'0' + colour) : L"";
    ConsoleOutput& out = g_consoleOutput;
    size_t start = 0;
    for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        out.pendingLine += prefix;
        out.pendingLine.append(text, start, end - start);
        out.outputLines.push_back(std::move(out.pendingLine));
        out.pendingLine.clear();
        start = end + 1;
    }
    out.pendingLine += prefix;
    out.pendingLine.append(text, start, std::wstring::npos);

    if (out.outputLines.size() > kConsoleVisibleLines) out.scroll += 1;
    while (out.outputLines.size() > kConsoleMaxLines) {
        out.outputLines.pop_front();
        // Dropped lines shift the view with them, so it keeps showing the same text.
        if (out.scroll >= 1) out.scroll -= 1;
    }
}

// The completed output lines, oldest first.
const std::deque<std::wstring>& ConsoleLines() {
    return g_consoleOutput.outputLines;
}

// Text printed since the last line end, not yet a line of its own.
const std::wstring& ConsolePendingLine() {
    return g_consoleOutput.pendingLine;
}

// Empties the output; the pending text stays.
void ClearConsoleOutput() {
    g_consoleOutput.outputLines.clear();
    g_consoleOutput.scroll = 0;
}

// Key handling of the line editor: nothing to edit yet.
void ConsoleKeyDown(const Message&) {}

// The panel is not drawn yet.
void RenderConsole(double) {}
