// The main loop and the run around it: the automation options read, start-up, then one pass per
// frame (replayed messages posted, the queue drained, update, passes, present, the frame's span
// in the trace) until WM_QUIT, then the end-of-run files and shutdown.
#include "app/application.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/captures.h"
#include "app/options.h"
#include "app/passes.h"
#include "app/player.h"
#include "app/replay.h"
#include "app/run_report.h"
#include "console/console.h"
#include "core/trace.h"
#include "input/input.h"
#include "platform/gamepad.h"
#include "platform/gl_device.h"
#include "platform/system.h"
#include "world/entity.h"
#include "world/physics.h"
#include "world/scene.h"

namespace {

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
        // Pads are needed from the second frame on: their subsystem starts after the first picture.
        if (g_frameNumber == 1) StartGamepads();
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
