// What the debug overlay's statistics page adds to a frame: whole frames through the real
// passes in debug mode with the overlay hidden and with the statistics page shown, measured in
// alternating rounds after a warm-up of both, at 1280 x 720 with vertical sync off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/application.h"
#include "app/passes.h"
#include "core/config.h"
#include "core/frame_timer.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/gl_device.h"
#include "platform/win32.h"
#include "render/device.h"
#include "render/renderer.h"
#include "support/test_platform.h"

namespace {

// The renderer on a hidden window, made on first use (or the one another figure made), with
// figures in the histories so every graph segment has a length.
bool OverlayReady() {
    static const bool ready = [] {
        if (!g_device || !g_mainWindow || !GpuContextIsOn(g_mainWindow)) {
            UseHeadlessVideoDriver(false);
            SetHeadless(true);
            InitModulePaths();
            g_windowWidth = g_resolutionX = 1280;
            g_windowHeight = g_resolutionY = 720;
            g_aspectRatio = 1280.0f / 720.0f;
            g_screenLeft = -640, g_screenRight = 640, g_screenBottom = -360, g_screenTop = 360;
            g_vsync = false;
            if (!PlatformInit()) return false;
            WindowDesc desc;
            desc.title = L"Brenlow overlay benchmark";
            desc.width = 1280;
            desc.height = 720;
            desc.procedure = MainWindowProc;
            g_mainWindow = CreatePlatformWindow(desc);
            if (!g_mainWindow || InitDirect3D() < 0 || LoadShaders() < 0 || InitFonts() < 0 ||
                LoadStartingGraphics() < 0) {
                return false;
            }
        }
        g_gameState = kGameStatePlaying;
        g_frameDeltaTime = 1.0 / 60;
        for (size_t j = 0; j < g_frameTimer.frameTimes.size(); ++j) {
            g_frameTimer.frameTimes[j] = 16 + static_cast<double>(j % 7) * 3;
        }
        for (size_t j = 0; j < g_cpuHistory.size(); ++j) g_cpuHistory[j] = static_cast<int16_t>(j % 40);
        return true;
    }();
    return ready;
}

void Frame(bool statisticsShown) {
    g_debugMode = true;
    g_debugView = false;
    g_showOverlay = statisticsShown;
    g_overlayPage = 0;
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    GpuFinish(g_context);
}

void HiddenOverlayFrame() {
    Frame(false);
}
void StatisticsPageFrame() {
    Frame(true);
}

template <typename FrameFunction>
double MeanFrameMs(FrameFunction frame, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

// Processor time of the whole process (the software rasteriser's threads included), in ms.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_OverlayHiddenFrame(benchmark::State& state) {
    if (!OverlayReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) HiddenOverlayFrame();
}
BENCHMARK(BM_OverlayHiddenFrame)->Unit(benchmark::kMillisecond);

void BM_StatisticsPageFrame(benchmark::State& state) {
    if (!OverlayReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) StatisticsPageFrame();
}
BENCHMARK(BM_StatisticsPageFrame)->Unit(benchmark::kMillisecond);

// Both kinds of frame alternating one by one in one run, so a busy machine slows both alike;
// the medians of each and the median of what each page frame took over the hidden frame
// before it.
void BM_StatisticsPageCost(benchmark::State& state) {
    if (!OverlayReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    constexpr int kPairs = 200;
    double hiddenMs = 0, pageMs = 0, addedMs = 0, addedCpuMs = 0;
    for (auto _ : state) {
        MeanFrameMs(HiddenOverlayFrame, 20);  // warm caches, layouts and driver state for both
        MeanFrameMs(StatisticsPageFrame, 20);
        std::vector<double> hidden, page, added, addedCpu;
        for (int pair = 0; pair < kPairs; ++pair) {
            const double cpu0 = ProcessCpuMs();
            hidden.push_back(MeanFrameMs(HiddenOverlayFrame, 1));
            const double cpu1 = ProcessCpuMs();
            page.push_back(MeanFrameMs(StatisticsPageFrame, 1));
            const double cpu2 = ProcessCpuMs();
            added.push_back(page.back() - hidden.back());
            addedCpu.push_back((cpu2 - cpu1) - (cpu1 - cpu0));
        }
        hiddenMs = Median(hidden);
        pageMs = Median(page);
        addedMs = Median(added);
        addedCpuMs = Median(addedCpu);
    }
    state.counters["hidden_ms"] = hiddenMs;
    state.counters["statistics_ms"] = pageMs;
    state.counters["added_ms"] = addedMs;
    state.counters["added_cpu_ms"] = addedCpuMs;
    std::printf(
        "overlay hidden %.3f ms, statistics page %.3f ms per frame (medians): the page adds %.3f ms "
        "(median of pairs, target <= 1); processor time added %.3f ms\n",
        hiddenMs, pageMs, addedMs, addedCpuMs);
    g_showOverlay = false;
}
BENCHMARK(BM_StatisticsPageCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
