// Settings read once at start from config.ini in the working directory: window geometry, render
// resolution, presentation, debug mode, look settings and the key bindings.
#include "core/config.h"

#include <ini.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <map>
#include <string>

#include "core/log.h"
#include "platform/system.h"

bool g_fullscreen = false;
int32_t g_windowWidth = 0, g_windowHeight = 0;
int32_t g_windowX = 0, g_windowY = 0;
bool g_borderless = false;
Rect g_windowRect;
float g_aspectRatio = 1.0f;
bool g_vsync = false;
bool g_tripleBuffering = false;
int32_t g_resolutionX = 0, g_resolutionY = 0;
float g_screenLeft = 0, g_screenRight = 0, g_screenBottom = 0, g_screenTop = 0;
bool g_debugMode = false;
bool g_cameraWobble = true;
float g_mouseSensitivity = 0.5f;
float g_padSensitivity = 0.5f;
bool g_invertMouseX = false, g_invertMouseY = false;
bool g_invertPadX = false, g_invertPadY = false;
int32_t g_keyBindings[kBindingCount] = {};

namespace {

constexpr const char* kConfigPath = "./config.ini";
constexpr size_t kTextValueLength = 31;  // text values are cut to this many characters

// The file's values by lower-case "section/key"; the first of two equal keys wins.
using ConfigValues = std::map<std::string, std::string>;

std::string Lower(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int StoreValue(void* user, const char* section, const char* name, const char* value) {
    auto* values = static_cast<ConfigValues*>(user);
    values->emplace(Lower(section) + "/" + Lower(name), value != nullptr ? value : "");
    return 1;
}

const std::string* FindValue(const ConfigValues& values, const char* section, const char* key) {
    auto it = values.find(Lower(section) + "/" + Lower(key));
    return it == values.end() ? nullptr : &it->second;
}

int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// An integer value: leading blanks, an optional sign and digits; no number gives the default.
// Values beyond 32 bits saturate.
int32_t ParseConfigInt(const std::wstring& text, int32_t fallback) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size() || text[i] < L'0' || text[i] > L'9') return fallback;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (value <= (int64_t{1} << 32)) value = value * 10 + (text[i] - L'0');
    }
    return Saturate(negative ? -value : value);
}

// A decimal value cut to 31 characters and read like wcstod: leading blanks, a sign, digits with a
// point and exponent, stopping at the first other character; no number gives 0. Read the same
// whatever the process locale says a decimal point is.
float ParseConfigDecimal(const std::wstring& text) {
    const std::string cut = WideToUtf8(text.substr(0, kTextValueLength));
    size_t i = 0;
    while (i < cut.size() && (cut[i] == ' ' || cut[i] == '\t')) ++i;
    if (i < cut.size() && cut[i] == '+' && (i + 1 == cut.size() || cut[i + 1] != '-')) ++i;
    double value = 0.0;
    const auto result = std::from_chars(cut.data() + i, cut.data() + cut.size(), value);
    if (result.ec == std::errc::invalid_argument) return 0.0f;
    return static_cast<float>(value);
}

// A key code cut to 31 characters, decimal or "0x" hexadecimal; not a number gives 0.
int32_t ParseConfigKeyCode(const std::wstring& text) {
    const std::wstring cut = text.substr(0, kTextValueLength);
    size_t i = 0;
    while (i < cut.size() && IsBlank(cut[i])) ++i;
    if (cut.size() - i > 2 && cut[i] == L'0' && (cut[i + 1] == L'x' || cut[i + 1] == L'X') &&
        std::iswxdigit(cut[i + 2])) {
        int64_t value = 0;
        for (i += 2; i < cut.size() && std::iswxdigit(cut[i]); ++i) {
            const wchar_t c = cut[i];
            const int digit = c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
            if (value <= (int64_t{1} << 32)) value = value * 16 + digit;
        }
        return Saturate(value);
    }
    return ParseConfigInt(cut, 0);
}

}  // namespace

// Reads config.ini from the working directory into the settings, logging the corrections made.
void LoadConfig() {
    LogMessage(L"Loading config files...", kConsoleText, true);

    // A missing or unreadable file leaves the map empty: every key then takes its default.
    ConfigValues values;
    ini_parse(kConfigPath, StoreValue, &values);

    auto readInt = [&](const char* section, const char* key, int32_t fallback) {
        const std::string* value = FindValue(values, section, key);
        return value != nullptr ? ParseConfigInt(Utf8ToWide(*value), fallback) : fallback;
    };
    auto readSwitch = [&](const char* section, const char* key, int32_t fallback) {
        return readInt(section, key, fallback) != 0;
    };
    auto readText = [&](const char* section, const char* key, const wchar_t* fallback) {
        const std::string* value = FindValue(values, section, key);
        return (value != nullptr ? Utf8ToWide(*value) : std::wstring(fallback)).substr(0, kTextValueLength);
    };

    g_fullscreen = readSwitch("display", "Fullscreen", 0);
    const Rect desktop = GetDesktopRect();
    const int32_t desktopWidth = std::abs(desktop.right - desktop.left);
    const int32_t desktopHeight = std::abs(desktop.top - desktop.bottom);
    if (g_fullscreen) {
        g_windowWidth = desktop.right;
        g_windowHeight = desktop.bottom;
        g_windowX = 0;
        g_windowY = 0;
        g_borderless = false;
    } else {
        g_windowWidth = readInt("display", "WindowWidth", desktopWidth);
        g_windowHeight = readInt("display", "WindowHeight", desktopHeight);
        g_windowX = readInt("display", "WindowX", 0);
        g_windowY = readInt("display", "WindowY", 0);
        g_borderless = readSwitch("display", "Borderless", 0);
    }
    if (g_windowWidth == 0) {
        g_windowWidth = desktopWidth;
        LogMessage(L"window width cannot be 0! defaulting to desktop resolution... ", kConsoleWarning, false);
    }
    if (g_windowHeight == 0) {
        g_windowHeight = desktopHeight;
        LogMessage(L"window height cannot be 0! defaulting to desktop resolution... ", kConsoleWarning,
                   false);
    }
    g_windowRect = Rect{g_windowX, g_windowY, Saturate(int64_t{g_windowX} + g_windowWidth),
                        Saturate(int64_t{g_windowY} + g_windowHeight)};
    g_aspectRatio = static_cast<float>(g_windowWidth) / static_cast<float>(g_windowHeight);

    g_vsync = readSwitch("display", "VSync", 0);
    g_tripleBuffering = readSwitch("display", "TripleBuffering", 0);
    g_resolutionX = readInt("display", "ResolutionX", g_windowWidth);
    g_resolutionY = readInt("display", "ResolutionY", g_windowHeight);
    if (g_resolutionX == 0) {
        g_resolutionX = g_windowWidth;
        LogMessage(L"device width cannot be 0! defaulting to window size... ", kConsoleWarning, false);
    }
    if (g_resolutionY == 0) {
        g_resolutionY = g_windowHeight;
        LogMessage(L"device height cannot be 0! defaulting to window size... ", kConsoleWarning, false);
    }
    g_screenLeft = static_cast<float>(-static_cast<double>(g_resolutionX) * 0.5);
    g_screenRight = static_cast<float>(static_cast<double>(g_resolutionX) * 0.5);
    g_screenBottom = static_cast<float>(-static_cast<double>(g_resolutionY) * 0.5);
    g_screenTop = static_cast<float>(static_cast<double>(g_resolutionY) * 0.5);

    g_debugMode = readSwitch("game", "Debug", 0);
    g_cameraWobble = readSwitch("game", "CameraWobble", 1);

    g_mouseSensitivity = ParseConfigDecimal(readText("controls", "mSensibility", L".5"));
    g_padSensitivity = ParseConfigDecimal(readText("controls", "xSensibility", L".5"));
    g_invertMouseX = readSwitch("controls", "InvertMouseXAxis", 0);
    g_invertMouseY = readSwitch("controls", "InvertMouseYAxis", 0);
    g_invertPadX = readSwitch("controls", "InvertControllerXAxis", 0);
    g_invertPadY = readSwitch("controls", "InvertControllerYAxis", 0);

    struct KeyDefault {
        Binding binding;
        const char* key;
        const wchar_t* fallback;
    };
    static const KeyDefault kKeys[] = {
        {kForward, "kForward", L"0x57"},   {kBackward, "kBackward", L"0x53"},
        {kLeft, "kLeft", L"0x41"},         {kRight, "kRight", L"0x44"},
        {kSprint, "kSprint", L"0xA0"},     {kJump, "kJump", L"0x20"},
        {kAction, "kAction", L"0x45"},     {kDevConsole, "kDevConsole", L"0xC0"},
        {kSnapshot, "kSnapshot", L"0x7B"}, {kPause, "kPause", L"0x50"},
    };
    for (const KeyDefault& entry : kKeys) {
        g_keyBindings[entry.binding] = ParseConfigKeyCode(readText("controls", entry.key, entry.fallback));
    }

    LogMessage(L" done!\n", kConsoleSuccess, false);
}
