// Immediate-mode shapes: screen-space rectangles, squares, lines, bands, outlines and ellipses
// (pixels, origin at the back buffer's centre, y down) and world-space lines, the ground
// plane, boxes and meshes. The caller binds a shader set of the matching vertex format and
// chooses the depth state; every routine refills the buffers right before its draw. A shape batch
// draws many screen shapes in a few draws.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math.h"
#include "platform/gl_device.h"
#include "render/shaders.h"

// Arrays ready to draw: lit vertices and 32-bit triangle indices.
struct MeshArrays {
    std::vector<LitVertex> vertices;
    std::vector<uint32_t> indices;
};

// Screen-space routines fill the given set (callers pass g_currentShaderSet, g_indexBuffer and
// g_constantBuffer). A rectangle is given by its lower-left corner and extends right and up.
void DrawRect2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width, float height,
                float x, float y, Float4 colour, Float4 tint);
void DrawSquare2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float size, float x,
                  float y, Float4 colour, Float4 tint);
void DrawLine2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float x0, float y0,
                float x1, float y1, Float4 startColour, Float4 endColour, Float4 tint);
void DrawThickLine2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float thickness,
                     float x0, float y0, float x1, float y1, Float4 startColour, Float4 endColour,
                     Float4 tint);
void DrawRectOutline2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float width,
                       float height, float x, float y, float thickness, Float4 colour, Float4 tint);
void DrawEllipse2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, float radiusX,
                   float radiusY, float x, float y, Float4 colour, Float4 tint);

// World-space routines draw with g_currentShaderSet, g_viewMatrix and g_projectionMatrix.
void DrawLine3D(const Matrix& world, Float3 start, Float3 end, Float4 startColour, Float4 endColour,
                Float4 tint);
// A line list, vertices in pairs; an odd last vertex is left out. Lines of one colour give the
// same picture as drawn one by one, in one draw.
void DrawLines3D(const Matrix& world, const ColorVertex* vertices, uint32_t vertexCount, Float4 tint);
void DrawPlane(float width, float depth, Float4 tint);
void DrawBox(Float3 halfExtents, Float4 colour, Float4 tint);
void DrawMesh(const MeshArrays& mesh, const Matrix& world, Float4 tint);
// The same from plain arrays, for meshes that keep their own storage (models).
void DrawMesh(const LitVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
              const Matrix& world, Float4 tint);

// One box of an instanced draw: what DrawBox takes, with its world matrix.
struct BoxInstance {
    Matrix world;
    Float3 halfExtents;
    Float4 colour;  // multiplied by the tint, as DrawBox does
};

// Every box in as few draws as the instance buffer allows (one for up to 7281 boxes), with
// g_plain3DInstancedSet bound by the caller. The picture is the one DrawBox gives for each box
// in turn with g_worldMatrix set to its world matrix.
void DrawBoxes(const BoxInstance* boxes, uint32_t count, Float4 tint);

// Many one-pixel lines in one draw: vertices in pairs, each pair a line from its first to its
// second vertex, positions in centred screen pixels (y down) with their colours. Lists longer
// than the set holds are drawn in several calls.
void DrawLines2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer,
                 const ColorVertex* vertices, uint32_t vertexCount, Float4 tint);

// Screen-space shapes gathered to be drawn together. Rectangles, bands, outlines and one-pixel
// lines keep the order they were added in; each run of triangles or of lines is one draw. The
// batch places every shape on the CPU the way its own routine's world matrix places it, so the
// draws share one constant block (a software rasteriser keeps a copy of the pipeline state for
// every change of it) and the pixels are those of drawing the shapes one by one.
struct ShapeBatch2D {
    struct Run {
        GpuTopology topology;
        uint32_t first;  // first vertex of the run
        uint32_t count;  // vertices: three per triangle, two per line
    };
    std::vector<ColorVertex> vertices;  // placed, y up, for the identity world
    std::vector<Run> runs;
};

// Moves the shapes of more to the end of batch, after its own; more is left empty.
void AppendShapeBatch2D(ShapeBatch2D& batch, ShapeBatch2D& more);
// What DrawRect2D, DrawThickLine2D and DrawRectOutline2D draw, added to the batch.
void BatchRect2D(ShapeBatch2D& batch, float width, float height, float x, float y, Float4 colour);
void BatchThickLine2D(ShapeBatch2D& batch, float thickness, float x0, float y0, float x1, float y1,
                      Float4 startColour, Float4 endColour);
void BatchRectOutline2D(ShapeBatch2D& batch, float width, float height, float x, float y, float thickness,
                        Float4 colour);
// Lines as DrawLines2D takes them: vertices in pairs, centred screen pixels with y down.
void BatchLines2D(ShapeBatch2D& batch, const ColorVertex* vertices, uint32_t vertexCount);
// Draws the runs in order into the given set (a run longer than the set holds in several
// draws) with the screen matrices and the tint, then empties the batch, keeping its storage.
void DrawShapeBatch2D(ShaderSet* set, GpuBuffer* indexBuffer, GpuBuffer* constantBuffer, ShapeBatch2D& batch,
                      Float4 tint);
