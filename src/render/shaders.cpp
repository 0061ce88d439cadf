// The four shader sets: "plain" for coloured vertices and "plain_3D" for lit ones, each
// loaded twice with two vertex-buffer capacities, from Shaders/<name>.glsl beside the program.
#include "render/shaders.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/system.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/renderer.h"

const GpuInputElement kColorVertexElements[2] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"COLOR", 0, GpuFormat::kFloat4, 0, kGpuAppendAligned},
};

const GpuInputElement kLitVertexElements[3] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"NORMAL", 0, GpuFormat::kFloat3, 0, kGpuAppendAligned},
    {"TEXCOORD", 0, GpuFormat::kFloat2, 0, kGpuAppendAligned},
};

ShaderSet g_plainSet512;
ShaderSet g_plain3DSet2018;
ShaderSet g_plain3DSet512;
ShaderSet g_plainSet2018;

ShaderSet::~ShaderSet() {
    ReleaseShaderSet(*this);
}

// The vertex buffer goes too: a released set holds nothing.
void ReleaseShaderSet(ShaderSet& set) {
    GpuRelease(set.vertexShader);
    GpuRelease(set.pixelShader);
    GpuRelease(set.inputLayout);
    GpuRelease(set.vertexBuffer);
    set.vertexShader = nullptr;
    set.pixelShader = nullptr;
    set.inputLayout = nullptr;
    set.vertexBuffer = nullptr;
    set.loaded = false;
    // A rebuilt set must be bound again even if it was the last one bound.
    if (g_currentShaderSet == &set) g_currentShaderSet = nullptr;
}

namespace {

// Reports a failure, with the compiler's or linker's own words as an extra log line.
bool Fail(HResult code, const wchar_t* firstLine, const std::string& log = {}) {
    if (!log.empty()) LogMessage(Utf8ToWide(log) + L"\n", kConsoleError, false);
    Failed(code, firstLine);
    return false;
}

}  // namespace

// Compiles both stages, checks the vertex format against the vertex stage, links the program
// and creates the vertex buffer. A set loaded before is rebuilt from scratch.
bool CreateShaderSet(ShaderSet& set, const std::wstring& name, const GpuInputElement* elements,
                     uint32_t elementCount, uint32_t stride, uint32_t capacity) {
    ReleaseShaderSet(set);
    const std::string path = WideToUtf8(MakeModulePath(L"/Shaders/", name + L".glsl"));
    std::string log;

    GpuShader* vertexCode = nullptr;
    g_lastResult = GpuCompileShaderFromFile(path, GpuStage::kVertex, "VShader", &vertexCode, &log);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to compile shader from file.", log);
    set.vertexShader = vertexCode;
    g_lastResult = GpuCreateVertexShader(g_device, set.vertexShader, &log);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to create shader.", log);
    g_lastResult = GpuCreateInputLayout(g_device, elements, elementCount, set.vertexShader, &set.inputLayout);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to create input layout from shader.");

    GpuShader* pixelCode = nullptr;
    g_lastResult = GpuCompileShaderFromFile(path, GpuStage::kPixel, "PShader", &pixelCode, &log);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to compile shader from file.", log);
    set.pixelShader = pixelCode;
    g_lastResult = GpuCreatePixelShader(g_device, set.pixelShader, set.vertexShader, set.inputLayout, &log);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to create shader.", log);

    g_lastResult = GpuCreateBuffer(g_device, GpuBufferKind::kVertex, stride * capacity, &set.vertexBuffer);
    if (g_lastResult < 0) return Fail(g_lastResult, L"Unable to create shader's vertex buffer.");

    set.stride = stride;
    set.capacity = capacity;
    set.offset = 0;
    set.elements = elements;
    set.loaded = true;
    return true;
}

// Start-up step: builds the four sets in order, stopping at the first failure.
HResult LoadShaders() {
    LogMessage(L"Loading shaders...", kConsoleText, true);
    if (!CreateShaderSet(g_plainSet512, L"plain", kColorVertexElements, 2, 28, 512)) return g_lastResult;
    if (!CreateShaderSet(g_plain3DSet2018, L"plain_3D", kLitVertexElements, 3, 32, 2018)) return g_lastResult;
    if (!CreateShaderSet(g_plain3DSet512, L"plain_3D", kLitVertexElements, 3, 32, 512)) return g_lastResult;
    if (!CreateShaderSet(g_plainSet2018, L"plain", kColorVertexElements, 2, 28, 2018)) return g_lastResult;
    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}
