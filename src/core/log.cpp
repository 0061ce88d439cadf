// The one logging call: log.txt beside the executable, the developer console and, in debug mode,
// standard output as the debug console window. Also the program's module paths.
#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/config.h"
#include "platform/system.h"

std::wstring g_moduleDirectory;

namespace {

std::FILE* g_logFile = nullptr;    // null when closed or when the folder could not be written
bool g_debugConsoleReady = false;  // standard output serves as the debug console window
LogSink g_logSink = nullptr;       // the developer console, once it listens

// The text as the file receives it: one byte per character, '?' for what a byte cannot hold (one
// for a surrogate pair too, which is one character where wide text is UTF-16).
std::string NarrowForLog(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint32_t c = NextCodePoint(text, &i);
        out.push_back(c <= 255 ? static_cast<char>(static_cast<unsigned char>(c)) : '?');
    }
    return out;
}

// Writes to the log file and flushes, so the file is complete up to the last call.
void WriteLogFile(const std::string& bytes) {
    if (g_logFile == nullptr || bytes.empty()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), g_logFile);
    std::fflush(g_logFile);
}

// Formats "[%H:%M:%S] " from the local time now.
std::string TimeStamp() {
    char buffer[1000] = {};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    LocalCalendarTime(now, &local);
    std::strftime(buffer, sizeof(buffer), "[%H:%M:%S] ", &local);
    return buffer;
}

}  // namespace

// Fans one piece of text out to the log file, the developer console and the debug console.
HResult LogMessage(std::wstring text, uint8_t colour, bool stamp) {
    const std::string timeStamp = TimeStamp();
    // Every call shows a stamp in the debug console, stamped or not; without one it goes nowhere.
    if (g_debugConsoleReady) WriteStandardOutput(timeStamp);
    if (stamp) WriteLogFile(timeStamp);
    WriteLogFile(NarrowForLog(text));
    if (g_logSink != nullptr) g_logSink(text, colour);
    return WriteDebugConsole(text);
}

// Every later log call also hands its text to sink; null stops that.
void SetLogSink(LogSink sink) {
    g_logSink = sink;
}

// The console's share of a log call without the others; nothing when no console listens.
void PrintToConsole(const std::wstring& text, uint8_t colour) {
    if (g_logSink != nullptr) g_logSink(text, colour);
}

// Writes to the debug console window only; 0 when nothing was written or the write succeeded.
HResult WriteDebugConsole(const std::wstring& text) {
    if (!g_debugMode || !g_debugConsoleReady) return 0;
    errno = 0;
    if (WriteStandardOutput(WideToUtf8(text))) return 0;
    return errno > 0 ? HResultFromErrno(errno) : errno;
}

// Standard output becomes the debug console window: from now on it receives the stamps and texts.
HResult CreateDebugConsole() {
    if (const int error = OpenDebugConsoleWindow(); error != 0) return HResultFromErrno(error);
    g_debugConsoleReady = true;
    return 0;
}

// Fills g_moduleDirectory with the executable's directory.
void InitModulePaths() {
    g_moduleDirectory = GetExecutableDirectory();
}

// Builds a path beside the executable; folders come as L"/Shaders/".
std::wstring MakeModulePath(const std::wstring& folder, const std::wstring& file) {
    return g_moduleDirectory + folder + file;
}

// Opens log.txt beside the executable, truncating an older one. A folder that cannot be written
// leaves the file closed: the program runs on, logging to the consoles only. Text mode gives the
// lines the system's own ends (CRLF on Windows).
void OpenLogFile() {
    CloseLogFile();
    const std::string path = WideToUtf8(MakeModulePath(L"/", L"log.txt"));
    g_logFile = OpenFile(path, "w");
}

// Closes log.txt; later lines reach only the consoles.
void CloseLogFile() {
    if (g_logFile == nullptr) return;
    std::fclose(g_logFile);
    g_logFile = nullptr;
}

// Forgets the debug console (tests start each case from a plain state).
void ResetDebugConsole() {
    g_debugConsoleReady = false;
}
