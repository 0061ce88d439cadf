// FBX files from any bytes, through the whole model load as start-up does it: the import from the
// Models folder, the first mesh below the root with its vertex and index arrays, the skeleton and
// clips, one step of the animation clock and every bone's matrix, and the skin the skinned model
// reads from that mesh. The file is read in this process by the reader's own code, its answer
// going through the same stream the game decodes; an assertion of Assimp's refuses the file here
// as the reader process's death refuses it in the game.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.h"
#include "fuzz_dir.h"
#include "model/animation.h"
#include "model/fbx_import.h"
#include "model/mesh.h"
#include "model/model.h"
#include "platform/fbx_reader.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directory(FuzzDir() / "Models");
    g_moduleDirectory = Utf8ToWide(FuzzDir().string());
    InitFbx();
    FbxImporterSetInProcessReader(g_fbxImporter, FbxReadFileToStream);
    return 0;
}

// Assimp reaches its assertion handler through the dynamic symbol table, so this definition
// takes its place: a failed assertion becomes an exception, which the reader turns into a refusal.
namespace Assimp {
void aiAssertViolation(const char* failedExpression, const char* file, int line) {
    throw std::runtime_error(std::string("Assertion failed: ") + failedExpression + " (" + file + ":" +
                             std::to_string(line) + ")");
}
}  // namespace Assimp

namespace {

// The skin as the skinned model reads it: every influence names a cluster of the mesh with a
// weight from 0 to 1, a point's weights sum to 1 (or it has none), and the model maps them onto
// bones its skeleton has before working out the skin matrices.
void CheckSkin(FbxScene* scene, const FbxMesh* fbxMesh) {
    const int32_t clusters = FbxMeshGetClusterCount(fbxMesh);
    for (int32_t cp = 0; cp < FbxMeshGetControlPointsCount(fbxMesh); ++cp) {
        const FbxSkinInfluences* point = FbxMeshGetInfluences(fbxMesh, cp);
        if (point == nullptr) continue;
        double sum = 0;
        for (int32_t k = 0; k < kFbxMaxInfluences; ++k) {
            if (point->cluster[k] < 0) continue;
            if (point->cluster[k] >= clusters || !(point->weight[k] >= 0 && point->weight[k] <= 1.0001f))
                std::abort();
            sum += point->weight[k];
        }
        if (sum != 0 && std::fabs(sum - 1) > 1e-3) std::abort();
    }
    Model model;
    model.mesh = ExtractMesh(fbxMesh);
    if (model.mesh.positions.empty() || model.mesh.positions.size() > kModelMaxVertices) return;
    LoadAnimation(model.animator, 10.0f, scene);
    LoadSkin(model, fbxMesh, L"fuzz");
    if (!model.skin.enabled) return;
    for (const auto& bones : model.skin.bones) {
        for (int32_t bone : bones) {
            if (bone >= static_cast<int32_t>(model.animator.skeleton.flat.size())) std::abort();
        }
    }
    UpdateSkinMatrices(model);
    MakeSkinnedVertices(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(FuzzDir() / "Models" / "fuzz.fbx", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    FbxScene* scene = FbxSceneCreate(g_fbxManager, "fuzz.fbx");
    if (ImportScene(scene, L"fuzz.fbx")) {
        const std::vector<FbxMesh*> meshes = CollectMeshes(scene);
        if (!meshes.empty()) {
            // A mesh above the vertex buffer's size is not kept, as the model load does.
            MeshData mesh = ExtractMesh(meshes.front());
            if (mesh.positions.size() > kModelMaxVertices) mesh = MeshData{};
            const size_t vertices = mesh.positions.size();
            const uint32_t* indices = GetIndexArray(mesh);
            const LitVertex* array = GetVertexArray(mesh);
            if (mesh.indices.size() % 3 != 0) std::abort();
            for (size_t i = 0; indices != nullptr && array != nullptr && i < mesh.indices.size(); ++i) {
                if (indices[i] >= vertices) std::abort();  // every index names a vertex
            }
            ReleaseArrays(mesh);
        }
        Animator animator;
        LoadAnimation(animator, 10.0f, scene);
        AdvanceAnimation(animator, 0.37);
        for (size_t bone = 0; bone < animator.skeleton.flat.size(); ++bone) {
            EvaluateBoneMatrix(animator, static_cast<int32_t>(bone));
        }
        if (!meshes.empty()) CheckSkin(scene, meshes.front());
    }
    FbxSceneDestroy(scene);
    return 0;
}
