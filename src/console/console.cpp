// Developer console: the log of coloured lines every log call leaves, the line editor with its
// history, and the drop-down panel drawn over the game. Lines carry their colours inline as
// markers "&#" + two digits; commands live in commands.cpp.
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/config.h"
#include "input/input.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/draw_routines.h"
#include "render/text.h"
#include "world/entity.h"

bool g_consoleEnabled = false;
bool g_consoleOpen = false;
ConsoleState g_console;

namespace {

constexpr uint64_t kKeyBackspace = 0x08;
constexpr uint64_t kKeyTab = 0x09;
constexpr uint64_t kKeyEnter = 0x0D;
constexpr uint64_t kKeyLeft = 0x25;
constexpr uint64_t kKeyUp = 0x26;
constexpr uint64_t kKeyRight = 0x27;
constexpr uint64_t kKeyDown = 0x28;
constexpr uint64_t kKeyDelete = 0x2E;

constexpr float kTextSize = 12;
constexpr uint32_t kPromptColour = 0xBBFFFFFF;
constexpr uint32_t kInputColour = 0xFFFFFFFF;
constexpr Float4 kPanelColour{0, 0, 0, 0.75f};
constexpr Float4 kPanelEdgeColour{0.3f, 0.1f, 0.1f, 1.0f};
constexpr Float4 kNoTint{1, 1, 1, 1};
// NOTE: no glyph of a text font at size 12 is narrower than this (a quarter of the em), so a log
// piece never needs more characters than (room / this) to reach the panel's right edge.
constexpr float kNarrowestAdvance = 3;
constexpr size_t kMaxMeasuredPieces = 256;

// Moves the first kConsoleMaxLineLength characters of the pending text into the log while it is
// longer than that, so no single line grows without end.
void SplitLongPendingLine() {
    ConsoleState& con = g_console;
    size_t cut = 0;
    while (con.pendingLine.size() - cut > kConsoleMaxLineLength) {
        con.outputLines.push_back(con.pendingLine.substr(cut, kConsoleMaxLineLength));
        cut += kConsoleMaxLineLength;
    }
    con.pendingLine.erase(0, cut);
}

// The packed text colour (0xAABBGGRR) of a marker's code; codes without a colour draw white.
uint32_t ConsoleTextColour(int code) {
    switch (code) {
        case kConsoleSuccess:
            return 0xFF88FF88;
        case kConsoleError:
            return 0xFF3333BB;
        case kConsoleWarning:
            return 0xFF7777AA;
        case kConsoleInfo:
            return 0xFFFFCECE;
        case kConsoleEcho:
            return 0xFF9A9A9A;
        default:
            return 0xFFFFFFFF;
    }
}

// Width of a log piece in the console font, remembered: the log changes rarely, the frames often.
float PieceAdvance(const std::wstring& piece) {
    static std::unordered_map<std::wstring, float> measured;
    const auto found = measured.find(piece);
    if (found != measured.end()) return found->second;
    const TextRect layout{0, 0, static_cast<float>(g_resolutionX), static_cast<float>(g_resolutionY)};
    const TextRect box = MeasureText(g_consolasText, piece, kTextSize, layout, 0);
    if (!g_consolasText.ready) return box.right;
    if (measured.size() >= kMaxMeasuredPieces) measured.clear();
    measured.emplace(piece, box.right);
    return box.right;
}

// Queues one piece of a log line at x, cut to what reaches the right edge; the x of the next.
float DrawLogPiece(std::wstring_view text, float x, float y, uint32_t colour, float right) {
    if (text.empty() || x >= right) return x;
    const auto room = static_cast<size_t>((right - x) / kNarrowestAdvance) + 1;
    std::wstring piece(text.substr(0, room));
    float width = PieceAdvance(piece);
    if (width > right - x) {
        // Cut once more by the measured width, so what is laid out barely passes the edge.
        const float share = (right - x) / width;
        piece.resize(static_cast<size_t>(static_cast<float>(piece.size()) * share) + 1);
        width = PieceAdvance(piece);
    }
    QueueText(g_consolasText, piece, kTextSize, x, y, colour, 0);
    return x + width;
}

// One log line from x = 20: each piece in the colour of its marker, each further piece where the
// one before it ends, until the right edge.
void DrawLogLine(const std::wstring& line, float y, float right) {
    float x = 20;
    for (const ConsolePiece& piece : SplitConsoleLine(line)) {
        if (x >= right) break;
        x = DrawLogPiece(piece.text, x, y, ConsoleTextColour(piece.code), right);
    }
}

// The panel's two rectangles for this openness: the log area and the input box below it.
void DrawConsolePanel(float openness) {
    const auto width = static_cast<float>(g_resolutionX);
    const auto height = static_cast<float>(g_resolutionY);
    const float logHeight = 20.0f * static_cast<float>(g_console.visibleLines);
    if (g_context == nullptr) return;  // no device yet: nothing to draw with
    GpuSetDepthState(g_context, &g_depthDisabledState);
    if (!BindShaderSet(g_plainSet512)) return;

    const float left = -width / 2 + 10;
    const float logLower = -height / 2 + logHeight * openness;
    DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, width - 20, logHeight, left, logLower,
               kPanelColour, kNoTint);
    DrawRectOutline2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, width - 20, logHeight, left,
                      logLower, 2, kPanelEdgeColour, kNoTint);

    const float inputLower = -height / 2 + (logHeight + 21) * openness;
    DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, width - 20, 25, left, inputLower,
               kPanelColour, kNoTint);
    DrawRectOutline2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, width - 20, 25, left, inputLower,
                      2, kPanelEdgeColour, kNoTint);
}

// The prompt, the input line one character at a time, the cursor and the newest log lines.
void DrawConsoleText() {
    const ConsoleState& con = g_console;
    const auto width = static_cast<float>(g_resolutionX);
    const float promptY = 20.0f * static_cast<float>(con.visibleLines) * con.openness;
    QueueText(g_consolasText, L">", kTextSize, 20, promptY, kPromptColour, 0);

    // A line longer than the box scrolls sideways so that the cursor stays in sight.
    const auto fits = static_cast<int32_t>(std::max(1.0f, (width - 10 - 28) / 7));
    const int32_t first = con.cursor >= fits ? con.cursor - fits + 1 : 0;
    const auto length = static_cast<int32_t>(con.inputLine.size());
    for (int32_t i = first; i < length && i < first + fits; ++i) {
        QueueText(g_consolasText, std::wstring(1, con.inputLine[static_cast<size_t>(i)]), kTextSize,
                  28.0f + 7.0f * static_cast<float>(i - first), promptY, kInputColour, 0);
    }
    if (con.cursorVisible) {
        QueueText(g_consolasText, L"|", 10, 27.0f + 7.0f * static_cast<float>(con.cursor - first),
                  promptY + 1, kPromptColour, kTextAliased);
    }

    const size_t n = con.outputLines.size();
    const size_t shown = std::min<size_t>(con.visibleLines, n);
    const auto top = static_cast<size_t>(con.scroll);
    for (size_t i = 0; i < shown && top + i < n; ++i) {
        const size_t e = top + i;
        const float y = promptY - 20.0f * static_cast<float>(n - e + 1) + 15;
        DrawLogLine(con.outputLines[e], y, width - 10);
    }
}

// Takes the character the platform queued right behind a key-down, if it is one the line
// accepts: printable ASCII, or anything above 255 that is a real character (or half of one).
// NOTE: the character message is only looked at, never taken: it stays in the queue for the
// main loop, and whatever else follows the key-down (another key's raw record, a quit) is
// neither lost nor handled out of turn.
void TypeCharacter(const Message& keyDown) {
    TranslateMessage(keyDown);
    Message next;
    if (!PeekMessage(&next, PM_NOREMOVE) || next.message != WM_CHAR) return;
    const uint64_t code = next.wParam;
    const bool printable = code >= 0x20 && code <= 0x7E;
    // Where wide text is UTF-16 (Windows), a character beyond U+FFFF comes as the two halves of its
    // surrogate pair, a message each; elsewhere a lone half is no character.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool wide = code > 0xFF && code <= 0x10FFFF && (!surrogate || sizeof(wchar_t) == 2);
    if (!printable && !wide) return;

    ConsoleState& con = g_console;
    if (con.inputLine.size() >= kConsoleMaxInput) return;
    con.inputLine.insert(static_cast<size_t>(con.cursor), 1, static_cast<wchar_t>(code));
    con.cursor += 1;
}

// Enter: a line with more than spaces is stored, echoed, run, and the editor emptied.
void EnterLine() {
    ConsoleState& con = g_console;
    if (con.inputLine.find_first_not_of(L' ') == std::wstring::npos) return;
    con.history.push_back(con.inputLine);
    while (con.history.size() > kConsoleMaxHistory) con.history.pop_front();
    ConsolePrint(L">> " + con.inputLine + L"\n", kConsoleEcho);  // the console's own, never logged
    ExecuteConsoleCommand(con.inputLine);
    ClearConsoleInput();
}

// Up (step -1) and Down (step +1) through the history; each end wraps to the other.
void RecallHistory(int step) {
    ConsoleState& con = g_console;
    if (con.history.empty()) return;
    const auto last = static_cast<int32_t>(con.history.size()) - 1;
    if (step < 0) {
        con.historyIndex = con.historyIndex < 1 ? last : std::min(con.historyIndex - 1, last);
    } else {
        con.historyIndex = con.historyIndex >= last ? 0 : std::max(con.historyIndex + 1, 0);
    }
    con.inputLine = con.history[static_cast<size_t>(con.historyIndex)];
    con.cursor = static_cast<int32_t>(con.inputLine.size());
}

// Tab: the word before the cursor completed from the command words or, after "spawn", the
// spawnable ids. A Tab right after one that found several candidates lists them on one line.
void CompleteInput(bool afterTab) {
    ConsoleState& con = g_console;
    std::vector<std::wstring> ids;
    ids.reserve(g_spawnables.size());
    for (const Spawnable& spawnable : g_spawnables) ids.push_back(spawnable.id);
    ConsoleCompletion completion = CompleteConsoleLine(con.inputLine, con.cursor, ConsoleCommandWords(), ids);
    con.inputLine = std::move(completion.line);
    con.cursor = completion.cursor;
    con.completionPending = completion.candidates.size() > 1;
    if (!afterTab || !con.completionPending) return;
    std::wstring listed;
    for (const std::wstring& candidate : completion.candidates) {
        if (!listed.empty()) listed += L"  ";
        listed += candidate;
    }
    ConsolePrint(listed + L"\n", kConsoleInfo);
}

}  // namespace

// A colour marker is "&#" and two decimal digits; anything else, a broken marker included, is text.
std::vector<ConsolePiece> SplitConsoleLine(std::wstring_view line) {
    auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    std::vector<ConsolePiece> pieces;
    ConsolePiece piece{kConsoleText, {}};
    size_t start = 0;
    for (size_t i = 0; i + 4 <= line.size(); ++i) {
        if (line[i] != L'&' || line[i + 1] != L'#' || !isDigit(line[i + 2]) || !isDigit(line[i + 3]))
            continue;
        piece.text = line.substr(start, i - start);
        pieces.push_back(piece);
        piece = ConsolePiece{(line[i + 2] - L'0') * 10 + (line[i + 3] - L'0'), {}};
        start = i + 4;
        i += 3;
    }
    piece.text = line.substr(start);
    pieces.push_back(piece);
    return pieces;
}

// Splits text at its line ends into completed lines, each piece led by its colour marker, and
// keeps the view on the newest lines.
void ConsolePrint(const std::wstring& text, uint8_t colour) {
    const std::wstring prefix = colour <= kConsoleEcho ? L"&#0" + std::wstring(1, L'0' + colour) : L"";
    ConsoleState& con = g_console;
    size_t start = 0;
    for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        con.pendingLine += prefix;
        con.pendingLine.append(text, start, end - start);
        SplitLongPendingLine();
        con.outputLines.push_back(std::move(con.pendingLine));
        con.pendingLine.clear();
        start = end + 1;
    }
    con.pendingLine += prefix;
    con.pendingLine.append(text, start, std::wstring::npos);
    SplitLongPendingLine();

    while (con.outputLines.size() > kConsoleMaxLines) con.outputLines.pop_front();
    // The first line shown is the one that puts the newest line at the bottom of the panel,
    // however many lines this call completed.
    const size_t n = con.outputLines.size();
    con.scroll = n > con.visibleLines ? static_cast<float>(n - con.visibleLines) : 0.0f;
}

// Empties the log; the pending text and the history stay.
void ClearConsoleOutput() {
    g_console.outputLines.clear();
    g_console.scroll = 0;
}

// Empties the editor and puts the history position past the newest entry.
void ClearConsoleInput() {
    ConsoleState& con = g_console;
    con.inputLine.clear();
    con.cursor = 0;
    con.blinkTimer = 0;
    con.cursorVisible = false;
    con.historyIndex = static_cast<int32_t>(con.history.size());
    con.completionPending = false;
}

// The line editor: editing keys, history, Enter, Tab completion, and any other key as a possible
// character. The console key itself is never typed.
void ConsoleKeyDown(const Message& message) {
    ConsoleState& con = g_console;
    const auto length = static_cast<int32_t>(con.inputLine.size());
    con.cursor = std::clamp(con.cursor, 0, length);
    // Only a Tab that follows a Tab lists the candidates; any other key in between forgets it.
    const bool afterTab = con.completionPending;
    con.completionPending = false;
    switch (message.wParam) {
        case kKeyBackspace:
            if (con.cursor >= 1) {
                con.inputLine.erase(static_cast<size_t>(con.cursor - 1), 1);
                con.cursor -= 1;
            }
            return;
        case kKeyDelete:
            if (con.cursor < length) con.inputLine.erase(static_cast<size_t>(con.cursor), 1);
            return;
        case kKeyLeft:
            if (con.cursor > 0) con.cursor -= 1;
            return;
        case kKeyRight:
            if (con.cursor < length) con.cursor += 1;
            return;
        case kKeyUp:
            RecallHistory(-1);
            return;
        case kKeyDown:
            RecallHistory(+1);
            return;
        case kKeyEnter:
            EnterLine();
            return;
        default:
            break;
    }
    const uint16_t consoleKey = KeyEntry(kDevConsole).code;
    if (consoleKey != 0 && message.wParam == consoleKey) return;
    // NOTE: Tab is never typed. Its character message (if the platform makes one) stays in the
    // queue for the main loop, which only dispatches it.
    if (message.wParam == kKeyTab) {
        CompleteInput(afterTab);
        return;
    }
    TypeCharacter(message);
}

// Draws the panel at last frame's openness, then slides and blinks: in while open, out while
// closed (the editor forgets its line every closed frame).
void RenderConsole(double dt) {
    ConsoleState& con = g_console;
    // A frame time that is not a sane number must not stop the slide for good.
    const double step = std::isfinite(dt) ? std::clamp(dt, 0.0, 1.0) : 0.0;
    if (con.openness > 0) DrawConsolePanel(con.openness);

    if (!g_consoleOpen) {
        if (con.openness > 0) con.openness = std::max(0.0f, con.openness - static_cast<float>(step * 10));
        ClearConsoleInput();
        return;
    }
    if (con.openness < 1) con.openness = std::min(1.0f, con.openness + static_cast<float>(step * 10));
    con.blinkTimer += step * 1.5;
    if (con.blinkTimer > 1) {
        con.blinkTimer = 0;
        con.cursorVisible = !con.cursorVisible;
    }
    con.cursor = std::clamp(con.cursor, 0, static_cast<int32_t>(con.inputLine.size()));
    DrawConsoleText();
}
