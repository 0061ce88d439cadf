// A model's triangle mesh: one vertex per FBX control point, a triangle list over them, and the
// vertex and index arrays built at the first draw with angle-weighted smooth normals.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math.h"
#include "platform/fbx.h"
#include "render/shaders.h"

// The most vertices a model may have: the capacity of the world pass's lit vertex buffer.
constexpr uint32_t kModelMaxVertices = 2018;

struct MeshData {
    std::unique_ptr<uint32_t[]> indexArray;        // copy of indices, made by GetIndexArray
    std::unique_ptr<LitVertex[]> vertexArray;      // made by GetVertexArray
    std::vector<uint32_t> indices;                 // three per triangle, each a control point index
    std::vector<Float3> positions;                 // one per control point up to the highest used
    std::vector<Float3> normals;                   // as positions, or empty without a normal element
    std::vector<std::vector<Float3>> faceNormals;  // angle-weighted face normals per vertex
    std::vector<Float2> uvs;                       // as positions (u flipped), or empty
};

// The mesh's polygons as triangles over its control points. Polygons of more than three corners
// are split into a fan around their first corner; polygons of fewer corners, and polygons naming
// a control point the mesh does not have, are left out. A mesh without any triangle gives an
// empty MeshData.
MeshData ExtractMesh(const FbxMesh* mesh);
// The index array (size of indices), built on first use.
const uint32_t* GetIndexArray(MeshData& mesh);
// The vertex array (size of positions), built on first use with smooth normals.
const LitVertex* GetVertexArray(MeshData& mesh);
// Frees both arrays.
void ReleaseArrays(MeshData& mesh);
// Sets each vertex normal to the normalized sum of the face normals of its triangles, each
// weighted by the triangle's angle at that vertex, and records those weighted normals per vertex.
// Triangles naming a vertex beyond the count are skipped.
void ComputeSmoothNormals(LitVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                          uint32_t indexCount, std::vector<std::vector<Float3>>& faceNormals);
