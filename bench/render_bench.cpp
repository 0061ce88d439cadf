// Frame cost of the starting scene through the real passes next to a bare clear-and-present
// loop, both at 1280 x 720 with vertical sync off on the same device, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "app/passes.h"
#include "bench_scene.h"
#include "platform/gl_device.h"
#include "render/device.h"

namespace {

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
