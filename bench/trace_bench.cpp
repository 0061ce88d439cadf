// What the frame trace costs: the starting scene's whole frame (update, physics, passes, present,
// the wait for the GPU) with the trace recording into a file and with it off, frame by frame in
// alternation after a warm-up of both, in one run. With the trace off the frame takes the path
// of a run without --trace: no span, no clock read, no internal-step callback.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "core/trace.h"
#include "platform/system.h"
#include "world/entity.h"

namespace {

uint64_t g_benchFrame = 0;

// One frame as the main loop runs it, traced or not.
void SceneFrame(bool traced) {
    g_traceOn = traced;
    // The internal steps are timed only in a traced run, as start-up registers the callback then.
    g_dynamicsWorld->setInternalTickCallback(traced ? OnPhysicsPreTick : nullptr, nullptr, true);
    const uint64_t draws = GpuDrawCallCount();
    TraceBeginFrame(++g_benchFrame);
    {
        TraceSpan update("update");
        UpdateSimulation(kBenchFrameTime);
    }
    DrawFrame();
    if (g_traceOn) {
        TraceCounter("entities", static_cast<int64_t>(g_entities.size()));
        TraceCounter("contact manifolds", ContactManifoldCount());
        TraceCounter("draw calls", static_cast<int64_t>(GpuDrawCallCount() - draws));
    }
    TraceEndFrame();
}

void TracedFrame() {
    SceneFrame(true);
}
void PlainFrame() {
    SceneFrame(false);
}

void BM_TraceCost(benchmark::State& state) {
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "brenlow_trace_bench.json").string();
    constexpr int kPairs = 300;      // rounds of each kind, alternating
    constexpr int kRoundFrames = 5;  // frames of a round, timed together
    double onMs = 0, offMs = 0, ratio = 0, addedUs = 0, addedCpuUs = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        std::string error;
        if (!TraceOpen(path, kTraceMaxFrames, kTraceDefaultBytes, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        BuildStartingScene();
        MeanFrameMs(TracedFrame, 60);  // the pile settles; caches, buffers and driver warm for both
        MeanFrameMs(PlainFrame, 60);
        std::vector<double> on, off, ratios, added, addedCpu;
        for (int pair = 0; pair < kPairs; ++pair) {
            const double cpu0 = ThreadCpuMs();
            off.push_back(MeanFrameMs(PlainFrame, kRoundFrames));
            const double cpu1 = ThreadCpuMs();
            on.push_back(MeanFrameMs(TracedFrame, kRoundFrames));
            const double cpu2 = ThreadCpuMs();
            ratios.push_back(on.back() / off.back());
            added.push_back((on.back() - off.back()) * 1000);
            addedCpu.push_back(((cpu2 - cpu1) - (cpu1 - cpu0)) * 1000 / kRoundFrames);
        }
        frames = TraceFramesDone();
        TraceClose();
        onMs = Median(on);
        offMs = Median(off);
        ratio = Median(ratios);
        addedUs = Median(added);
        addedCpuUs = Median(addedCpu);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.counters["on_ms"] = onMs;
    state.counters["off_ms"] = offMs;
    std::printf(
        "trace on %.4f ms, trace off %.4f ms per starting-scene frame (medians), ratio %.4f (median of "
        "pairs); the trace adds %.2f us of wall time and %.2f us of main-thread CPU a frame; %llu frames "
        "traced\n",
        onMs, offMs, ratio, addedUs, addedCpuUs, static_cast<unsigned long long>(frames));
}
BENCHMARK(BM_TraceCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
