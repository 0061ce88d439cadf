// Skinned meshes: static mesh buffers filled once, the uniform block of bone matrices
// filled every draw, and the CPU reference of the shader's linear blend skinning.
#include "render/skinning.h"

#include <cmath>

#include "render/buffers.h"
#include "render/device.h"

namespace {

// The block "BoneMatrices": always sent whole, so the bound buffer covers every bone the shader
// could read.
struct BoneBlock {
    Matrix bones[kSkinMaxBones];  // transposed, like the frame constants
};

GpuBuffer* g_boneBuffer = nullptr;

}  // namespace

bool DrawSkinnedMesh(const MeshBuffers& mesh, const Matrix* skinMatrices, uint32_t boneCount,
                     const Matrix& world, Float4 tint) {
    ShaderSet* set = g_currentShaderSet;
    if (set != &g_skinned3DSet || !set->loaded || !MeshBuffersLive(mesh) ||
        mesh.vertexSize != sizeof(SkinnedVertex) || mesh.indexCount == 0)
        return false;
    if (boneCount > kSkinMaxBones || (boneCount > 0 && !skinMatrices)) return false;
    if (!GpuIsLive(g_boneBuffer)) {
        GpuRelease(g_boneBuffer);  // one of a device gone: only forgotten
        g_boneBuffer = nullptr;
        if (GpuCreateBuffer(g_device, GpuBufferKind::kConstant, sizeof(BoneBlock), &g_boneBuffer) < 0)
            return false;
    }
    static BoneBlock block;
    for (uint32_t b = 0; b < kSkinMaxBones; ++b)
        block.bones[b] = b < boneCount ? MatrixTranspose(skinMatrices[b]) : g_identityMatrix;
    if (UpdateDynamicBuffer(g_context, g_boneBuffer, &block, sizeof(block)) < 0) return false;
    GpuSetConstantBuffer(g_context, kGpuBoneMatricesSlot, g_boneBuffer);
    return DrawMeshBuffers(mesh, world, tint);
}

Float3 SkinPosition(const SkinnedVertex& vertex, const Matrix* skinMatrices, uint32_t boneCount) {
    const Float4 rest{vertex.x, vertex.y, vertex.z, 1};
    float left = 1;
    Float4 sum{};
    for (int k = 0; k < 4; ++k) {
        const float weight = vertex.weights[k];
        if (!(weight > 0)) break;  // influences come strongest first: none follows
        left -= weight;
        const auto bone = static_cast<int64_t>(std::lround(vertex.bones[k]));
        const Float4 moved =
            bone >= 0 && bone < boneCount && skinMatrices ? Vector4Transform(rest, skinMatrices[bone]) : rest;
        sum = {sum.x + weight * moved.x, sum.y + weight * moved.y, sum.z + weight * moved.z, 0};
    }
    return {sum.x + left * rest.x, sum.y + left * rest.y, sum.z + left * rest.z};
}
