// The player's model drawn skinned against the same model drawn rigid: whole frames of the
// starting scene (update, step, camera, passes, present, the wait for the GPU), the two kinds in
// alternating blocks of one run after both are warmed up, so a busy machine slows both alike.
// Run with GALLIUM_NOOP=1 for the CPU work alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_scene.h"
#include "model/model.h"
#include "render/shaders.h"

namespace {

constexpr int kWarmupFrames = 30;
constexpr int kBlockFrames = 10;
constexpr int kBlocks = 24;

void SceneFrame() {
    AnimatePlatforms(kBenchFrameTime);
    UpdatePlayer(kBenchFrameTime);
    StepPhysics(static_cast<float>(kBenchFrameTime));
    UpdateCamera(kBenchFrameTime);
    DrawFrame();
}

void BM_SkinnedModelCost(benchmark::State& state) {
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    const bool previous = g_skinnedModel;
    g_skinnedModel = true;  // the model reads its skin when loaded with the switch on
    if (!g_skinned3DSet.loaded && !CreateShaderSet(g_skinned3DSet, L"skinned_3D", kSkinnedVertexElements, 5,
                                                   sizeof(SkinnedVertex), 1)) {
        g_skinnedModel = previous;
        state.SkipWithError("no skinned shader");
        return;
    }
    double rigidMs = 0, skinnedMs = 0, ratio = 0, rigidCpuMs = 0, skinnedCpuMs = 0;
    for (auto _ : state) {
        BuildStartingScene();
        if (!g_player.model.skin.enabled) {
            state.SkipWithError("the player's model has no skin");
            break;
        }
        auto rigid = [] {
            g_skinnedModel = false;
            SceneFrame();
        };
        auto skinned = [] {
            g_skinnedModel = true;
            SceneFrame();
        };
        MeanFrameMs(rigid, kWarmupFrames);
        MeanFrameMs(skinned, kWarmupFrames);
        std::vector<double> rigidBlocks, skinnedBlocks, ratios, rigidCpu, skinnedCpu;
        for (int block = 0; block < kBlocks; ++block) {
            double cpu = 0;
            // The order swaps from block to block.
            if (block % 2 == 0) {
                rigidBlocks.push_back(MeanFrameMs(rigid, kBlockFrames, &cpu));
                rigidCpu.push_back(cpu);
                skinnedBlocks.push_back(MeanFrameMs(skinned, kBlockFrames, &cpu));
                skinnedCpu.push_back(cpu);
            } else {
                skinnedBlocks.push_back(MeanFrameMs(skinned, kBlockFrames, &cpu));
                skinnedCpu.push_back(cpu);
                rigidBlocks.push_back(MeanFrameMs(rigid, kBlockFrames, &cpu));
                rigidCpu.push_back(cpu);
            }
            ratios.push_back(rigidBlocks.back() > 0 ? skinnedBlocks.back() / rigidBlocks.back() : 0);
        }
        rigidMs = Median(rigidBlocks);
        skinnedMs = Median(skinnedBlocks);
        ratio = Median(ratios);
        rigidCpuMs = Median(rigidCpu);
        skinnedCpuMs = Median(skinnedCpu);
        ShutdownPhysics();
    }
    g_skinnedModel = previous;
    state.counters["rigid_ms"] = rigidMs;
    state.counters["skinned_ms"] = skinnedMs;
    state.counters["ratio"] = ratio;
    std::printf(
        "starting scene, rigid model %.3f ms, skinned model %.3f ms per frame (medians of %d-frame "
        "blocks): skinned over rigid %.3f (median of pairs, target <= 1.05); processor time rigid "
        "%.3f ms, skinned %.3f ms\n",
        rigidMs, skinnedMs, kBlockFrames, ratio, rigidCpuMs, skinnedCpuMs);
}
BENCHMARK(BM_SkinnedModelCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
