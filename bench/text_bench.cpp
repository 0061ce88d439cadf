// Text figures: queuing steady text through the layout cache against text that changes every
// frame (with the heap allocations per queued string), and turning a frame's glyphs into quads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_scene.h"
#include "platform/font.h"
#include "render/text.h"

namespace {

constexpr int kLines = 40;

// The monospace batch of the started renderer.
TextBatch& BenchBatch() {
    BenchRendererReady();
    return g_consolasText;
}

// Forty overlay-like lines, made before any figure is taken; `frames` variants each.
std::vector<std::wstring> OverlayLines(int frames) {
    std::vector<std::wstring> lines;
    for (int frame = 0; frame < frames; ++frame) {
        for (int line = 0; line < kLines; ++line) {
            std::wstring text = L"Entity " + std::to_wstring(line) + L" velocity 1.250 0.000 -3.500";
            if (frames > 1) text += L" frame " + std::to_wstring(frame);
            lines.push_back(std::move(text));
        }
    }
    return lines;
}

// One frame's queue of the forty lines of frame `frame` (of the given variants).
void QueueFrame(TextBatch& batch, const std::vector<std::wstring>& lines, int64_t frame) {
    const size_t variants = lines.size() / kLines;
    const size_t first = static_cast<size_t>(frame) % variants * kLines;
    BeginTextFrame(batch);
    for (int line = 0; line < kLines; ++line) {
        QueueText(batch, lines[first + static_cast<size_t>(line)], 10, 10, 12.0f * static_cast<float>(line),
                  0xFFFFFFFF, 0);
    }
    batch.count = 0;  // what FlushText does, without drawing
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    const double strings = static_cast<double>(state.iterations()) * kLines;
    state.counters["allocs_per_string"] = static_cast<double>(g_benchAllocations.load() - before) / strings;
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_QueueSteadyText(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    const std::vector<std::wstring> lines = OverlayLines(1);
    QueueFrame(batch, lines, 0);  // the layouts are built once, as on the first frame
    int64_t frame = 0;
    const uint64_t before = g_benchAllocations.load();
    for (auto _ : state) QueueFrame(batch, lines, frame++);
    ReportAllocations(state, before);
}
BENCHMARK(BM_QueueSteadyText);

void BM_QueueChangingText(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    const std::vector<std::wstring> lines = OverlayLines(64);
    int64_t frame = 0;
    const uint64_t before = g_benchAllocations.load();
    for (auto _ : state) QueueFrame(batch, lines, frame++);
    ReportAllocations(state, before);
}
BENCHMARK(BM_QueueChangingText);

void BM_BuildGlyphQuads(benchmark::State& state) {
    TextBatch& batch = BenchBatch();
    QueueFrame(batch, OverlayLines(1), 0);
    std::vector<TextVertex> vertices;
    for (auto _ : state) {
        BuildGlyphQuads(batch.font, *batch.geometry, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(batch.geometry->glyphs.size()));
}
BENCHMARK(BM_BuildGlyphQuads);

}  // namespace
