// The animated model: one FBX file's first mesh below the root, its skeleton and clips.
#include "model/model.h"

#include <algorithm>
#include <unordered_map>

#include "core/config.h"
#include "core/log.h"
#include "platform/system.h"
#include "render/buffers.h"
#include "render/draw_routines.h"
#include "render/text.h"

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
        // Where the mesh's own buffers cannot be made, its whole vertex array goes with each draw
        // into a buffer of fixed size: a larger mesh could not be drawn then, so it is not kept.
        if (mesh.positions.size() > kModelMaxVertices) {
            LogMessage(L"FBX mesh of '" + ModelNameFromFileName(fileName) + L"' has " +
                           std::to_wstring(mesh.positions.size()) + L" vertices, more than the " +
                           std::to_wstring(kModelMaxVertices) + L" a model may have; it is not drawn.\n",
                       kConsoleWarning, true);
        } else {
            model.mesh = std::move(mesh);
            ReleaseMeshBuffers(model.rigidBuffers);  // made afresh from this mesh at its first draw
        }
    }
    LoadAnimation(model.animator, 10.0f, scene);
    if (g_skinnedModel && !model.mesh.positions.empty())
        LoadSkin(model, meshes.front(), ModelNameFromFileName(fileName));
}

namespace {

Matrix ToMatrix(const FbxAMatrix& source) {
    Matrix result;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) result.m[r][c] = static_cast<float>(FbxAMatrixGet(source, r, c));
    }
    return result;
}

}  // namespace

// Clusters find their bone through the scene node of their name, the way bones find theirs. An
// influence of a cluster that is no bone of the skeleton is dropped and the vertex's other
// weights make up for it.
void LoadSkin(Model& model, const FbxMesh* mesh, const std::wstring& modelName) {
    ModelSkin& skin = model.skin;
    ReleaseMeshBuffers(skin.buffers);
    skin = ModelSkin{};
    const Skeleton& skeleton = model.animator.skeleton;
    const size_t vertexCount = model.mesh.positions.size();

    // A file may bring as many clusters as nodes: looked up, not searched.
    std::unordered_map<const FbxNode*, int32_t> boneOfNode;
    for (const Bone* bone : skeleton.flat) {
        if (bone->node != nullptr) boneOfNode.emplace(bone->node, bone->index);
    }
    std::vector<int32_t> boneOf(static_cast<size_t>(std::max(FbxMeshGetClusterCount(mesh), 0)), -1);
    skin.inverseBind.assign(skeleton.flat.size(), MatrixIdentity());
    for (size_t c = 0; c < boneOf.size(); ++c) {
        const FbxSkinCluster* cluster = FbxMeshGetCluster(mesh, static_cast<int32_t>(c));
        const auto found = boneOfNode.find(FbxSceneFindNodeByName(model.animator.scene, cluster->boneName));
        if (found == boneOfNode.end()) continue;
        boneOf[c] = found->second;
        skin.inverseBind[static_cast<size_t>(found->second)] = ToMatrix(cluster->inverseBind);
    }

    bool anyInfluence = false;
    skin.bones.assign(vertexCount, {-1, -1, -1, -1});
    skin.weights.assign(vertexCount, {0, 0, 0, 0});
    for (size_t k = 0; k < vertexCount; ++k) {
        const FbxSkinInfluences* influences = FbxMeshGetInfluences(mesh, static_cast<int32_t>(k));
        if (influences == nullptr) continue;
        float sum = 0;
        int32_t kept = 0;
        for (int32_t j = 0; j < kFbxMaxInfluences; ++j) {
            const int32_t cluster = influences->cluster[j];
            if (cluster < 0 || static_cast<size_t>(cluster) >= boneOf.size() || boneOf[cluster] < 0) continue;
            skin.bones[k][kept] = boneOf[cluster];
            skin.weights[k][kept] = influences->weight[j];
            sum += influences->weight[j];
            ++kept;
        }
        if (!(sum > 0)) continue;
        for (float& weight : skin.weights[k]) weight /= sum;
        anyInfluence = true;
    }

    if (!anyInfluence) {
        LogMessage(L"FBX mesh of '" + modelName + L"' has no bone influences; it is drawn rigid.\n",
                   kConsoleWarning, true);
        skin = ModelSkin{};
        return;
    }
    if (skeleton.flat.size() > kSkinMaxBones) {
        LogMessage(L"FBX skeleton of '" + modelName + L"' has " + std::to_wstring(skeleton.flat.size()) +
                       L" bones, more than the " + std::to_wstring(kSkinMaxBones) +
                       L" a skinned model may have; it is drawn rigid.\n",
                   kConsoleWarning, true);
        skin = ModelSkin{};
        return;
    }
    if (!MatrixInverse(&skin.meshGlobalInverse, ToMatrix(mesh->globalTransform))) {
        LogMessage(L"FBX mesh of '" + modelName + L"' has a transform without inverse; it is drawn rigid.\n",
                   kConsoleWarning, true);
        skin = ModelSkin{};
        return;
    }
    skin.modelName = modelName;
    skin.enabled = true;
}

namespace {

// The next frame's pose: no bone of it asked yet.
void StartPose(Model& model) {
    const size_t count = model.animator.skeleton.flat.size();
    model.pose.bones.resize(count);
    model.pose.done.assign(count, 0);
}

// The bone's EvaluateBoneMatrix of the pose, asked of the evaluator the first time only.
const Matrix& PoseBoneMatrix(Model& model, int32_t boneIndex) {
    ModelPose& pose = model.pose;
    if (pose.bones.size() != model.animator.skeleton.flat.size()) StartPose(model);  // never started
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= pose.bones.size()) return g_identityMatrix;
    const auto i = static_cast<size_t>(boneIndex);
    if (!pose.done[i]) {
        pose.bones[i] = EvaluateBoneMatrix(model.animator, boneIndex);
        pose.done[i] = 1;
    }
    return pose.bones[i];
}

// Globals first, from the roots down (the flat list has every parent before its children), then
// each turned into its skin matrix.
void MakeSkinMatrices(Model& model) {
    ModelSkin& skin = model.skin;
    const std::vector<Bone*>& flat = model.animator.skeleton.flat;
    skin.skinMatrices.resize(flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        const Matrix& local = PoseBoneMatrix(model, static_cast<int32_t>(i));
        const Bone* parent = flat[i]->parent;
        skin.skinMatrices[i] =
            parent != nullptr && parent->index >= 0 && static_cast<size_t>(parent->index) < i
                ? MatrixMultiply(local, skin.skinMatrices[static_cast<size_t>(parent->index)])
                : local;
    }
    for (size_t i = 0; i < flat.size(); ++i) {
        const Matrix& inverseBind = i < skin.inverseBind.size() ? skin.inverseBind[i] : g_identityMatrix;
        skin.skinMatrices[i] =
            MatrixMultiply(MatrixMultiply(inverseBind, skin.skinMatrices[i]), skin.meshGlobalInverse);
    }
}

}  // namespace

void UpdateSkinMatrices(Model& model) {
    StartPose(model);
    MakeSkinMatrices(model);
}

std::vector<SkinnedVertex> MakeSkinnedVertices(Model& model) {
    const LitVertex* lit = GetVertexArray(model.mesh);
    const size_t count = model.mesh.positions.size();
    std::vector<SkinnedVertex> vertices(count);
    for (size_t k = 0; k < count; ++k) {
        SkinnedVertex& vertex = vertices[k];
        vertex = {lit[k].x, lit[k].y, lit[k].z, lit[k].nx, lit[k].ny, lit[k].nz, lit[k].u, lit[k].v, {}, {}};
        for (int j = 0; j < 4; ++j) {
            const bool used = k < model.skin.bones.size() && model.skin.bones[k][j] >= 0;
            vertex.bones[j] = used ? static_cast<float>(model.skin.bones[k][j]) : 0.0f;
            vertex.weights[j] = used ? model.skin.weights[k][j] : 0.0f;
        }
    }
    return vertices;
}

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};
constexpr Float4 kBlue{0, 0, 1, 1};
constexpr Float4 kGreen{0, 1, 0, 1};
constexpr uint32_t kJointNameColour = 0xFFFF8080u;  // 0xAABBGGRR: a light blue

// The file is Z up: -pi/2 about X turns its Z axis onto the world's Y axis.
const Matrix kZUpToYUp = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};

// Where the origin of a's space lands under b: the translation of a x b, from a's last row alone
// (the same products in the same order as the whole product makes for that row).
Float3 PlacedOrigin(const Matrix& a, const Matrix& b) {
    const Float4 origin = Vector4Transform({a.m[3][0], a.m[3][1], a.m[3][2], a.m[3][3]}, b);
    return {origin.x, origin.y, origin.z};
}

// The same for the point (0, 0.1, 0) of a's space: a translated by it first, as
// MatrixTranslation(0, 0.1f, 0) x a x b would place it.
Float3 PlacedTip(const Matrix& a, const Matrix& b) {
    const Float4 tip = Vector4Transform({0, 0.1f, 0, 1}, a);
    const Float4 placed = Vector4Transform(tip, b);
    return {placed.x, placed.y, placed.z};
}

Float3 Project(const Matrix& viewProjection, Float3 point) {
    return WorldToScreen(viewProjection, point, static_cast<float>(g_resolutionX),
                         static_cast<float>(g_resolutionY));
}

// The model drawn rigid from now on: its skinned buffers could not be made. Said once.
void GiveUpSkin(Model& model) {
    LogMessage(L"FBX mesh of '" + model.skin.modelName +
                   L"' cannot have the buffers of a skinned draw; it is drawn rigid.\n",
               kConsoleWarning, true);
    ReleaseMeshBuffers(model.skin.buffers);
    model.skin.enabled = false;
}

// The skinned draw, when the model has a skin and the skinned set is there; false when the rigid
// mesh must be drawn instead. The mesh's buffers are made at the first draw (and again for a new
// device); after that only the skin matrices are sent.
bool DrawSkinned(Model& model, const Matrix& world) {
    ModelSkin& skin = model.skin;
    if (!g_skinnedModel || !skin.enabled || !g_skinned3DSet.loaded || !GpuIsLive(g_skinned3DSet.pixelShader))
        return false;
    if (!MeshBuffersLive(skin.buffers)) {
        const std::vector<SkinnedVertex> vertices = MakeSkinnedVertices(model);
        if (!CreateMeshBuffers(skin.buffers, vertices.data(), sizeof(SkinnedVertex),
                               static_cast<uint32_t>(vertices.size()), GetIndexArray(model.mesh),
                               static_cast<uint32_t>(model.mesh.indices.size()))) {
            GiveUpSkin(model);
            return false;
        }
    }
    MakeSkinMatrices(model);
    ShaderSet* remembered = g_currentShaderSet;
    BindShaderSet(g_skinned3DSet);
    const bool drawn = DrawSkinnedMesh(skin.buffers, skin.skinMatrices.data(),
                                       static_cast<uint32_t>(skin.skinMatrices.size()), world, kWhite);
    if (remembered != nullptr) BindShaderSet(*remembered);
    if (!drawn) GiveUpSkin(model);
    return drawn;
}

// The rigid draw from the mesh's own buffers, made at the first draw with the lit set bound (and
// again for a new device): the mesh never changes, so a frame sends only its constant block.
// False when they cannot be made or drawn; DrawMesh then sends the arrays with the draw.
bool DrawRigid(Model& model, const Matrix& world, uint32_t vertexCount, uint32_t indexCount) {
    if (!g_currentShaderSet || g_currentShaderSet->stride != sizeof(LitVertex)) return false;
    if (!MeshBuffersLive(model.rigidBuffers) &&
        !CreateMeshBuffers(model.rigidBuffers, GetVertexArray(model.mesh), sizeof(LitVertex), vertexCount,
                           GetIndexArray(model.mesh), indexCount)) {
        return false;
    }
    return DrawMeshBuffers(model.rigidBuffers, world, kWhite);
}

}  // namespace

// The mesh drawn rigidly at g_worldMatrix (scaled, Z up turned to Y up), then the skeleton view of
// the first root bone on top.
void DrawModel(Model& model) {
    if (model.mesh.positions.empty()) return;
    const Matrix scale = MatrixScaling(model.scale.x, model.scale.y, model.scale.z);
    const Matrix world = MatrixMultiply(MatrixMultiply(scale, kZUpToYUp), g_worldMatrix);
    const auto vertexCount = static_cast<uint32_t>(model.mesh.positions.size());
    const auto indexCount = static_cast<uint32_t>(model.mesh.indices.size());
    StartPose(model);
    if (!DrawSkinned(model, world) && !DrawRigid(model, world, vertexCount, indexCount)) {
        DrawMesh(GetVertexArray(model.mesh), vertexCount, GetIndexArray(model.mesh), indexCount, world,
                 kWhite);
    }

    Skeleton& skeleton = model.animator.skeleton;
    if (!skeleton.roots.empty())
        DrawSkeleton(model, g_worldMatrix, g_identityMatrix, skeleton.roots.front(), true);
}

namespace {

// The skeleton view's shapes, gathered over one whole recursion and sent in one fill and two draws
// when its outermost call ends: every square, then every bone line. Drawn one by one, each shape would be
// a draw with its own constant block, and a software rasteriser copies its whole pipeline state
// for every draw. The view is drawn with the depth test on and lies at one depth, so where
// shapes overlap the first drawn keeps the pixel: a square stays whole under every line.
struct SkeletonBatch {
    ShapeBatch2D squares;
    ShapeBatch2D lines;
    int openCalls = 0;
    // What every bone of one recursion shares, worked out by its outermost call: the camera's
    // matrix, bone space to world, and the joint of the parent the next call is made for.
    Matrix viewProjection;
    Matrix boneToWorld;
    Float3 parentJoint;
};

SkeletonBatch g_skeletonBatch;

// A 4 x 4 pixel joint square centred on the point, as DrawSquare2D would draw it.
void BatchSquare(float x, float y, Float4 colour) {
    constexpr float kSize = 4;
    BatchRect2D(g_skeletonBatch.squares, kSize, kSize, x - kSize / 2, y + kSize / 2, colour);
}

}  // namespace

// One bone of the skeleton view and, recursively, its children: a square on each visible joint
// (green for leaves, blue with the name for inner joints) and a line from the parent's joint.
void DrawSkeleton(Model& model, const Matrix& world, const Matrix& parentGlobal, const Bone& bone,
                  bool root) {
    SkeletonBatch& batch = g_skeletonBatch;
    // Inner calls draw nothing themselves and find the plain set bound by the outermost.
    ShaderSet* remembered = g_currentShaderSet;
    if (batch.openCalls == 0) BindShaderSet(g_plainSet512);
    if (!model.animator.skeleton.built) {
        if (remembered != nullptr) BindShaderSet(*remembered);
        return;
    }
    const bool outermost = batch.openCalls++ == 0;
    if (outermost) {
        batch.viewProjection = MatrixMultiply(g_viewMatrix, g_projectionMatrix);
        // Bone transforms are in centimetres, the mesh in metres.
        batch.boneToWorld = MatrixMultiply(
            MatrixScaling(0.01f * model.scale.x, 0.01f * model.scale.y, 0.01f * model.scale.z), world);
    }
    const Matrix& viewProjection = batch.viewProjection;
    const Matrix& boneToWorld = batch.boneToWorld;

    Matrix parent = parentGlobal;
    if (root) {
        const Float3 origin = Project(viewProjection, {world.m[3][0], world.m[3][1], world.m[3][2]});
        if (origin.z > 0) BatchSquare(origin.x, origin.y, kBlue);
        parent = g_identityMatrix;
    }

    const Matrix global = MatrixMultiply(PoseBoneMatrix(model, bone.index), parent);
    // An inner call's parent joint is its caller's joint, already projected; a root has none.
    const Float3 parentJoint = root        ? Float3{}
                               : outermost ? Project(viewProjection, PlacedOrigin(parent, boneToWorld))
                                           : batch.parentJoint;
    const Float3 joint = Project(viewProjection, PlacedOrigin(global, boneToWorld));

    if (joint.z > 0) {
        if (bone.children.empty()) {
            BatchSquare(joint.x, joint.y, kGreen);
        } else {
            BatchSquare(joint.x, joint.y, kBlue);
            const Float3 tip = Project(viewProjection, PlacedTip(global, boneToWorld));
            if (tip.z > 0) {
                QueueText(g_consolasText, bone.name, 12, tip.x + g_screenRight + 1, tip.y + g_screenTop + 1,
                          kJointNameColour, 0);
            }
        }
        if (!root && parentJoint.z > 0) {
            const ColorVertex line[2] = {
                {parentJoint.x, parentJoint.y, 0, kBlue.x, kBlue.y, kBlue.z, kBlue.w},
                {joint.x, joint.y, 0, kBlue.x, kBlue.y, kBlue.z, kBlue.w}};
            BatchLines2D(batch.lines, line, 2);
        }
    }
    for (const Bone& child : bone.children) {
        batch.parentJoint = joint;
        DrawSkeleton(model, world, global, child, false);
    }
    if (--batch.openCalls == 0) {
        AppendShapeBatch2D(batch.squares, batch.lines);  // one fill: every square, then every line
        DrawShapeBatch2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, batch.squares, kWhite);
        if (remembered != nullptr) BindShaderSet(*remembered);
    }
}
