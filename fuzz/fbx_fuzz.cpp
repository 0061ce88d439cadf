// FBX files from any bytes, through the whole model load as start-up does it: the import from the
// Models folder, the first mesh below the root with its vertex and index arrays, the skeleton and
// clips, one step of the animation clock and every bone's matrix.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "fuzz_dir.h"
#include "model/animation.h"
#include "model/fbx_import.h"
#include "model/mesh.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directory(FuzzDir() / "Models");
    g_moduleDirectory = Utf8ToWide(FuzzDir().string());
    InitFbx();
    return 0;
}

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
    }
    FbxSceneDestroy(scene);
    return 0;
}
