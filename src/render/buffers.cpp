// The shared constant and index buffers, the matrices of the 3D camera and of screen-space
// drawing, and the helpers every drawing routine goes through.
#include "render/buffers.h"

#include <cstring>

#include "core/config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "render/device.h"
#include "render/renderer.h"

GpuBuffer* g_constantBuffer = nullptr;
GpuBuffer* g_indexBuffer = nullptr;
GpuBuffer* g_instanceBuffer = nullptr;
ShaderSet* g_currentShaderSet = nullptr;

Matrix g_identityMatrix;
Matrix g_worldMatrix;
Matrix g_viewMatrix;
Matrix g_projectionMatrix;
Matrix g_screenViewMatrix;
Matrix g_screenProjectionMatrix;
Float3 g_eyePosition{0, 0, -1};

namespace {

constexpr float kNearPlane = 0.001f;
constexpr float kFarPlane = 10000.0f;

}  // namespace

// Start-up step: the shared buffers, their bindings, the starting matrices and camera.
HResult LoadStartingGraphics() {
    LogMessage(L"Loading starting graphics...", kConsoleText, true);

    GpuRelease(g_constantBuffer);
    GpuRelease(g_indexBuffer);
    g_constantBuffer = nullptr;
    g_indexBuffer = nullptr;
    if (Failed(GpuCreateBuffer(g_device, GpuBufferKind::kConstant, sizeof(FrameConstants), &g_constantBuffer),
               L"Unable to create constant buffer."))
        return g_lastResult;
    if (Failed(GpuCreateBuffer(g_device, GpuBufferKind::kIndex, kIndexBufferBytes, &g_indexBuffer),
               L"Unable to create index buffer."))
        return g_lastResult;
    GpuRelease(g_instanceBuffer);
    g_instanceBuffer = nullptr;
    if (Failed(GpuCreateBuffer(g_device, GpuBufferKind::kVertex, kInstanceBufferBytes, &g_instanceBuffer),
               L"Unable to create instance buffer."))
        return g_lastResult;
    GpuSetIndexBuffer(g_context, g_indexBuffer, 0);
    GpuSetConstantBuffer(g_context, 0, g_constantBuffer);

    g_identityMatrix = MatrixIdentity();
    g_worldMatrix = MatrixIdentity();
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    g_screenViewMatrix = g_viewMatrix;
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, kNearPlane, kFarPlane);
    g_screenProjectionMatrix = MatrixOrthographicLH(static_cast<float>(g_resolutionX),
                                                    static_cast<float>(g_resolutionY), kNearPlane, kFarPlane);

    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}

// Map with discard, check the size, then the bytes go to the buffer straight from the caller
// rather than copied through the mapped memory first.
HResult UpdateDynamicBuffer(GpuContext* context, GpuBuffer* buffer, const void* data, uint32_t byteCount) {
    void* mapped = nullptr;
    if (Failed(GpuMapDiscard(context, buffer, &mapped), L"Unable to map buffer data.")) return g_lastResult;
    if (byteCount > GpuBufferByteWidth(buffer)) {
        GpuUnmap(context, buffer, 0);
        Failed(kErrorBufferTooSmall, L"Unable to fill buffer with data.");
        return kErrorBufferTooSmall;
    }
    if (byteCount > 0 && data) {
        GpuWriteBuffer(context, buffer, data, byteCount);
    } else {
        GpuUnmap(context, buffer, byteCount);
    }
    return 0;
}

// Binds only when the set differs from the last one bound here.
bool BindShaderSet(ShaderSet& set) {
    if (!set.loaded) return false;
    if (&set == g_currentShaderSet) return true;
    g_currentShaderSet = &set;
    GpuSetVertexBuffer(g_context, set.vertexBuffer, set.stride, set.offset);
    GpuSetShaders(g_context, set.vertexShader, set.pixelShader);
    GpuSetInputLayout(g_context, set.inputLayout);
    return true;
}

// The rotation inside the world matrix, so scaling never reaches the normals. A matrix that is
// no scale-rotation product (a shear) keeps its normals as they are.
Matrix NormalMatrixOf(const Matrix& world) {
    // Most draws of a frame (screen shapes, text, lines) are moved and not turned: no decomposition.
    const Matrix& m = world;
    if (m.m[0][0] == 1 && m.m[0][1] == 0 && m.m[0][2] == 0 && m.m[1][0] == 0 && m.m[1][1] == 1 &&
        m.m[1][2] == 0 && m.m[2][0] == 0 && m.m[2][1] == 0 && m.m[2][2] == 1) {
        return MatrixIdentity();
    }
    Float3 scale, translation;
    Float4 rotation;
    if (!MatrixDecompose(&scale, &rotation, &translation, world)) return MatrixIdentity();
    return MatrixRotationQuaternion(rotation);
}

// Fills the constant block for the next draw.
void UpdateConstants(const Matrix& world, const Matrix& view, const Matrix& projection, GpuContext* context,
                     GpuBuffer* constantBuffer, Float4 colour) {
    FrameConstants block;
    block.world = MatrixTranspose(world);
    block.view = MatrixTranspose(view);
    block.projection = MatrixTranspose(projection);
    block.normalMatrix = MatrixTranspose(NormalMatrixOf(world));
    block.colour = colour;
    block.eye = {g_eyePosition.x, g_eyePosition.y, g_eyePosition.z, 0};
    UpdateDynamicBuffer(context, constantBuffer, &block, sizeof(block));
}

// Projects a point and divides by its projected depth (not by w); centred pixels, y down.
Float3 WorldToScreen(const Matrix& viewProjection, Float3 point, float width, float height) {
    const Float4 v = Vector4Transform({point.x, point.y, point.z, 1}, viewProjection);
    const float x = v.x * width * 0.5f;
    const float y = (1 - (v.y + 2) * 0.5f) * height;
    if (v.z == 0) return {0, 0, 0};
    return {x / v.z, y / v.z, v.z};
}
