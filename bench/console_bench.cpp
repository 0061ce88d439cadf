// Console figures: one frame of the open console with a full log of short lines against one of
// lines far wider than the panel, which should cost about the same: what cannot show is never
// laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_scene.h"
#include "console/console.h"
#include "core/config.h"
#include "platform/font.h"
#include "render/text.h"

namespace {

// The renderer started, a 1280 x 720 back buffer, the console open with a full log.
bool ConsoleReady(size_t lineLength) {
    // The console's font needs the renderer: its text program is built with it.
    if (!BenchRendererReady()) return false;
    g_resolutionX = 1280;
    g_resolutionY = 720;
    g_console = ConsoleState{};
    for (int i = 0; i < 40; ++i) {
        ConsolePrint(L"Loading " + std::to_wstring(i) + L" ", kConsoleText);
        ConsolePrint(std::wstring(lineLength, L'x') + L" done!\n", kConsoleSuccess);
    }
    g_console.inputLine = L"spawn cube 3 0 5 0";
    g_console.openness = 1;
    g_consoleOpen = true;
    return g_consolasText.ready;
}

void ConsoleFrames(benchmark::State& state) {
    if (!ConsoleReady(static_cast<size_t>(state.range(0)))) {
        state.SkipWithError("no console font");
        return;
    }
    for (auto _ : state) {
        BeginTextFrame(g_consolasText);
        RenderConsole(1.0 / 60);
        benchmark::DoNotOptimize(g_consolasText.geometry->glyphs.data());
        g_consolasText.count = 0;  // what FlushText does, without a GL context to draw into
    }
    state.counters["glyphs"] = static_cast<double>(g_consolasText.geometry->glyphs.size());
    g_consoleOpen = false;
    g_console = ConsoleState{};
}
BENCHMARK(ConsoleFrames)->Arg(20)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
