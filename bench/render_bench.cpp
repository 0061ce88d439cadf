// Frame cost of the starting scene through the real passes next to a bare clear-and-present
// loop, both at 1280 x 720 with vertical sync off on the same device, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/passes.h"
#include "core/config.h"
#include "core/log.h"
#include "model/model.h"
#include "platform/gl_device.h"
#include "platform/win32.h"
#include "render/device.h"
#include "render/renderer.h"
#include "world/physics.h"
#include "world/scene.h"

namespace {

// One hidden window with the renderer and the starting scene, made on first use.
bool SceneReady() {
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SetHeadless(true);
        InitModulePaths();
        g_windowWidth = g_resolutionX = 1280;
        g_windowHeight = g_resolutionY = 720;
        g_aspectRatio = 1280.0f / 720.0f;
        g_screenLeft = -640, g_screenRight = 640, g_screenBottom = -360, g_screenTop = 360;
        g_vsync = false;
        if (!PlatformInit()) return false;
        WindowDesc desc;
        desc.title = L"Brenlow benchmark";
        desc.width = 1280;
        desc.height = 720;
        desc.procedure = MainWindowProc;
        g_mainWindow = CreatePlatformWindow(desc);
        if (!g_mainWindow || InitDirect3D() < 0 || LoadShaders() < 0 || InitFonts() < 0 ||
            LoadStartingGraphics() < 0) {
            return false;
        }
        if (InitPhysics() >= 0 && InitFbx() >= 0) CreateStartingScene();
        g_gameState = kGameStatePlaying;
        g_frameDeltaTime = 1.0 / 60;
        return true;
    }();
    return ready;
}

void SceneFrame() {
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    GpuFinish(g_context);
}

void BareFrame() {
    const float colour[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    GpuClearRenderTarget(g_context, g_renderTargetView, colour);
    GpuClearDepth(g_context, g_depthStencilView, 1.0f);
    GpuPresent(g_swapChain, 0);
    GpuFinish(g_context);
}

// Mean milliseconds of a frame function over a fixed number of frames.
template <typename Frame>
double MeanFrameMs(Frame frame, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

void BM_StartingSceneFrame(benchmark::State& state) {
    if (!SceneReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) SceneFrame();
}
BENCHMARK(BM_StartingSceneFrame)->Unit(benchmark::kMillisecond);

void BM_ClearAndPresentFrame(benchmark::State& state) {
    if (!SceneReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) BareFrame();
}
BENCHMARK(BM_ClearAndPresentFrame)->Unit(benchmark::kMillisecond);

// Both loops back to back in one run, so the ratio compares like with like.
void BM_SceneToBareFrameRatio(benchmark::State& state) {
    if (!SceneReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    double sceneMs = 0, bareMs = 0;
    for (auto _ : state) {
        MeanFrameMs(SceneFrame, 5);  // warm caches and driver state
        sceneMs = MeanFrameMs(SceneFrame, 60);
        bareMs = MeanFrameMs(BareFrame, 60);
    }
    const double ratio = bareMs > 0 ? sceneMs / bareMs : 0;
    state.counters["scene_ms"] = sceneMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = ratio;
    std::printf("starting scene %.3f ms, clear and present %.3f ms per frame: ratio %.2f (target <= 1.5)\n",
                sceneMs, bareMs, ratio);
}
BENCHMARK(BM_SceneToBareFrameRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
