// Meshes that never change on the GPU: their vertex and index arrays in buffers of their own,
// filled once and checked once, so a frame that draws one sends only its constant block.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "platform/gl_device.h"

// Owns its buffers: released with it, moved but never copied.
struct MeshBuffers {
    GpuBuffer* vertices = nullptr;  // vertex records of vertexSize bytes
    GpuBuffer* indices = nullptr;   // 32-bit triangle indices
    uint32_t vertexSize = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;

    MeshBuffers() = default;
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;
    MeshBuffers(MeshBuffers&& other) noexcept;
    MeshBuffers& operator=(MeshBuffers&& other) noexcept;
    ~MeshBuffers();
};

// Makes the buffers and fills them; false (nothing kept) when the device refuses, when an index
// names no vertex, or for an empty mesh.
bool CreateMeshBuffers(MeshBuffers& mesh, const void* vertices, uint32_t vertexSize, uint32_t vertexCount,
                       const uint32_t* indices, uint32_t indexCount);
void ReleaseMeshBuffers(MeshBuffers& mesh);
// True while the buffers belong to the live device.
bool MeshBuffersLive(const MeshBuffers& mesh);

// Draws the triangle list with the bound shader set, the given world matrix and the camera's
// matrices, as DrawMesh would draw the same arrays; false when the set is not loaded, reads
// another vertex format, or the buffers are not live. Leaves the shared index buffer and the
// set's own vertex buffer bound again.
bool DrawMeshBuffers(const MeshBuffers& mesh, const Matrix& world, Float4 tint);
