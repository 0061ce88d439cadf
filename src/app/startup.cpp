// Start-up and shutdown: logging and configuration first, the main window, then every
// subsystem's start-up step in a fixed order; shutdown releases graphics and files, log last.
#include <string>

#include "app/application.h"
#include "app/camera.h"
#include "app/player.h"
#include "console/console.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/frame_timer.h"
#include "core/log.h"
#include "input/input.h"
#include "model/fbx_import.h"
#include "model/model.h"
#include "render/renderer.h"
#include "world/entity.h"
#include "world/physics.h"

namespace {

// One start-up step and the text its failure ends the program with.
struct StartupStep {
    HResult (*run)();
    const wchar_t* failureText;
};

const StartupStep kStartupSteps[] = {
    {EnumerateHardware, L"Hardware enumeration failed! Program will now terminate."},
    {InitDirect3D, L"DirectX11 initialization failed! Program will now terminate."},
    {InitInput, L"HID objects registration failed! Program will now terminate."},
    {LoadShaders, L"Shaders initialization failed! Program will now terminate."},
    {InitFonts, L"Fonts initialization failed! Program will now terminate."},
    {LoadStartingGraphics, L"Graphics initialization failed! Program will now terminate."},
    {InitPhysics, L"Physics initialization failed! Program will now terminate."},
    {InitFbx, L"Could not load starting files! Program will now terminate."},
};

// Ends start-up after a failed step: the code in the log, then the step's own "Error" box.
bool FailStartup(HResult code, const wchar_t* text) {
    LogFailureCode(code);
    MessageBox(g_mainWindow, text, L"Error");
    ReleaseFontFactory();  // its thread may still be making it: joined, and what it made released
    return false;
}

}  // namespace

// Brings the program from process start to the first frame; false after a failure was reported.
bool InitApplication(int showCommand) {
    // Every logged line reaches the developer console from the first one on.
    SetLogSink(ConsolePrint);
    InitModulePaths();
    // The player's model is read by a process of its own: started first, it reads while the window,
    // the graphics and the shaders come up, and the model's load collects it.
    StartModelRead(kPlayerModelFile);
    StartFontFactory();  // the same for the font library and the system's font configuration
    ResetCpuHistory();
    OpenLogFile();
    LoadConfig();

    if (g_debugMode) {
        g_lastResult = CreateDebugConsole();
        if (g_lastResult < 0) {
            return FailStartup(g_lastResult, L"Debug monitor creation failed! Program will now terminate.");
        }
    }
    LogMessage(L"---> START OF DEBUG CONSOLE <---\n", kConsoleText, true);
    if (g_debugMode) {
        g_consoleEnabled = true;
        g_showOverlay = true;
        g_overlayPage = 0;
        g_debugView = false;
    }

    g_gameState = kGameStateInit;
    CreateMainWindow();
    if (g_mainWindow != nullptr) ShowWindow(g_mainWindow, showCommand);

    for (const StartupStep& step : kStartupSteps) {
        g_lastResult = step.run();
        if (g_lastResult < 0) return FailStartup(g_lastResult, step.failureText);
    }

    ShowCursor(false);
    ClipCursor(&g_windowRect);
    g_gameState = kGameStateStarting;
    LogMessage(L"Entering main loop...\n", kConsoleText, true);
    g_camera.lookEnabled = true;
    g_gameState = kGameStatePlaying;
    // The first frame's time is measured from here.
    MarkFrameTime(0);
    return true;
}

// Creates the main window "Brenlow" at the configured outer position and size. A window that
// could not be made leaves g_mainWindow null; the graphics steps then fail on it.
void CreateMainWindow() {
    LogMessage(L"Creating main window handle...", kConsoleText, true);
    WindowDesc desc;
    desc.title = L"Brenlow";
    desc.x = g_windowX;
    desc.y = g_windowY;
    desc.width = g_windowWidth;
    desc.height = g_windowHeight;
    desc.borderless = g_borderless;
    desc.fullscreen = g_fullscreen;
    desc.procedure = MainWindowProc;
    g_mainWindow = PlatformInit() ? CreatePlatformWindow(desc) : nullptr;
    LogMessage(L" done!\n", kConsoleSuccess, false);
}

// Releases graphics and files after the main loop and closes the log last.
void ShutdownApplication() {
    WriteDebugConsole(L"\n");
    LogMessage(L"Main loop terminated!\n", kConsoleText, true);
    ShutdownDirect3D();
    LogMessage(L"Releasing files...", kConsoleText, true);
    ReleaseFontFactory();
    ReleaseFbx();
    LogMessage(L" done!\n", kConsoleSuccess, false);
    LogMessage(L"----> END OF DEBUG CONSOLE <----\n", kConsoleText, true);
    CloseLogFile();
}
