// Cubes spawned the console's way, timed as whole frames (platforms, player, physics step,
// camera, all passes, present) next to a bare Bullet step of the same world in the same run:
// the same bodies and shapes, the same 1/240 s internal steps, no contact maps, nothing drawn.
//
// Cubes spawned at one point all overlap, so Bullet's first step meets n (n - 1) / 2 pairs:
// about 28 s and 1.4 GB for 1000 cubes here. Both runs therefore play 30 frames untimed before
// 60 timed ones, and counts whose first step would not fit in memory are skipped with a note.
// The spread figure spawns one cube per point of a lattice, for the growth with the count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench_scene.h"
#include "platform/system.h"
#include "world/entity.h"

namespace {

constexpr int kSettleFrames = 30;
constexpr int kTimedFrames = 60;
constexpr Float3 kSpawnPoint{0, 2, 3};             // in front of the follow camera, clear of the scene
constexpr double kBytesPerOverlappingPair = 2800;  // what Bullet's first step took per pair here

enum class Layout { kOnePoint, kSpread };

// Spawns count cubes: all at one point, or one per point of a 20 x 20 lattice, layer upon layer.
void SpawnCubes(uint32_t count, Layout layout) {
    if (layout == Layout::kOnePoint) {
        SpawnObjects(L"cube", count, kSpawnPoint);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 20) - 9.5f, z = static_cast<float>((i / 20) % 20) + 2.0f;
        const float y = 1.0f + 0.7f * static_cast<float>(i / 400);
        SpawnObjects(L"cube", 1, {0.7f * x, y, 0.7f * z});
    }
}

struct Figures {
    double wallMs = 0, cpuMs = 0, stepMs = 0;  // per frame; stepMs: the step inside the frame
    int manifolds = 0;
};

// The playing frame as UpdateFrame runs it, with the step timed on its own, then the drawing.
void WholeFrame(double* stepMs) {
    AnimatePlatforms(kBenchFrameTime);
    UpdatePlayer(kBenchFrameTime);
    const auto start = std::chrono::steady_clock::now();
    StepPhysics(static_cast<float>(kBenchFrameTime));
    *stepMs += MillisecondsSince(start);
    UpdateCamera(kBenchFrameTime);
    DrawFrame();
}

Figures RunWholeFrames(uint32_t count, Layout layout) {
    BuildStartingScene();
    SpawnCubes(count, layout);
    double stepMs = 0;
    for (int i = 0; i < kSettleFrames; ++i) WholeFrame(&stepMs);
    stepMs = 0;
    Figures figures;
    figures.wallMs = MeanFrameMs([&] { WholeFrame(&stepMs); }, kTimedFrames, &figures.cpuMs);
    figures.stepMs = stepMs / kTimedFrames;
    figures.manifolds = g_dynamicsWorld->getDispatcher()->getNumManifolds();
    ShutdownPhysics();
    return figures;
}

// The starting scene's own frame, drawn without cubes: what any frame costs on this renderer.
double EmptySceneFrameMs() {
    static const double ms = [] {
        BuildStartingScene();
        MeanFrameMs(DrawFrame, 5);
        std::vector<double> means;
        for (int i = 0; i < 5; ++i) means.push_back(MeanFrameMs(DrawFrame, 20));
        ShutdownPhysics();
        return Median(means);
    }();
    return ms;
}

// A bare clear-and-present frame on the same device: what any drawn frame costs at the least, so
// the part of a whole frame that no work on the world or the scene can take away.
double BareFrameMs() {
    static const double ms = [] {
        MeanFrameMs(BareFrame, 5);
        std::vector<double> means;
        for (int i = 0; i < 5; ++i) means.push_back(MeanFrameMs(BareFrame, 20));
        return Median(means);
    }();
    return ms;
}

Figures RunBareSteps(uint32_t count, Layout layout) {
    BuildStartingScene();
    SpawnCubes(count, layout);
    g_dynamicsWorld->setInternalTickCallback(nullptr);
    auto step = [] { g_dynamicsWorld->stepSimulation(static_cast<float>(kBenchFrameTime), 10, 1.0f / 240); };
    for (int i = 0; i < kSettleFrames; ++i) step();
    Figures figures;
    figures.wallMs = MeanFrameMs(step, kTimedFrames, &figures.cpuMs);
    figures.manifolds = g_dynamicsWorld->getDispatcher()->getNumManifolds();
    ShutdownPhysics();
    return figures;
}

void RunCubes(benchmark::State& state, Layout layout) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const char* name = layout == Layout::kOnePoint ? "at one point" : "spread";
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    if (layout == Layout::kOnePoint) {
        const double pairs = 0.5 * count * (count - 1.0);
        const double needed = pairs * kBytesPerOverlappingPair;
        const double memory = static_cast<double>(GetTotalPhysicalMemory());
        if (memory > 0 && needed > memory / 2) {
            std::printf(
                "%u cubes %s: skipped; Bullet's first step would meet %.0f overlapping pairs, about "
                "%.0f GB of %.0f GB\n",
                count, name, pairs, needed / 1e9, memory / 1e9);
            state.SkipWithError("the first step would not fit in memory");
            return;
        }
    }
    Figures whole, bare;
    for (auto _ : state) {
        whole = RunWholeFrames(count, layout);
        bare = RunBareSteps(count, layout);
    }
    const double ratio = bare.wallMs > 0 ? whole.wallMs / bare.wallMs : 0;
    state.counters["frame_ms"] = whole.wallMs;
    state.counters["bare_step_ms"] = bare.wallMs;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = bare.cpuMs > 0 ? whole.cpuMs / bare.cpuMs : 0;
    state.counters["empty_scene_ms"] = EmptySceneFrameMs();
    state.counters["bare_frame_ms"] = BareFrameMs();
    std::printf(
        "%u cubes %s: whole frame %.2f ms (its step %.2f ms), bare Bullet step %.2f ms: ratio %.2f, "
        "CPU time %.2f; the scene without cubes draws in %.2f ms, a bare clear-and-present frame in "
        "%.2f ms (manifolds %d and %d)\n",
        count, name, whole.wallMs, whole.stepMs, bare.wallMs, ratio, state.counters["cpu_ratio"].value,
        EmptySceneFrameMs(), BareFrameMs(), whole.manifolds, bare.manifolds);
}

void BM_CubesAtOnePoint(benchmark::State& state) {
    RunCubes(state, Layout::kOnePoint);
}
BENCHMARK(BM_CubesAtOnePoint)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CubesSpread(benchmark::State& state) {
    RunCubes(state, Layout::kSpread);
}
BENCHMARK(BM_CubesSpread)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
