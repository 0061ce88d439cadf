// Settings read once at start from config.ini in the working directory: window geometry, render
// resolution, presentation, debug mode, look settings and the key bindings.
#include "core/config.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <string>

#include "core/log.h"
#include "platform/profile.h"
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
bool g_skinnedModel = false;
float g_mouseSensitivity = 0.5f;
float g_padSensitivity = 0.5f;
bool g_invertMouseX = false, g_invertMouseY = false;
bool g_invertPadX = false, g_invertPadY = false;
int32_t g_keyBindings[kBindingCount] = {};

namespace {

constexpr const char* kConfigPath = "./config.ini";
constexpr size_t kTextValueLength = 31;  // text values are cut to this many characters

// Clamps a 64-bit value into the range of int32_t.
int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A blank of config.ini: a space or a tab.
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

    // A missing or unreadable file reads as an empty one: every key then takes its default.
    const Profile profile = ReadProfileFile(kConfigPath);
    auto find = [&](const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
        return GetProfileString(profile, section, key, fallback);
    };

    auto readInt = [&](const wchar_t* section, const wchar_t* key, int32_t fallback) {
        return ParseConfigInt(find(section, key, L""), fallback);
    };
    auto readSwitch = [&](const wchar_t* section, const wchar_t* key, int32_t fallback) {
        return readInt(section, key, fallback) != 0;
    };
    auto readText = [&](const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
        return find(section, key, fallback).substr(0, kTextValueLength);
    };

    g_fullscreen = readSwitch(L"display", L"Fullscreen", 0);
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
        g_windowWidth = readInt(L"display", L"WindowWidth", desktopWidth);
        g_windowHeight = readInt(L"display", L"WindowHeight", desktopHeight);
        g_windowX = readInt(L"display", L"WindowX", 0);
        g_windowY = readInt(L"display", L"WindowY", 0);
        g_borderless = readSwitch(L"display", L"Borderless", 0);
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

    g_vsync = readSwitch(L"display", L"VSync", 0);
    g_tripleBuffering = readSwitch(L"display", L"TripleBuffering", 0);
    g_resolutionX = readInt(L"display", L"ResolutionX", g_windowWidth);
    g_resolutionY = readInt(L"display", L"ResolutionY", g_windowHeight);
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

    g_debugMode = readSwitch(L"game", L"Debug", 0);
    g_cameraWobble = readSwitch(L"game", L"CameraWobble", 1);
    g_skinnedModel = readSwitch(L"game", L"SkinnedModel", 0);

    g_mouseSensitivity = ParseConfigDecimal(readText(L"controls", L"mSensibility", L".5"));
    g_padSensitivity = ParseConfigDecimal(readText(L"controls", L"xSensibility", L".5"));
    g_invertMouseX = readSwitch(L"controls", L"InvertMouseXAxis", 0);
    g_invertMouseY = readSwitch(L"controls", L"InvertMouseYAxis", 0);
    g_invertPadX = readSwitch(L"controls", L"InvertControllerXAxis", 0);
    g_invertPadY = readSwitch(L"controls", L"InvertControllerYAxis", 0);

    struct KeyDefault {
        Binding binding;
        const wchar_t* key;
        const wchar_t* fallback;
    };
    static const KeyDefault kKeys[] = {
        {kForward, L"kForward", L"0x57"},   {kBackward, L"kBackward", L"0x53"},
        {kLeft, L"kLeft", L"0x41"},         {kRight, L"kRight", L"0x44"},
        {kSprint, L"kSprint", L"0xA0"},     {kJump, L"kJump", L"0x20"},
        {kAction, L"kAction", L"0x45"},     {kDevConsole, L"kDevConsole", L"0xC0"},
        {kSnapshot, L"kSnapshot", L"0x7B"}, {kPause, L"kPause", L"0x50"},
    };
    for (const KeyDefault& entry : kKeys) {
        g_keyBindings[entry.binding] = ParseConfigKeyCode(readText(L"controls", entry.key, entry.fallback));
    }

    LogMessage(L" done!\n", kConsoleSuccess, false);
}
