// Text figures: queuing steady text through the layout cache against text that changes every
// frame, and turning a frame's glyphs into quads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_scene.h"
#include "platform/font.h"
#include "render/text.h"

namespace {

// The monospace batch of the started renderer.
TextBatch& BenchBatch() {
    SceneReady();
    return g_consolasText;
}

// Forty overlay-like lines per frame; with `changing` every line differs from last frame's.
void QueueFrame(TextBatch& batch, int64_t frame, bool changing) {
    BeginTextFrame(batch);
    for (int line = 0; line < 40; ++line) {
        std::wstring text = L"Entity " + std::to_wstring(line) + L" velocity 1.250 0.000 -3.500";
        if (changing) text += L" frame " + std::to_wstring(frame);
        QueueText(batch, text, 10, 10, 12.0f * static_cast<float>(line), 0xFFFFFFFF, 0);
    }
    batch.count = 0;  // what FlushText does, without a GL context to draw into
}

void BM_QueueSteadyText(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    int64_t frame = 0;
    for (auto _ : state) QueueFrame(batch, frame++, false);
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_QueueSteadyText);

void BM_QueueChangingText(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    int64_t frame = 0;
    for (auto _ : state) QueueFrame(batch, frame++, true);
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_QueueChangingText);

void BM_BuildGlyphQuads(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    QueueFrame(batch, 0, false);
    std::vector<TextVertex> vertices;
    for (auto _ : state) {
        BuildGlyphQuads(batch.font, *batch.geometry, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(batch.geometry->glyphs.size()));
}
BENCHMARK(BM_BuildGlyphQuads);

}  // namespace
