// Model figures: loading the player's model file whole (import, mesh, skeleton and clips), its read
// in the reader process against a plain read, the whole program's start-up and shutdown, the mesh's
// vertex array with smooth normals, one frame's bone evaluations, and one frame's drawing of the
// model with its skeleton view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "core/log.h"
#include "model/model.h"
#include "platform/fbx_reader.h"
#include "platform/process.h"
#include "platform/system.h"
#include "render/buffers.h"
#include "render/draw_routines.h"
#include "render/text.h"
#include "support/test_platform.h"

namespace {

const wchar_t* const kModelFile = L"chibi_wolf_anim.fbx";

// The module paths and the FBX importer, made on first use.
void ModelsReady() {
    static const bool ready = [] {
        InitModulePaths();
        InitFbx();
        return true;
    }();
    (void)ready;
}

// The player's model, loaded once for the figures that need one.
Model& LoadedModel() {
    static Model model;
    static const bool loaded = [] {
        ModelsReady();
        LoadModel(model, kModelFile, 0.2f, 0.2f, 0.2f);
        return true;
    }();
    (void)loaded;
    return model;
}

void BM_LoadModelFile(benchmark::State& state) {
    ModelsReady();
    size_t vertices = 0;
    for (auto _ : state) {
        Model model;
        LoadModel(model, kModelFile, 0.2f, 0.2f, 0.2f);
        vertices = model.mesh.positions.size();
        state.PauseTiming();
        FbxSceneDestroy(model.animator.scene);  // scenes live for the run in the program, not here
        state.ResumeTiming();
    }
    if (vertices == 0) state.SkipWithError("the model file did not load (Models/chibi_wolf_anim.fbx)");
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_LoadModelFile)->Unit(benchmark::kMillisecond);

// The model's read within the game's start-up, as the game does it: the reader process started,
// its answer read and turned into the scene. The floor is what the read cost when the game read
// models in its own process: Assimp loaded, the file read and converted to the same scene, measured
// as brenlow_plain_read (which does just that) less the start of an empty process (/bin/true), which
// a read inside the game does not pay. Both sides count CPU time, this process's and its children's,
// and are taken in turns after both are warmed up.
void BM_ModelReaderCost(benchmark::State& state) {
    ModelsReady();
    const std::string path = WideToUtf8(MakeModulePath(L"/Models/", kModelFile));
    auto processCpuMs = [] {
        uint64_t kernel = 0, user = 0;
        GetProcessTimes(&kernel, &user);
        return static_cast<double>(kernel + user) / 1e4 + ReapedChildrenCpuMs();
    };
    struct Figure {
        std::vector<double> cpu, wall;
    };
    auto measure = [&](Figure& figure, auto&& work) {
        const double cpu = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const bool done = work();
        figure.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        figure.cpu.push_back(processCpuMs() - cpu);
        return done;
    };
    FbxManager* manager = FbxManagerCreate();
    FbxImporter* importer = FbxImporterCreate(manager, "");
    auto readerProcess = [&] {
        FbxScene* scene = FbxSceneCreate(manager, "wolf");
        const bool read =
            FbxImporterInitialize(importer, path, -1, nullptr) && FbxImporterImport(importer, scene);
        FbxSceneDestroy(scene);
        return read;
    };
    auto run = [](const std::string& program, const std::vector<std::string>& arguments) {
        const ChildRun child = RunChildProcess(program, arguments, 10.0, 1 << 20);
        return child.exited && child.exitCode == 0;
    };
    const std::string plainRead = ProgramBesideExecutable("brenlow_plain_read");
    auto plain = [&] { return run(plainRead, {path}); };
    auto empty = [&] { return run("/bin/true", {}); };
    Figure reader, floor, bare;
    for (auto _ : state) {
        Figure warm;
        for (int i = 0; i < 3; ++i) measure(warm, readerProcess), measure(warm, plain), measure(warm, empty);
        for (int i = 0; i < 21; ++i) {
            if (!measure(reader, readerProcess) || !measure(floor, plain) || !measure(bare, empty)) {
                state.SkipWithError("the model file did not load, or brenlow_plain_read did not run");
                FbxManagerDestroy(manager);
                return;
            }
        }
    }
    FbxManagerDestroy(manager);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const double readerCpu = median(reader.cpu);
    const double floorCpu = median(floor.cpu) - median(bare.cpu);
    state.counters["reader_cpu_ms"] = readerCpu;
    state.counters["plain_cpu_ms"] = floorCpu;
    std::printf(
        "model read, reader process %.1f ms CPU (%.1f ms wall); plain in-process read %.1f ms CPU "
        "(brenlow_plain_read %.1f ms less an empty process %.1f ms); ratio %.3f\n",
        readerCpu, median(reader.wall), floorCpu, median(floor.cpu), median(bare.cpu),
        floorCpu > 0 ? readerCpu / floorCpu : 0.0);
}
BENCHMARK(BM_ModelReaderCost)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildVertexArray(benchmark::State& state) {
    Model& model = LoadedModel();
    if (model.mesh.positions.empty()) {
        state.SkipWithError("the model file did not load");
        return;
    }
    for (auto _ : state) {
        ReleaseArrays(model.mesh);
        model.mesh.faceNormals.clear();
        benchmark::DoNotOptimize(GetVertexArray(model.mesh));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.mesh.positions.size()));
}
BENCHMARK(BM_BuildVertexArray)->Unit(benchmark::kMicrosecond);

void BM_EvaluateAllBones(benchmark::State& state) {
    Model& model = LoadedModel();
    const size_t bones = model.animator.skeleton.flat.size();
    if (bones == 0 || model.animator.clips.empty()) {
        state.SkipWithError("the model has no skeleton or clips");
        return;
    }
    for (auto _ : state) {
        AdvanceAnimation(model.animator, 1.0 / 60.0);
        for (size_t bone = 0; bone < bones; ++bone) {
            benchmark::DoNotOptimize(EvaluateBoneMatrix(model.animator, static_cast<int32_t>(bone)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bones));
}
BENCHMARK(BM_EvaluateAllBones)->Unit(benchmark::kMicrosecond);

// The real program run for one frame from its own folder: start-up, one frame, shutdown. The
// model's load is one part of it; the figure printed puts the two side by side.
void BM_WholeStartUpNextToModelLoad(benchmark::State& state) {
    ModelsReady();
    ChildProgram run;  // its output discarded
    run.program = ProgramBesideExecutable("brenlow");
    run.arguments = {"--frames", "1", "--fixed-dt", "0.016"};
    double startUpMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (RunChildProgram(run).exitCode != 0) {
            state.SkipWithError("the program did not run");
            return;
        }
        startUpMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const auto start = std::chrono::steady_clock::now();
    Model model;
    LoadModel(model, kModelFile, 0.2f, 0.2f, 0.2f);
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    FbxSceneDestroy(model.animator.scene);
    state.counters["startup_ms"] = startUpMs;
    state.counters["model_load_ms"] = loadMs;
    std::printf("whole start-up, one frame and shutdown %.1f ms; the model's load %.1f ms of it (%.0f%%)\n",
                startUpMs, loadMs, startUpMs > 0 ? 100.0 * loadMs / startUpMs : 0.0);
}
BENCHMARK(BM_WholeStartUpNextToModelLoad)->Iterations(3)->Unit(benchmark::kMillisecond);

// One frame's model drawing as the world pass does it: the mesh, then the skeleton view with its
// joint names flushed as the frame's text.
void BM_DrawModelWithSkeleton(benchmark::State& state) {
    if (!BenchRendererReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    Model& model = LoadedModel();
    if (model.mesh.positions.empty()) {
        state.SkipWithError("the model file did not load");
        return;
    }
    model.animator.currentClip = 3;
    model.animator.time = 0.25;
    g_viewMatrix = MatrixLookAtLH({0.35f, 0.45f, 1.1f}, {0, 0.28f, 0}, {0, 1, 0});
    for (auto _ : state) {
        BeginTextFrame(g_consolasText);
        g_worldMatrix = MatrixIdentity();
        BindShaderSet(g_plain3DSet2018);
        DrawModel(model);
        FlushText(g_consolasText);
        GpuFinish(g_context);
    }
}
BENCHMARK(BM_DrawModelWithSkeleton)->Unit(benchmark::kMillisecond);

}  // namespace
