// The program's spine: the entry with its automation options, the main loop and its message
// drain, the per-frame update, the game-state machine and the developer keys of the window.
#include "app/application.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/captures.h"
#include "app/options.h"
#include "app/passes.h"
#include "app/player.h"
#include "app/replay.h"
#include "app/run_report.h"
#include "console/console.h"
#include "core/config.h"
#include "core/frame_timer.h"
#include "core/trace.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gl_device.h"
#include "platform/system.h"
#include "render/renderer.h"
#include "world/entity.h"
#include "world/physics.h"
#include "world/scene.h"

namespace {

constexpr uint64_t kKeyF = 0x46, kKeyR = 0x52, kKeyF6 = 0x75, kKeyF7 = 0x76, kKeyF8 = 0x77;
constexpr Float3 kCameraPivotOffset{0.0f, 0.26f, 0.0f};

bool IsPressed(const InputButton& entry) {
    return entry.state == kButtonPressed;
}

// Switches the clock to a virtual one for --fixed-dt and makes every frame's dt exactly that. The
// clock is set to a whole second first, so every reading is the same from one run to the next.
void StartFixedClock() {
    UseVirtualClock(true);
    const double start = std::ceil((ClockMs() + 1.0) / 1000.0) * 1000.0;
    for (int i = 0; i < 3 && ClockMs() != start; ++i) AdvanceVirtualClock(start - ClockMs());
    SetFixedFrameTime(g_automation.fixedDt);
}

// Reads the options and files the run needs; -1 to go on, else the exit code to end with at once.
int PrepareAutomation(int argc, char** argv) {
    std::string error;
    const OptionsResult result = ParseAutomationOptions(argc, argv, &g_automation, &error);
    if (result == OptionsResult::kHelp) {
        std::fputs(AutomationUsage().c_str(), stdout);
        return 0;
    }
    if (result == OptionsResult::kError) {
        std::fprintf(stderr, "brenlow: %s\n%s", error.c_str(), AutomationUsage().c_str());
        return 2;
    }
    if (!g_automation.replayPath.empty() && !LoadReplayFile(g_automation.replayPath, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    if (g_automation.replayLoop != 0 && !SetReplayLoop(g_automation.replayLoop, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    if (!g_automation.recordPath.empty() && !OpenRecordFile(g_automation.recordPath, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    // Pads are polled, not queued: their reads go through the record, or come from the replay.
    if (!g_automation.recordPath.empty() || !g_automation.replayPath.empty())
        SetPadReadingSource(ReadPadForRun);
    // Nobody is there to click a message box away on an automated run.
    if (g_automation.any) SetHeadless(true);
    if (g_automation.fixedDt > 0.0) StartFixedClock();
    // Last, so a command line refused above leaves no trace file behind.
    if (!g_automation.tracePath.empty() &&
        !TraceOpen(g_automation.tracePath, g_automation.traceFrames, kTraceDefaultBytes, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    return -1;
}

// Draw calls counted up to the start of the traced frame.
uint64_t g_drawCallsAtFrameStart = 0;

// Opens the frame's span in the trace.
void BeginTracedFrame(uint64_t frame) {
    if (!g_traceOn) return;
    TraceRecordFrameBegin(frame);
    g_drawCallsAtFrameStart = GpuDrawCallCount();
}

// The frame's counters, then its end in the trace.
void EndTracedFrame() {
    if (!g_traceOn) return;
    TraceRecordCounter("entities", static_cast<int64_t>(g_entities.size()));
    TraceRecordCounter("contact manifolds", ContactManifoldCount());
    TraceRecordCounter("draw calls", static_cast<int64_t>(GpuDrawCallCount() - g_drawCallsAtFrameStart));
    TraceRecordFrameEnd();
}

}  // namespace

// Starts the program, runs the main loop until WM_QUIT and shuts down; returns the exit code.
int RunApplication(int argc, char** argv) {
    NoteProgramStart();
    // Logging never ends the program, also not when standard output is a pipe nobody reads.
    IgnoreBrokenPipes();
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    const int early = PrepareAutomation(static_cast<int>(argumentPointers.size()), argumentPointers.data());
    if (early >= 0) return early;

    // A failed start-up has already shown its box; it ends the program quietly.
    if (!InitApplication(SW_SHOW)) {
        CloseRecordFile();
        TraceClose();
        return 0;
    }
    CreateStartingScene();
    StartPlayer();

    bool running = true;
    bool quitSeen = false;
    int exitCode = 0;
    while (true) {
        ++g_frameNumber;
        BeginTracedFrame(g_frameNumber);
        if (g_automation.fixedDt > 0.0) AdvanceVirtualClock(g_automation.fixedDt * 1000.0);
        PostReplayMessages(g_frameNumber);
        // Queued now, the quit is removed in this pass, which is therefore the last.
        if (g_automation.frames > 0 && g_frameNumber == static_cast<uint64_t>(g_automation.frames)) {
            PostQuitMessage(0);
        }

        g_frameHadMessage = false;
        g_frameHadRawInput = false;
        g_frameHadKeyDown = false;
        const int32_t drainSpan = TraceBeginSpan("message drain");
        Message message;
        while (PeekMessage(&message)) {
            g_frameHadMessage = true;
            RecordMessage(g_frameNumber, message);
            if (message.message == WM_QUIT) {
                // The rest of the queue is still drained and this pass's frame still runs.
                if (!quitSeen) exitCode = static_cast<int>(message.wParam);
                quitSeen = true;
                running = false;
                continue;
            }
            if (message.message == WM_INPUT) {
                g_frameHadRawInput = true;
                HandleInputMessage(message);
            } else if (message.message == WM_KEYDOWN) {
                g_frameHadKeyDown = true;
                HandleInputMessage(message);
                // While the console is open its line editor takes the key.
                if (g_consoleOpen) ConsoleKeyDown(message);
            }
            TranslateMessage(message);
            DispatchMessage(message);
        }
        TraceEndSpan(drainSpan);

        UpdateFrame();
        DrawWorldPass();
        DrawGridPass();
        DrawHudPass();
        EndFrame();
        if (g_automation.reportFrom != 0) NoteFrameForReport(g_frameNumber);
        EndTracedFrame();
        if (!running) break;
    }

    if (g_automation.reportFrom != 0) EndRunReport();
    if (!g_automation.dumpEntitiesPath.empty()) WriteEntityDump(g_automation.dumpEntitiesPath);
    // Closed while the log is open, so a record or trace that could not be written is told there too.
    CloseRecordFile();
    TraceClose();
    ShutdownApplication();
    if (g_automation.reportFrom != 0) WriteStandardOutput(RunReportText());
    return exitCode;
}

// The main window's procedure: quit on destroy, and the developer keys while the console is shut.
int64_t MainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_KEYDOWN && !g_consoleOpen) {
        // Auto-repeat key-downs act again each time.
        switch (wParam) {
            case kKeyF:
                if (g_camera.target == nullptr) {
                    g_gameState = kGameStatePlaying;
                    AttachCamera(g_controlledEntity, kCameraPivotOffset, false);
                } else {
                    g_gameState = kGameStatePaused;
                    DetachCamera();
                }
                break;
            case kKeyR:
                ResetAllEntities();
                break;
            case kKeyF6:
                g_showOverlay = !g_showOverlay;
                break;
            case kKeyF7:
                g_overlayPage += 1;
                if (g_overlayPage > 1) g_overlayPage = 0;
                break;
            case kKeyF8:
                g_debugView = !g_debugView;
                break;
            default:
                break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// One frame's update: the pads, frame time, CPU sample, cursor capture, game state, then the
// simulation by state, and the start of drawing.
void UpdateFrame() {
    TraceSpan span("update");
    // Pads report no event while nothing changes (a stick let go, a button held still), so they
    // are read here on their own schedule; the drain has filled the other tables already.
    PollGamepads();
    MarkFrameTime(0);
    const double dt = g_frameTimer.delta[0];
    g_frameDeltaTime = dt;
    SampleCpuUsage();

    if (g_mainWindow != nullptr && GetFocus() == g_mainWindow) {
        ShowCursor(false);
        ClipCursor(&g_windowRect);
    }

    UpdateGameState();
    UpdateSimulation(dt);
    BeginFrame();
}

// The world by game state: while playing the platforms, the player, the physics step and the
// camera; while paused only the player and the camera; otherwise nothing.
void UpdateSimulation(double dt) {
    if (g_gameState == kGameStatePlaying) {
        g_player.inputEnabled = !g_consoleOpen;
        g_camera.lookEnabled = !g_consoleOpen;
        AnimatePlatforms(dt);
        UpdatePlayer(dt);
        StepPhysics(static_cast<float>(dt));
        UpdateCamera(dt);
    } else if (g_gameState == kGameStatePaused && !g_consoleOpen) {
        // Paused: the player may still steer and look around; nothing else moves.
        g_camera.lookEnabled = true;
        UpdatePlayer(dt);
        UpdateCamera(dt);
    }
}

// Escape while playing or paused: debug mode quits at once, otherwise the quit waits for a
// second Escape.
static void QuitOrAskFirst() {
    if (g_debugMode) {
        PostQuitMessage(0);
    } else {
        g_gameState = kGameStateQuitPending;
    }
}

// The game-state machine: Escape, pause and the console key, tested once per frame.
void UpdateGameState() {
    const bool escape = IsPressed(g_keyboard.keys[kSlotEscape]) && !g_consoleOpen;
    const bool pause = IsPressed(KeyEntry(kPause)) && !g_consoleOpen;

    switch (g_gameState) {
        case kGameStatePlaying:
            if (escape) {
                QuitOrAskFirst();
            } else if (pause) {
                g_gameState = kGameStatePaused;
            }
            break;
        case kGameStateQuitPending:
            if (escape) PostQuitMessage(0);
            break;
        case kGameStatePaused:
            if (escape) {
                QuitOrAskFirst();
            } else if (pause) {
                g_gameState = kGameStatePlaying;
            }
            break;
        default:
            break;
    }

    // After the state tests, so a press in the frame the console opens still counts.
    if (IsPressed(KeyEntry(kDevConsole)) && g_consoleEnabled) g_consoleOpen = !g_consoleOpen;
}
