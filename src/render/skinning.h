// Skinned meshes on the GPU: the vertex and index arrays in mesh buffers (SkinnedVertex records),
// filled once, and per frame only the bones' skin matrices; plus the same linear blend skinning on the CPU,
// which says what the shader "skinned_3D" computes for one vertex.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "platform/gl_device.h"
#include "render/mesh_buffers.h"
#include "render/shaders.h"

// The bones the block "BoneMatrices" of "skinned_3D" holds.
constexpr uint32_t kSkinMaxBones = 128;

// Draws the mesh with g_skinned3DSet, which the caller has bound: its vertices moved by the skin
// matrices (row vectors, bind pose to current pose in the mesh's space; at most kSkinMaxBones),
// then placed by the world matrix and lit like "plain_3D". Leaves the shared index buffer and the
// set's own vertex buffer bound again. False when nothing was drawn: the set is not bound, the
// buffers are not live, or the bone block's buffer cannot be made.
bool DrawSkinnedMesh(const MeshBuffers& mesh, const Matrix* skinMatrices, uint32_t boneCount,
                     const Matrix& world, Float4 tint);

// Where "skinned_3D" puts the vertex in the mesh's space (before the world matrix): the weighted
// sum of the vertex moved by each of its bones, plus the weight left over (1 - the sum of its
// weights) of the vertex where it lies. Influences end at the first weight that is not positive;
// a bone index beyond boneCount counts as the identity.
Float3 SkinPosition(const SkinnedVertex& vertex, const Matrix* skinMatrices, uint32_t boneCount);
