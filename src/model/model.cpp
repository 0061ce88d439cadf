// The animated model: one FBX file's first mesh below the root, its skeleton and clips.
#include "model/model.h"

#include "core/log.h"
#include "platform/system.h"

void LoadModel(Model& model, const std::wstring& fileName, float scaleX, float scaleY, float scaleZ) {
    model.scale = {scaleX, scaleY, scaleZ};
    FbxScene* scene = FbxSceneCreate(g_fbxManager, WideToUtf8(fileName));
    if (!ImportScene(scene, fileName)) return;  // the model stays empty

    const std::vector<FbxMesh*> meshes = CollectMeshes(scene);
    if (meshes.empty()) {
        LogMessage(L"FBX scene '" + ModelNameFromFileName(fileName) + L"' has no mesh below its root node.\n",
                   kConsoleWarning, true);
    } else {
        MeshData mesh = ExtractMesh(meshes.front());
        // The whole vertex array is uploaded every frame into a buffer of fixed size: a larger
        // mesh could never be drawn, so it is not kept.
        if (mesh.positions.size() > kModelMaxVertices) {
            LogMessage(L"FBX mesh of '" + ModelNameFromFileName(fileName) + L"' has " +
                           std::to_wstring(mesh.positions.size()) + L" vertices, more than the " +
                           std::to_wstring(kModelMaxVertices) + L" a model may have; it is not drawn.\n",
                       kConsoleWarning, true);
        } else {
            model.mesh = std::move(mesh);
        }
    }
    LoadAnimation(model.animator, 10.0f, scene);
}

// Drawing the model and its skeleton view is still to be written.
void DrawModel(Model& /*model*/) {}

void DrawSkeleton(Model& /*model*/, const Matrix& /*world*/, const Matrix& /*parentGlobal*/,
                  const Bone& /*bone*/, bool /*root*/) {}

void DrawPlayerModel() {}
