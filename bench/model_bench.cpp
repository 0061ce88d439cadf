// Model figures: loading the player's model file whole (import, mesh, skeleton and clips), the
// mesh's vertex array with smooth normals, and one frame's bone evaluations.
#include <benchmark/benchmark.h>

#include <string>

#include "core/log.h"
#include "model/model.h"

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

}  // namespace
