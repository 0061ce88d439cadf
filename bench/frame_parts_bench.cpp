// Where a frame's own CPU time goes, on the main thread: the platforms and the player,
// the physics step with the contact maps rebuilt after each internal step (timed on their own),
// the camera, and the drawing (passes, text, present, the wait for the GPU). Next to them, a bare
// Bullet step of the same settled pile without the maps, and the maps' heap allocations per step.
// Run with GALLIUM_NOOP=1 for the CPU work alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "allocation_counter.h"
#include "bench_scene.h"
#include "platform/system.h"
#include "world/entity.h"
#include "world/scene.h"

namespace {

constexpr int kSettleFrames = 30;
constexpr int kTimedFrames = 60;

double g_mapsMs = 0;
int g_mapSteps = 0;
uint64_t g_mapAllocations = 0;

// The world's own tick callback, timed.
void TimedTick(btDynamicsWorld* world, btScalar timeStep) {
    const uint64_t allocations = g_benchAllocations.load();
    const double start = ThreadCpuMs();
    OnPhysicsTick(world, timeStep);
    g_mapsMs += ThreadCpuMs() - start;
    g_mapAllocations += g_benchAllocations.load() - allocations;
    ++g_mapSteps;
}

// Cubes on a 20 x 20 lattice, layer upon layer, as BM_CubesSpread spawns them.
void SpawnSpreadCubes(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 20) - 9.5f, z = static_cast<float>((i / 20) % 20) + 2.0f;
        const float y = 1.0f + 0.7f * static_cast<float>(i / 400);
        SpawnObjects(L"cube", 1, {0.7f * x, y, 0.7f * z});
    }
}

struct Parts {
    double update = 0, step = 0, camera = 0, draw = 0;
};

template <typename Part>
void Add(double& total, Part part) {
    const double start = ThreadCpuMs();
    part();
    total += ThreadCpuMs() - start;
}

void BM_CubeFrameParts(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    Parts parts;
    double bareMs = 0;
    for (auto _ : state) {
        BuildStartingScene();
        SpawnSpreadCubes(count);
        g_dynamicsWorld->setInternalTickCallback(TimedTick, nullptr, false);
        auto frame = [&](Parts& into) {
            Add(into.update, [] {
                AnimatePlatforms(kBenchFrameTime);
                UpdatePlayer(kBenchFrameTime);
            });
            Add(into.step, [] { StepPhysics(static_cast<float>(kBenchFrameTime)); });
            Add(into.camera, [] { UpdateCamera(kBenchFrameTime); });
            Add(into.draw, [] { DrawFrame(); });
        };
        Parts settle;
        for (int i = 0; i < kSettleFrames; ++i) frame(settle);
        g_mapsMs = 0;
        g_mapSteps = 0;
        g_mapAllocations = 0;
        for (int i = 0; i < kTimedFrames; ++i) frame(parts);
        ShutdownPhysics();

        BuildStartingScene();
        SpawnSpreadCubes(count);
        g_dynamicsWorld->setInternalTickCallback(nullptr);
        auto bare = [] {
            g_dynamicsWorld->stepSimulation(static_cast<float>(kBenchFrameTime), 10, 1.0f / 240);
        };
        for (int i = 0; i < kSettleFrames; ++i) bare();
        Add(bareMs, [&] {
            for (int i = 0; i < kTimedFrames; ++i) bare();
        });
        ShutdownPhysics();
    }
    const double n = kTimedFrames;
    const double whole = (parts.update + parts.step + parts.camera + parts.draw) / n;
    const double steps = g_mapSteps > 0 ? g_mapSteps : 1;
    state.counters["frame_cpu_ms"] = whole;
    state.counters["step_cpu_ms"] = parts.step / n;
    state.counters["maps_cpu_ms_per_step"] = g_mapsMs / steps;
    state.counters["draw_cpu_ms"] = parts.draw / n;
    state.counters["bare_step_cpu_ms"] = bareMs / n;
    std::printf(
        "%u cubes spread, main-thread CPU per frame: %.3f ms = update %.3f + step %.3f (contact maps "
        "%.3f ms in %.1f internal steps, %.3f ms and %.1f allocations a step) + camera %.3f + drawing "
        "%.3f; bare Bullet step %.3f ms: ratio %.2f\n",
        count, whole, parts.update / n, parts.step / n, g_mapsMs / n, steps / n, g_mapsMs / steps,
        static_cast<double>(g_mapAllocations) / steps, parts.camera / n, parts.draw / n, bareMs / n,
        bareMs > 0 ? whole / (bareMs / n) : 0);
}
BENCHMARK(BM_CubeFrameParts)->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The contact-map rebuild alone, again and again on the manifolds of a settled pile: the same
// work the world asks for after every internal step, with Bullet's records warmer in the cache.
void BM_ContactMapRebuild(benchmark::State& state) {
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    BuildStartingScene();
    SpawnSpreadCubes(static_cast<uint32_t>(state.range(0)));
    for (int i = 0; i < kSettleFrames; ++i) StepPhysics(static_cast<float>(kBenchFrameTime));
    for (auto _ : state) OnPhysicsTick(g_dynamicsWorld, kPhysicsFixedTimeStep);
    state.counters["manifolds"] = g_dynamicsWorld->getDispatcher()->getNumManifolds();
    ShutdownPhysics();
}
BENCHMARK(BM_ContactMapRebuild)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
