// Static mesh buffers: made, checked and filled once; drawn with the shared constant block.
#include "render/mesh_buffers.h"

#include <algorithm>
#include <utility>

#include "render/buffers.h"
#include "render/device.h"
#include "render/shaders.h"

namespace {

// A buffer of the live device holding exactly these bytes.
GpuBuffer* FilledBuffer(GpuBufferKind kind, const void* data, uint32_t bytes) {
    GpuBuffer* buffer = nullptr;
    // A negative result means failure, so the caller gets either a completely filled buffer or
    // null, and a buffer whose fill failed is released here.
    if (GpuCreateBuffer(g_device, kind, bytes, &buffer) < 0) return nullptr;
    if (UpdateDynamicBuffer(g_context, buffer, data, bytes) < 0) {
        GpuRelease(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace

bool CreateMeshBuffers(MeshBuffers& mesh, const void* vertices, uint32_t vertexSize, uint32_t vertexCount,
                       const uint32_t* indices, uint32_t indexCount) {
    // The old buffers go before any check, so every false return leaves the mesh empty, even if it
    // held a valid one before.
    ReleaseMeshBuffers(mesh);
    if (!vertices || !indices || vertexSize == 0 || vertexCount == 0 || indexCount == 0) return false;
    // The sizes are multiplied in 64 bits so that the limit check sees the real value: 200,000,000
    // vertices of 32 bytes make 6,400,000,000, which 32 bits would wrap to 2,105,032,704 and let
    // through.
    const uint64_t vertexBytes = uint64_t{vertexCount} * vertexSize;
    const uint64_t indexBytes = uint64_t{indexCount} * sizeof(uint32_t);
    if (vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX) return false;
    // With 4 vertices, index 3 passes and index 4 rejects the whole mesh.
    if (std::any_of(indices, indices + indexCount, [&](uint32_t i) { return i >= vertexCount; }))
        return false;
    mesh.vertices = FilledBuffer(GpuBufferKind::kVertex, vertices, static_cast<uint32_t>(vertexBytes));
    mesh.indices = FilledBuffer(GpuBufferKind::kIndex, indices, static_cast<uint32_t>(indexBytes));
    // One buffer may exist when the other failed, so both fields are cleared together.
    if (!mesh.vertices || !mesh.indices) {
        ReleaseMeshBuffers(mesh);
        return false;
    }
    mesh.vertexSize = vertexSize;
    mesh.vertexCount = vertexCount;
    mesh.indexCount = indexCount;
    return true;
}

MeshBuffers::MeshBuffers(MeshBuffers&& other) noexcept {
    *this = std::move(other);
}

MeshBuffers& MeshBuffers::operator=(MeshBuffers&& other) noexcept {
    // Moving a mesh onto itself must not release its buffers. Otherwise this side is emptied
    // first, so the swaps leave the source with nulls and zeros and its destructor cannot release
    // the moved buffers.
    if (this != &other) {
        ReleaseMeshBuffers(*this);
        std::swap(vertices, other.vertices);
        std::swap(indices, other.indices);
        std::swap(vertexSize, other.vertexSize);
        std::swap(vertexCount, other.vertexCount);
        std::swap(indexCount, other.indexCount);
    }
    return *this;
}

MeshBuffers::~MeshBuffers() {
    ReleaseMeshBuffers(*this);
}

void ReleaseMeshBuffers(MeshBuffers& mesh) {
    GpuRelease(mesh.vertices);
    GpuRelease(mesh.indices);
    mesh.vertices = nullptr;
    mesh.indices = nullptr;
    mesh.vertexSize = 0;
    mesh.vertexCount = 0;
    mesh.indexCount = 0;
}

bool MeshBuffersLive(const MeshBuffers& mesh) {
    return GpuIsLive(mesh.vertices) && GpuIsLive(mesh.indices);
}

bool DrawMeshBuffers(const MeshBuffers& mesh, const Matrix& world, Float4 tint) {
    ShaderSet* set = g_currentShaderSet;
    // A different stride would make the set read the vertex records at wrong offsets, so the draw
    // is refused before any state changes.
    if (!set || !set->loaded || set->stride != mesh.vertexSize || !MeshBuffersLive(mesh) ||
        mesh.indexCount == 0)
        return false;
    UpdateConstants(world, g_viewMatrix, g_projectionMatrix, g_context, g_constantBuffer, tint);
    GpuSetVertexBuffer(g_context, mesh.vertices, mesh.vertexSize, 0);
    GpuSetIndexBuffer(g_context, mesh.indices, 0);
    GpuSetTopology(g_context, GpuTopology::kTriangleList);
    GpuDrawIndexed(g_context, mesh.indexCount, 0, 0);
    // Later draws that rely on the shared bindings would otherwise read this mesh's buffers.
    GpuSetIndexBuffer(g_context, g_indexBuffer, 0);
    GpuSetVertexBuffer(g_context, set->vertexBuffer, set->stride, set->offset);
    return true;
}
