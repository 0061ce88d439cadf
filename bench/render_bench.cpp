// Frame cost of the starting scene (the ten bodies and the player's animated model with its
// skeleton view, from the follow camera, overlay hidden) through the real passes next to a bare
// clear-and-present frame, both at 1280 x 720 with vertical sync off on the same device, and their ratio over
// several warmed-up repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_scene.h"

namespace {

// The renderer and the starting scene; false (with the reason) when the scene cannot be the
// real one here, the player's model included.
bool SceneReady(benchmark::State& state) {
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return false;
    }
    BuildStartingScene();
    if (g_player.model.mesh.positions.empty()) {
        state.SkipWithError("the player's model did not load");
        return false;
    }
    return true;
}

void BM_StartingSceneFrame(benchmark::State& state) {
    if (!SceneReady(state)) return;
    for (auto _ : state) DrawFrame();
}
BENCHMARK(BM_StartingSceneFrame)->Unit(benchmark::kMillisecond);

void BM_ClearAndPresentFrame(benchmark::State& state) {
    if (!SceneReady(state)) return;
    for (auto _ : state) BareFrame();
}
BENCHMARK(BM_ClearAndPresentFrame)->Unit(benchmark::kMillisecond);

// Both loops in turn, nine times, each after its own warm-up; medians of the ratios compare like
// with like. The CPU-time ratio is printed beside the wall-clock one for busy machines.
void BM_SceneToBareFrameRatio(benchmark::State& state) {
    if (!SceneReady(state)) return;
    std::vector<double> sceneMs, bareMs, ratios, cpuRatios;
    for (auto _ : state) {
        for (int repetition = 0; repetition < 9; ++repetition) {
            double sceneCpu = 0, bareCpu = 0;
            MeanFrameMs(DrawFrame, 3);
            sceneMs.push_back(MeanFrameMs(DrawFrame, 30, &sceneCpu));
            MeanFrameMs(BareFrame, 3);
            bareMs.push_back(MeanFrameMs(BareFrame, 30, &bareCpu));
            ratios.push_back(bareMs.back() > 0 ? sceneMs.back() / bareMs.back() : 0);
            cpuRatios.push_back(bareCpu > 0 ? sceneCpu / bareCpu : 0);
        }
    }
    const double scene = Median(sceneMs), bare = Median(bareMs), ratio = Median(ratios);
    state.counters["scene_ms"] = scene;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = Median(cpuRatios);
    std::printf(
        "starting scene %.3f ms, clear and present %.3f ms per frame: ratio %.2f (CPU time %.2f), "
        "medians of 9 (target <= 1.5)\n",
        scene, bare, ratio, Median(cpuRatios));
}
BENCHMARK(BM_SceneToBareFrameRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
