// Shader sets: one program (vertex and pixel stage from one GLSL file beside the executable),
// the input layout of its vertex format and a dynamic vertex buffer of fixed capacity. Sets of
// the same file and vertex format share one program: each program is built once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gl_device.h"

struct ColorVertex {
    float x, y, z;
    float r, g, b, a;
};
static_assert(sizeof(ColorVertex) == 28);

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(LitVertex) == 32);

// The vertex of "skinned_3D": a lit vertex with the four bones that move it (indices as whole
// numbers in floats, weights strongest first).
struct SkinnedVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float bones[4];
    float weights[4];
};
static_assert(sizeof(SkinnedVertex) == 64);

extern const GpuInputElement kColorVertexElements[2];
extern const GpuInputElement kLitVertexElements[3];
extern const GpuInputElement kSkinnedVertexElements[5];

struct ShaderSet {
    bool loaded = false;
    GpuShader* vertexShader = nullptr;
    GpuShader* pixelShader = nullptr;
    GpuInputLayout* inputLayout = nullptr;
    GpuBuffer* vertexBuffer = nullptr;
    uint32_t stride = 0;
    uint32_t capacity = 0;
    uint32_t offset = 0;
    const GpuInputElement* elements = nullptr;
    uint32_t elementCount = 0;
    std::string path;  // the program's source file

    ShaderSet();
    ShaderSet(const ShaderSet&) = delete;
    ShaderSet& operator=(const ShaderSet&) = delete;
    ~ShaderSet();
};

extern ShaderSet g_plainSet512;
extern ShaderSet g_plain3DSet2018;
extern ShaderSet g_plain3DSet512;
extern ShaderSet g_plainSet2018;
// Lit boxes drawn many at a time: unit-box corners, the rest per instance (DrawBoxes).
extern ShaderSet g_plain3DInstancedSet;
// Skinned meshes, built only when the game draws its model skinned; after a failed build it
// stays unloaded and the model is drawn rigid. Its own vertex buffer is unused: a skinned mesh
// brings buffers of its own, filled once (DrawSkinnedMesh).
extern ShaderSet g_skinned3DSet;

// Builds the set from Shaders/<name>.glsl (after the shared prelude, and the lighting for the lit
// programs), reporting the first failure with its own message.
bool CreateShaderSet(ShaderSet& set, const std::wstring& name, const GpuInputElement* elements,
                     uint32_t elementCount, uint32_t stride, uint32_t capacity);
// CreateShaderSet without the report: the failing code, with the first line of the message that
// names the failing step in *failure and the compiler's or linker's words in *log.
HResult BuildShaderSet(ShaderSet& set, const std::wstring& name, const GpuInputElement* elements,
                       uint32_t elementCount, uint32_t stride, uint32_t capacity, const wchar_t** failure,
                       std::string* log);
// Drops the set's objects; it is no longer loaded.
void ReleaseShaderSet(ShaderSet& set);
