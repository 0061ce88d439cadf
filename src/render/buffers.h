// What every draw shares: the constant block and its buffer, the index buffer, the camera and
// screen matrices, and the helpers that fill buffers, bind shader sets and project points.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "platform/gl_device.h"
#include "render/shaders.h"

// The 288-byte constant block, byte for byte the std140 block "FrameConstants" of the shaders.
struct FrameConstants {
    Matrix world;         // transposed
    Matrix view;          // transposed
    Matrix projection;    // transposed
    Matrix normalMatrix;  // rotation part of world, transposed
    Float4 colour;
    Float4 eye;  // camera eye x, y, z, then 0
};
static_assert(sizeof(FrameConstants) == 288);

constexpr uint32_t kIndexBufferBytes = 0x400000;     // 1,048,576 32-bit indices
constexpr uint32_t kInstanceBufferBytes = 0x100000;  // 1 MiB of instance records

extern GpuBuffer* g_constantBuffer;
extern GpuBuffer* g_indexBuffer;
extern GpuBuffer* g_instanceBuffer;  // per-instance records of instanced draws
extern ShaderSet* g_currentShaderSet;

extern Matrix g_identityMatrix;
extern Matrix g_worldMatrix;
extern Matrix g_viewMatrix;
extern Matrix g_projectionMatrix;
extern Matrix g_screenViewMatrix;
extern Matrix g_screenProjectionMatrix;
extern Float3 g_eyePosition;  // the camera's eye, for lighting; the camera keeps it current

// Replaces the buffer's content with byteCount bytes; a fill larger than the buffer is refused
// (0x80020013) and nothing is copied.
HResult UpdateDynamicBuffer(GpuContext* context, GpuBuffer* buffer, const void* data, uint32_t byteCount);
// Binds the set's program, layout and vertex buffer unless it is bound already; false when the
// set is not loaded.
bool BindShaderSet(ShaderSet& set);
// The normal matrix that UpdateConstants derives from a world matrix (not transposed).
Matrix NormalMatrixOf(const Matrix& world);
void UpdateConstants(const Matrix& world, const Matrix& view, const Matrix& projection, GpuContext* context,
                     GpuBuffer* constantBuffer, Float4 colour);
// Centred screen pixels (y down) and the depth of a world point; depth <= 0 is behind the eye.
Float3 WorldToScreen(const Matrix& viewProjection, Float3 point, float width, float height);
