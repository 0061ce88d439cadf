// The shape routines. Each writes its vertices (and indices) and the constant block, then
// draws; nothing survives a call. Screen-space shapes are drawn with the screen matrices at
// z = 0 after negating y, so callers can think in pixels from the centre with y down.
#include "render/draw_routines.h"

#include <cmath>

#include "core/errors.h"
#include "render/buffers.h"
#include "render/device.h"

namespace {

struct Piece {
    const void* vertices;
    uint32_t vertexCount;
    uint32_t vertexSize;  // bytes of one vertex record
    const uint32_t* indices;
    uint32_t indexCount;
    GpuTopology topology;
};

// True when every index names one of the piece's vertices. GL leaves a draw that reads past the
// vertices written undefined, so such a piece is refused before anything is filled.
bool IndicesInRange(const Piece& piece) {
    for (uint32_t i = 0; i < piece.indexCount; ++i) {
        if (piece.indices[i] >= piece.vertexCount) return false;
    }
    return true;
}

// The common draw sequence: vertices, indices, constants, topology, draw. A set of another
// vertex format would make the fill read past the caller's records, and a refused fill would
// leave the draw reading what the buffer no longer holds, so both end the draw early, as does
// an index past the vertices (reported like a fill the buffer cannot take).
void DrawPrimitives(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, const Piece& piece,
                    const Matrix& world, const Matrix& view, const Matrix& projection, Float4 tint,
                    bool indicesFirst = false) {
    if (!set || !set->loaded || set->stride != piece.vertexSize) return;
    // Sizes are worked out wide so a huge mesh cannot wrap round into a small, accepted fill.
    const uint64_t vertexBytesWide = uint64_t{piece.vertexCount} * piece.vertexSize;
    const uint64_t indexBytesWide = uint64_t{piece.indexCount} * sizeof(uint32_t);
    if (vertexBytesWide > UINT32_MAX || indexBytesWide > UINT32_MAX) return;
    const auto vertexBytes = static_cast<uint32_t>(vertexBytesWide);
    const auto indexBytes = static_cast<uint32_t>(indexBytesWide);
    if (piece.indices && !IndicesInRange(piece)) {
        Failed(kErrorBadIndex, L"Unable to fill buffer with data.");
        return;
    }
    if (indicesFirst && piece.indices &&
        UpdateDynamicBuffer(g_context, indexBuffer, piece.indices, indexBytes) < 0) {
        return;
    }
    if (UpdateDynamicBuffer(g_context, set->vertexBuffer, piece.vertices, vertexBytes) < 0) return;
    if (!indicesFirst && piece.indices &&
        UpdateDynamicBuffer(g_context, indexBuffer, piece.indices, indexBytes) < 0) {
        return;
    }
    UpdateConstants(world, view, projection, g_context, constantBuffer, tint);
    GpuSetTopology(g_context, piece.topology);
    if (piece.indices) {
        GpuDrawIndexed(g_context, piece.indexCount, 0, 0);
    } else {
        GpuDraw(g_context, piece.vertexCount, 0);
    }
}

ColorVertex Coloured(float x, float y, float z, Float4 c) {
    return {x, y, z, c.x, c.y, c.z, c.w};
}

Float4 Multiply(Float4 a, Float4 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

}  // namespace

// Two clockwise triangles over (0, 0) .. (w, h), moved to (x, -y).
void DrawRect2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width, float height,
                float x, float y, Float4 colour, Float4 tint) {
    const ColorVertex vertices[4] = {Coloured(0, 0, 0, colour), Coloured(width, 0, 0, colour),
                                     Coloured(width, height, 0, colour), Coloured(0, height, 0, colour)};
    static const uint32_t kIndices[6] = {0, 2, 1, 0, 3, 2};
    const Piece piece{vertices, 4, sizeof(ColorVertex), kIndices, 6, GpuTopology::kTriangleList};
    DrawPrimitives(set, indexBuffer, constantBuffer, piece, MatrixTranslation(x, -y, 0), g_screenViewMatrix,
                   g_screenProjectionMatrix, tint);
}

// A square of side size centred on the point.
void DrawSquare2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float size, float x,
                  float y, Float4 colour, Float4 tint) {
    DrawRect2D(set, indexBuffer, constantBuffer, size, size, x - size / 2, y + size / 2, colour, tint);
}

// A one-pixel line with a colour at each end.
void DrawLine2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float x0, float y0,
                float x1, float y1, Float4 startColour, Float4 endColour, Float4 tint) {
    const ColorVertex vertices[2] = {Coloured(x0, -y0, 0, startColour), Coloured(x1, -y1, 0, endColour)};
    const Piece piece{vertices, 2, sizeof(ColorVertex), nullptr, 0, GpuTopology::kLineList};
    DrawPrimitives(set, indexBuffer, constantBuffer, piece, g_identityMatrix, g_screenViewMatrix,
                   g_screenProjectionMatrix, tint);
}

// A band thickness wide centred on the segment, built along x and turned into place.
void DrawThickLine2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float thickness,
                     float x0, float y0, float x1, float y1, Float4 startColour, Float4 endColour,
                     Float4 tint) {
    const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const float half = thickness / 2;
    const ColorVertex vertices[4] = {Coloured(0, -half, 0, startColour), Coloured(0, half, 0, startColour),
                                     Coloured(length, -half, 0, endColour),
                                     Coloured(length, half, 0, endColour)};
    static const uint32_t kIndices[6] = {0, 3, 2, 0, 1, 3};
    float sine = 0, cosine = 1;
    ScalarSinCos(&sine, &cosine, std::atan2(y0 - y1, x1 - x0));
    Matrix rotation;
    rotation.m[0][0] = cosine;
    rotation.m[0][1] = sine;
    rotation.m[1][0] = -sine;
    rotation.m[1][1] = cosine;
    const Matrix world = MatrixMultiply(rotation, MatrixTranslation(x0, -y0, 0));
    const Piece piece{vertices, 4, sizeof(ColorVertex), kIndices, 6, GpuTopology::kTriangleList};
    DrawPrimitives(set, indexBuffer, constantBuffer, piece, world, g_screenViewMatrix,
                   g_screenProjectionMatrix, tint);
}

// Four bands, each lengthened by half the thickness at both ends so the corners are filled.
void DrawRectOutline2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width,
                       float height, float x, float y, float thickness, Float4 colour, Float4 tint) {
    const float t = thickness / 2;
    const float edges[4][4] = {{x - t, y, x + width + t, y},
                               {x + width, y + t, x + width, y - height - t},
                               {x + width + t, y - height, x - t, y - height},
                               {x, y - height - t, x, y + t}};
    for (const auto& edge : edges) {
        DrawThickLine2D(set, indexBuffer, constantBuffer, thickness, edge[0], edge[1], edge[2], edge[3],
                        colour, colour, tint);
    }
}

// A fan of 40 triangles around the centre; the mirrored x scale makes the fan clockwise.
void DrawEllipse2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float radiusX,
                   float radiusY, float x, float y, Float4 colour, Float4 tint) {
    ColorVertex vertices[42];
    vertices[0] = Coloured(0, 0, 0, colour);
    for (int k = 0; k <= 40; ++k) {
        const float angle = static_cast<float>(k) * kPi / 20;
        vertices[k + 1] = Coloured(static_cast<float>(std::cos(static_cast<double>(angle))),
                                   static_cast<float>(std::sin(static_cast<double>(angle))), 0, colour);
    }
    uint32_t indices[120];
    for (uint32_t k = 0; k < 40; ++k) {
        indices[3 * k] = k + 1;
        indices[3 * k + 1] = k + 2;
        indices[3 * k + 2] = 0;
    }
    const Matrix world = MatrixMultiply(MatrixScaling(-radiusX, radiusY, 1), MatrixTranslation(x, -y, 0));
    const Piece piece{vertices, 42, sizeof(ColorVertex), indices, 120, GpuTopology::kTriangleList};
    DrawPrimitives(set, indexBuffer, constantBuffer, piece, world, g_screenViewMatrix,
                   g_screenProjectionMatrix, tint);
}

// A world-space line with a colour at each end.
void DrawLine3D(const Matrix& world, Float3 start, Float3 end, Float4 startColour, Float4 endColour,
                Float4 tint) {
    const ColorVertex vertices[2] = {Coloured(start.x, start.y, start.z, startColour),
                                     Coloured(end.x, end.y, end.z, endColour)};
    const Piece piece{vertices, 2, sizeof(ColorVertex), nullptr, 0, GpuTopology::kLineList};
    DrawPrimitives(g_currentShaderSet, g_indexBuffer, g_constantBuffer, piece, world, g_viewMatrix,
                   g_projectionMatrix, tint);
}

// A horizontal quad centred on the world matrix's origin, with both faces, so it is seen from
// above and from below.
void DrawPlane(float width, float depth, Float4 tint) {
    const float w = width / 2, d = depth / 2;
    const LitVertex vertices[4] = {{-w, 0, -d, 0, 1, 0, 0, 0},
                                   {w, 0, -d, 0, 1, 0, 0, 1},
                                   {w, 0, d, 0, 1, 0, 1, 1},
                                   {-w, 0, d, 0, 1, 0, 1, 0}};
    static const uint32_t kIndices[12] = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    const Piece piece{vertices, 4, sizeof(LitVertex), kIndices, 12, GpuTopology::kTriangleList};
    DrawPrimitives(g_currentShaderSet, g_indexBuffer, g_constantBuffer, piece, g_worldMatrix, g_viewMatrix,
                   g_projectionMatrix, tint);
}

// Eight shared corners whose normals run along the diagonals, so the box shades smoothly.
void DrawBox(Float3 halfExtents, Float4 colour, Float4 tint) {
    const float x = halfExtents.x, y = halfExtents.y, z = halfExtents.z;
    const float k = 0.57735026f;  // 1 / sqrt(3)
    const LitVertex vertices[8] = {{-x, -y, -z, -k, -k, -k, 0, 0}, {x, -y, -z, k, -k, -k, 0, 0},
                                   {x, y, -z, k, k, -k, 0, 0},     {-x, y, -z, -k, k, -k, 0, 0},
                                   {-x, -y, z, -k, -k, k, 0, 0},   {x, -y, z, k, -k, k, 0, 0},
                                   {x, y, z, k, k, k, 0, 0},       {-x, y, z, -k, k, k, 0, 0}};
    static const uint32_t kIndices[36] = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4,
                                          6, 2, 3, 6, 3, 7, 6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7};
    const Piece piece{vertices, 8, sizeof(LitVertex), kIndices, 36, GpuTopology::kTriangleList};
    DrawPrimitives(g_currentShaderSet, g_indexBuffer, g_constantBuffer, piece, g_worldMatrix, g_viewMatrix,
                   g_projectionMatrix, Multiply(colour, tint), true);
}

// The mesh's own vertices and indices with the given world matrix.
void DrawMesh(const MeshData& mesh, const Matrix& world, Float4 tint) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return;
    if (mesh.vertices.size() > UINT32_MAX || mesh.indices.size() > UINT32_MAX) return;
    const Piece piece{
        mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size()), sizeof(LitVertex),
        mesh.indices.data(),  static_cast<uint32_t>(mesh.indices.size()),  GpuTopology::kTriangleList};
    DrawPrimitives(g_currentShaderSet, g_indexBuffer, g_constantBuffer, piece, world, g_viewMatrix,
                   g_projectionMatrix, tint);
}
