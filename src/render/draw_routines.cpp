// The shape routines. Each writes its vertices (and indices) and the constant block, then
// draws; nothing survives a call. Screen-space shapes are drawn with the screen matrices at
// z = 0 after negating y, so callers can think in pixels from the centre with y down. A shape
// batch gathers screen shapes placed on the CPU and draws them together with one constant block.
#include "render/draw_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A coloured vertex at x, y, z.
ColorVertex Coloured(float x, float y, float z, Float4 c) {
    return {x, y, z, c.x, c.y, c.z, c.w};
}

// Component-wise product: a colour under a tint.
Float4 Multiply(Float4 a, Float4 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

// A screen-space quad as the routines build it: four corners in its own frame, the two
// clockwise triangles over them, and the world matrix that puts it in place.
struct Quad2D {
    ColorVertex vertices[4];
    const uint32_t* indices;  // six
    Matrix world;
};

// Two clockwise triangles over (0, 0) .. (w, h), moved to (x, -y).
Quad2D RectQuad(float width, float height, float x, float y, Float4 colour) {
    static const uint32_t kIndices[6] = {0, 2, 1, 0, 3, 2};
    return {{Coloured(0, 0, 0, colour), Coloured(width, 0, 0, colour), Coloured(width, height, 0, colour),
             Coloured(0, height, 0, colour)},
            kIndices,
            MatrixTranslation(x, -y, 0)};
}

// A band thickness wide centred on the segment, built along x and turned into place.
Quad2D ThickLineQuad(float thickness, float x0, float y0, float x1, float y1, Float4 startColour,
                     Float4 endColour) {
    static const uint32_t kIndices[6] = {0, 3, 2, 0, 1, 3};
    const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const float half = thickness / 2;
    float sine = 0, cosine = 1;
    ScalarSinCos(&sine, &cosine, std::atan2(y0 - y1, x1 - x0));
    Matrix rotation;
    rotation.m[0][0] = cosine;
    rotation.m[0][1] = sine;
    rotation.m[1][0] = -sine;
    rotation.m[1][1] = cosine;
    return {{Coloured(0, -half, 0, startColour), Coloured(0, half, 0, startColour),
             Coloured(length, -half, 0, endColour), Coloured(length, half, 0, endColour)},
            kIndices,
            MatrixMultiply(rotation, MatrixTranslation(x0, -y0, 0))};
}

// The four edges of an outline, each lengthened by half the thickness at both ends so the
// corners are filled: start and end points, in drawing order.
void OutlineEdges(float width, float height, float x, float y, float thickness, float edges[4][4]) {
    const float t = thickness / 2;
    const float table[4][4] = {{x - t, y, x + width + t, y},
                               {x + width, y + t, x + width, y - height - t},
                               {x + width + t, y - height, x - t, y - height},
                               {x, y - height - t, x, y + t}};
    std::memcpy(edges, table, sizeof(table));
}

// One quad through the common draw sequence with its own world matrix.
void DrawQuad2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, const Quad2D& quad,
                Float4 tint) {
    const Piece piece{quad.vertices, 4, sizeof(ColorVertex), quad.indices, 6, GpuTopology::kTriangleList};
    DrawPrimitives(set, indexBuffer, constantBuffer, piece, quad.world, g_screenViewMatrix,
                   g_screenProjectionMatrix, tint);
}

}  // namespace

// A filled rectangle by its lower-left corner.
void DrawRect2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width, float height,
                float x, float y, Float4 colour, Float4 tint) {
    DrawQuad2D(set, indexBuffer, constantBuffer, RectQuad(width, height, x, y, colour), tint);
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

// A band along the segment with a colour at each end.
void DrawThickLine2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float thickness,
                     float x0, float y0, float x1, float y1, Float4 startColour, Float4 endColour,
                     Float4 tint) {
    DrawQuad2D(set, indexBuffer, constantBuffer,
               ThickLineQuad(thickness, x0, y0, x1, y1, startColour, endColour), tint);
}

// Four bands, one per edge.
void DrawRectOutline2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width,
                       float height, float x, float y, float thickness, Float4 colour, Float4 tint) {
    float edges[4][4];
    OutlineEdges(width, height, x, y, thickness, edges);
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

void DrawLines3D(const Matrix& world, const ColorVertex* vertices, uint32_t vertexCount, Float4 tint) {
    const uint32_t count = vertexCount & ~1u;
    if (vertices == nullptr || count == 0) return;
    const Piece piece{vertices, count, sizeof(ColorVertex), nullptr, 0, GpuTopology::kLineList};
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
void DrawMesh(const MeshArrays& mesh, const Matrix& world, Float4 tint) {
    if (mesh.vertices.size() > UINT32_MAX || mesh.indices.size() > UINT32_MAX) return;
    DrawMesh(mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size()), mesh.indices.data(),
             static_cast<uint32_t>(mesh.indices.size()), world, tint);
}

// A triangle list of lit vertices with the given world matrix and the camera's matrices.
void DrawMesh(const LitVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
              const Matrix& world, Float4 tint) {
    if (vertices == nullptr || indices == nullptr || vertexCount == 0 || indexCount == 0) return;
    const Piece piece{vertices, vertexCount, sizeof(LitVertex),
                      indices,  indexCount,  GpuTopology::kTriangleList};
    DrawPrimitives(g_currentShaderSet, g_indexBuffer, g_constantBuffer, piece, world, g_viewMatrix,
                   g_projectionMatrix, tint);
}

namespace {

// One instance as the instanced vertex stage reads it: world and normal matrices as the
// constant block holds them (transposed), then colour and half extents.
struct BoxInstanceRecord {
    float world[4][4];
    float normal[3][4];
    float colour[4];
    float halfExtents[4];
};
static_assert(sizeof(BoxInstanceRecord) == 144);

constexpr GpuInstanceElement kBoxInstanceElements[9] = {
    {3, GpuFormat::kFloat4, 0},  {4, GpuFormat::kFloat4, 16},   {5, GpuFormat::kFloat4, 32},
    {6, GpuFormat::kFloat4, 48}, {7, GpuFormat::kFloat4, 64},   {8, GpuFormat::kFloat4, 80},
    {9, GpuFormat::kFloat4, 96}, {10, GpuFormat::kFloat4, 112}, {11, GpuFormat::kFloat4, 128},
};

// One box's instance record: its world and normal matrices (transposed), tinted colour and
// half extents.
void FillBoxRecord(BoxInstanceRecord* record, const BoxInstance& box, Float4 tint) {
    const Matrix world = MatrixTranspose(box.world);
    const Matrix normal = MatrixTranspose(NormalMatrixOf(box.world));
    std::memcpy(record->world, world.m, sizeof(record->world));
    std::memcpy(record->normal, normal.m, sizeof(record->normal));
    const Float4 colour = Multiply(box.colour, tint);
    record->colour[0] = colour.x;
    record->colour[1] = colour.y;
    record->colour[2] = colour.z;
    record->colour[3] = colour.w;
    record->halfExtents[0] = box.halfExtents.x;
    record->halfExtents[1] = box.halfExtents.y;
    record->halfExtents[2] = box.halfExtents.z;
    record->halfExtents[3] = 0;
}

}  // namespace

// The unit box once, then the instance records chunk by chunk, one draw per chunk.
void DrawBoxes(const BoxInstance* boxes, uint32_t count, Float4 tint) {
    ShaderSet* set = g_currentShaderSet;
    if (count == 0 || !boxes || set != &g_plain3DInstancedSet || !set->loaded || !g_instanceBuffer) return;
    const float k = 0.57735026f;  // 1 / sqrt(3), as DrawBox
    static const LitVertex kUnitBox[8] = {{-1, -1, -1, -k, -k, -k, 0, 0}, {1, -1, -1, k, -k, -k, 0, 0},
                                          {1, 1, -1, k, k, -k, 0, 0},     {-1, 1, -1, -k, k, -k, 0, 0},
                                          {-1, -1, 1, -k, -k, k, 0, 0},   {1, -1, 1, k, -k, k, 0, 0},
                                          {1, 1, 1, k, k, k, 0, 0},       {-1, 1, 1, -k, k, k, 0, 0}};
    static const uint32_t kIndices[36] = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4,
                                          6, 2, 3, 6, 3, 7, 6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7};
    if (UpdateDynamicBuffer(g_context, g_indexBuffer, kIndices, sizeof(kIndices)) < 0) return;
    if (UpdateDynamicBuffer(g_context, set->vertexBuffer, kUnitBox, sizeof(kUnitBox)) < 0) return;
    // The block still brings view, projection and eye; world and colour come per instance.
    UpdateConstants(g_identityMatrix, g_viewMatrix, g_projectionMatrix, g_context, g_constantBuffer, tint);
    GpuSetTopology(g_context, GpuTopology::kTriangleList);

    static std::vector<BoxInstanceRecord> records;
    const uint32_t perDraw = GpuBufferByteWidth(g_instanceBuffer) / sizeof(BoxInstanceRecord);
    if (perDraw == 0) return;
    const GpuInstanceStream stream{g_instanceBuffer, sizeof(BoxInstanceRecord), kBoxInstanceElements, 9};
    for (uint32_t first = 0; first < count; first += perDraw) {
        const uint32_t n = std::min(perDraw, count - first);
        records.resize(n);
        for (uint32_t i = 0; i < n; ++i) FillBoxRecord(&records[i], boxes[first + i], tint);
        const auto bytes = static_cast<uint32_t>(n * sizeof(BoxInstanceRecord));
        if (UpdateDynamicBuffer(g_context, g_instanceBuffer, records.data(), bytes) < 0) return;
        GpuDrawIndexedInstanced(g_context, 36, 0, stream, n);
    }
}

// The vertices go in as given; the world matrix turns y upwards, as the single-line routine does
// vertex by vertex.
void DrawLines2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer,
                 const ColorVertex* vertices, uint32_t vertexCount, Float4 tint) {
    if (!set || !vertices || set->capacity < 2) return;
    const uint32_t perDraw = set->capacity - set->capacity % 2;  // whole lines only
    const Matrix flip = MatrixScaling(1, -1, 1);
    for (uint32_t first = 0; first + 1 < vertexCount; first += perDraw) {
        const uint32_t left = (vertexCount - first) & ~1u;
        const uint32_t count = left < perDraw ? left : perDraw;
        const Piece piece{vertices + first, count, sizeof(ColorVertex), nullptr, 0, GpuTopology::kLineList};
        DrawPrimitives(set, indexBuffer, constantBuffer, piece, flip, g_screenViewMatrix,
                       g_screenProjectionMatrix, tint);
    }
}

namespace {

// The vertex moved by the world matrix on the CPU, with the sums in the order the vertex stage
// makes them; drawn with the identity world it lands where the matrix would have put it.
ColorVertex Placed(const ColorVertex& vertex, const Matrix& world) {
    const Float4 p = Vector4Transform({vertex.x, vertex.y, vertex.z, 1}, world);
    return {p.x, p.y, p.z, vertex.r, vertex.g, vertex.b, vertex.a};
}

// Starts a run unless the last one has the same topology.
void ExtendRun(ShapeBatch2D& batch, GpuTopology topology, uint32_t count) {
    if (batch.runs.empty() || batch.runs.back().topology != topology) {
        batch.runs.push_back({topology, static_cast<uint32_t>(batch.vertices.size() - count), 0});
    }
    batch.runs.back().count += count;
}

// The quad's two triangles, corners placed, in the order its indices give them.
void BatchQuad(ShapeBatch2D& batch, const Quad2D& quad) {
    ColorVertex corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = Placed(quad.vertices[i], quad.world);
    for (int i = 0; i < 6; ++i) batch.vertices.push_back(corners[quad.indices[i]]);
    ExtendRun(batch, GpuTopology::kTriangleList, 6);
}

}  // namespace

// The corners of RectQuad placed without its matrix: a translation only adds, and each corner is
// the sum the matrix would make (a product by one or zero is exact).
void BatchRect2D(ShapeBatch2D& batch, float width, float height, float x, float y, Float4 colour) {
    const float left = x, right = width + x, top = -y, bottom = height + -y;
    const ColorVertex corners[4] = {Coloured(left, top, 0, colour), Coloured(right, top, 0, colour),
                                    Coloured(right, bottom, 0, colour), Coloured(left, bottom, 0, colour)};
    batch.vertices.insert(batch.vertices.end(),
                          {corners[0], corners[2], corners[1], corners[0], corners[3], corners[2]});
    ExtendRun(batch, GpuTopology::kTriangleList, 6);
}

void BatchThickLine2D(ShapeBatch2D& batch, float thickness, float x0, float y0, float x1, float y1,
                      Float4 startColour, Float4 endColour) {
    BatchQuad(batch, ThickLineQuad(thickness, x0, y0, x1, y1, startColour, endColour));
}

void BatchRectOutline2D(ShapeBatch2D& batch, float width, float height, float x, float y, float thickness,
                        Float4 colour) {
    float edges[4][4];
    OutlineEdges(width, height, x, y, thickness, edges);
    for (const auto& edge : edges) {
        BatchQuad(batch, ThickLineQuad(thickness, edge[0], edge[1], edge[2], edge[3], colour, colour));
    }
}

// Whole lines only: an odd last vertex is left out, as DrawLines2D leaves it.
void BatchLines2D(ShapeBatch2D& batch, const ColorVertex* vertices, uint32_t vertexCount) {
    if (!vertices) return;
    const uint32_t count = vertexCount & ~1u;
    if (count == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        ColorVertex flipped = vertices[i];
        flipped.y = -flipped.y;
        batch.vertices.push_back(flipped);
    }
    ExtendRun(batch, GpuTopology::kLineList, count);
}

void AppendShapeBatch2D(ShapeBatch2D& batch, ShapeBatch2D& more) {
    const auto offset = static_cast<uint32_t>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), more.vertices.begin(), more.vertices.end());
    for (const ShapeBatch2D::Run& run : more.runs)
        batch.runs.push_back({run.topology, offset + run.first, run.count});
    more.vertices.clear();
    more.runs.clear();
}

// One draw per run from a single fill when the whole batch fits the set; else one fill and draw
// per run, or per part of a run that fills the set; whole primitives only.
void DrawShapeBatch2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, ShapeBatch2D& batch,
                      Float4 tint) {
    if (set && set->loaded && set->stride == sizeof(ColorVertex) && !batch.vertices.empty() &&
        batch.vertices.size() <= set->capacity) {
        const auto bytes = static_cast<uint32_t>(batch.vertices.size() * sizeof(ColorVertex));
        if (UpdateDynamicBuffer(g_context, set->vertexBuffer, batch.vertices.data(), bytes) >= 0) {
            UpdateConstants(g_identityMatrix, g_screenViewMatrix, g_screenProjectionMatrix, g_context,
                            constantBuffer, tint);
            for (const ShapeBatch2D::Run& run : batch.runs) {
                GpuSetTopology(g_context, run.topology);
                GpuDraw(g_context, run.count, run.first);
            }
        }
    } else if (set && set->capacity >= 3) {
        for (const ShapeBatch2D::Run& run : batch.runs) {
            const uint32_t primitive = run.topology == GpuTopology::kLineList ? 2 : 3;
            const uint32_t perDraw = set->capacity - set->capacity % primitive;
            for (uint32_t done = 0; done < run.count; done += perDraw) {
                const uint32_t count = std::min(perDraw, run.count - done);
                const Piece piece{batch.vertices.data() + run.first + done,
                                  count,
                                  sizeof(ColorVertex),
                                  nullptr,
                                  0,
                                  run.topology};
                DrawPrimitives(set, indexBuffer, constantBuffer, piece, g_identityMatrix, g_screenViewMatrix,
                               g_screenProjectionMatrix, tint);
            }
        }
    }
    batch.vertices.clear();
    batch.runs.clear();
}
