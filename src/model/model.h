// The animated model: its mesh, its animator with skeleton and clips, and a scale, loaded from
// one FBX file of the Models folder.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/math.h"
#include "model/animation.h"
#include "model/fbx_import.h"
#include "model/mesh.h"
#include "render/skinning.h"

// What drawing a model skinned needs: which bones pull each vertex, how each bone was bound, and
// the mesh's buffers on the GPU, made at the first skinned draw. A model whose buffers cannot be
// made says so once and is drawn rigid from then on.
struct ModelSkin {
    std::vector<std::array<int32_t, 4>> bones;  // per vertex: indices into the flat bone list, -1 unused
    std::vector<std::array<float, 4>> weights;  // per vertex: strongest first, summing to 1 (or 0)
    std::vector<Matrix> inverseBind;            // per bone of the flat list: mesh space to the bone's at bind
    Matrix meshGlobalInverse;                   // back from the scene's space into the mesh's own
    std::vector<Matrix> skinMatrices;           // per bone, of the last frame drawn
    MeshBuffers buffers;  // SkinnedVertex records
    std::wstring modelName;  // for the warning of buffers that cannot be made
    bool enabled = false;    // the model has influences and a skeleton the shader can hold
};

// The bones' matrices of the frame being drawn: each asked of the evaluator at most once per
// frame, when the skin or the skeleton view first needs it, and shared by both.
struct ModelPose {
    std::vector<Matrix> bones;  // EvaluateBoneMatrix of each bone of the flat list
    std::vector<uint8_t> done;  // 1 once the bone's matrix of this frame is in bones
};

struct Model {
    MeshData mesh;
    MeshBuffers rigidBuffers;  // the mesh's lit vertices, made at the first rigid draw
    Animator animator;
    Float3 scale;
    ModelSkin skin;
    ModelPose pose;
};

// Imports the file, takes the first mesh below the scene's root and loads skeleton and clips.
// A failed import leaves the model empty; a scene without a usable mesh leaves the mesh empty.
void LoadModel(Model& model, const std::wstring& fileName, float scaleX, float scaleY, float scaleZ);
// Reads the mesh's bone influences and inverse bind matrices, mapped onto the skeleton; the model
// is drawn skinned only when it has both. Called by LoadModel when SkinnedModel is on.
void LoadSkin(Model& model, const FbxMesh* mesh, const std::wstring& modelName);
// Draws the model at g_worldMatrix with its skeleton view; nothing while it has no mesh. The mesh
// is drawn skinned when SkinnedModel is on and the model has a skin, else rigid.
void DrawModel(Model& model);
// The skin matrix of every bone of the flat list for the current clip and time: inverse bind x
// the bone's global matrix, taken back into the mesh's space. Stored in the model's skin. The
// pose is taken afresh; DrawModel takes it once for the skin and the skeleton view together.
void UpdateSkinMatrices(Model& model);
// The vertex array the skinned draw sends once: the rigid one with bones and weights.
std::vector<SkinnedVertex> MakeSkinnedVertices(Model& model);
// One bone of the skeleton view and those below it, from the pose DrawModel took for the frame.
void DrawSkeleton(Model& model, const Matrix& world, const Matrix& parentGlobal, const Bone& bone, bool root);
