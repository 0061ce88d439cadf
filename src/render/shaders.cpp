// The four shader sets: "plain" for coloured vertices and "plain_3D" for lit ones, each
// loaded twice with two vertex-buffer capacities, from Shaders/<name>.glsl beside the program.
// Every program is compiled after Shaders/prelude.glsl (version line and constant block), the lit
// ones also after Shaders/lighting.glsl. The second set of a program shares the first one's
// build: a program is compiled and linked once per run.
#include "render/shaders.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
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

const GpuInputElement kSkinnedVertexElements[5] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"NORMAL", 0, GpuFormat::kFloat3, 0, kGpuAppendAligned},
    {"TEXCOORD", 0, GpuFormat::kFloat2, 0, kGpuAppendAligned},
    {"BONES", 0, GpuFormat::kFloat4, 0, kGpuAppendAligned},
    {"WEIGHTS", 0, GpuFormat::kFloat4, 0, kGpuAppendAligned},
};

ShaderSet g_plainSet512;
ShaderSet g_plain3DSet2018;
ShaderSet g_plain3DSet512;
ShaderSet g_plainSet2018;
ShaderSet g_plain3DInstancedSet;
ShaderSet g_skinned3DSet;

namespace {

// The programs compiled after the shared lighting as well as the prelude.
const wchar_t* const kLitPrograms[] = {L"plain_3D", L"plain_3D_instanced", L"skinned_3D"};

// The files a program is compiled from: the shared ones in the order they go in, its own last.
std::vector<std::string> ProgramSources(const std::wstring& name) {
    std::vector<std::string> paths = {WideToUtf8(MakeModulePath(L"/Shaders/", L"prelude.glsl"))};
    if (std::find(std::begin(kLitPrograms), std::end(kLitPrograms), name) != std::end(kLitPrograms)) {
        paths.push_back(WideToUtf8(MakeModulePath(L"/Shaders/", L"lighting.glsl")));
    }
    paths.push_back(WideToUtf8(MakeModulePath(L"/Shaders/", name + L".glsl")));
    return paths;
}

// Every set alive, so a new one can find a set already built from the same program.
std::vector<ShaderSet*>& LiveSets() {
    static std::vector<ShaderSet*> sets;
    return sets;
}

// A loaded set of the live context built from the same file with the same vertex format.
const ShaderSet* FindSameProgram(const ShaderSet& set, const std::string& path,
                                 const GpuInputElement* elements, uint32_t elementCount) {
    for (const ShaderSet* other : LiveSets()) {
        if (other != &set && other->loaded && other->path == path && other->elements == elements &&
            other->elementCount == elementCount && GpuIsLive(other->pixelShader)) {
            return other;
        }
    }
    return nullptr;
}

}  // namespace

ShaderSet::ShaderSet() {
    LiveSets().push_back(this);
}

ShaderSet::~ShaderSet() {
    ReleaseShaderSet(*this);
    std::vector<ShaderSet*>& sets = LiveSets();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
}

// The vertex buffer goes too: a released set holds nothing. Shared objects live on with the
// other sets that hold them.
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
    set.path.clear();
    // A rebuilt set must be bound again even if it was the last one bound.
    if (g_currentShaderSet == &set) g_currentShaderSet = nullptr;
}

// Compiles both stages, links them once, checks the vertex format against the program and
// creates the vertex buffer; a program already built by a live set is shared instead. A set
// loaded before is rebuilt from scratch.
HResult BuildShaderSet(ShaderSet& set, const std::wstring& name, const GpuInputElement* elements,
                       uint32_t elementCount, uint32_t stride, uint32_t capacity, const wchar_t** failure,
                       std::string* log) {
    ReleaseShaderSet(set);
    log->clear();
    const std::vector<std::string> sources = ProgramSources(name);
    const std::string& path = sources.back();
    auto fail = [&](HResult code, const wchar_t* firstLine) {
        *failure = firstLine;
        ReleaseShaderSet(set);
        return code;
    };

    if (const ShaderSet* built = FindSameProgram(set, path, elements, elementCount)) {
        set.vertexShader = built->vertexShader;
        set.pixelShader = built->pixelShader;
        set.inputLayout = built->inputLayout;
        GpuAddRef(set.vertexShader);
        GpuAddRef(set.pixelShader);
        GpuAddRef(set.inputLayout);
    } else {
        HResult result =
            GpuCompileShaderFromFiles(sources, GpuStage::kVertex, "VShader", &set.vertexShader, log);
        if (result < 0) return fail(result, L"Unable to compile shader from file.");
        result = GpuCompileShaderFromFiles(sources, GpuStage::kPixel, "PShader", &set.pixelShader, log);
        if (result < 0) return fail(result, L"Unable to compile shader from file.");
        result = GpuCreatePixelShader(g_device, set.pixelShader, set.vertexShader, log);
        if (result < 0) return fail(result, L"Unable to create shader.");
        result = GpuCreateInputLayout(g_device, elements, elementCount, set.vertexShader, set.pixelShader,
                                      &set.inputLayout);
        if (result < 0) return fail(result, L"Unable to create input layout from shader.");
    }

    const HResult result =
        GpuCreateBuffer(g_device, GpuBufferKind::kVertex, stride * capacity, &set.vertexBuffer);
    if (result < 0) return fail(result, L"Unable to create shader's vertex buffer.");

    set.stride = stride;
    set.capacity = capacity;
    set.offset = 0;
    set.elements = elements;
    set.elementCount = elementCount;
    set.path = path;
    set.loaded = true;
    return 0;
}

// Builds the set; the first failure is reported, with the compiler's or linker's own words as
// an extra log line.
bool CreateShaderSet(ShaderSet& set, const std::wstring& name, const GpuInputElement* elements,
                     uint32_t elementCount, uint32_t stride, uint32_t capacity) {
    const wchar_t* failure = nullptr;
    std::string log;
    const HResult result =
        BuildShaderSet(set, name, elements, elementCount, stride, capacity, &failure, &log);
    if (result >= 0) return true;
    if (!log.empty()) LogMessage(Utf8ToWide(log) + L"\n", kConsoleError, false);
    Failed(result, failure);
    return false;
}

namespace {

// The skinned set, when SkinnedModel asks for it. Only the player's model needs it, and that
// model can be drawn rigid: a failed build is no failure of the start-up, only the warning
// returned (empty when the set was built).
std::wstring BuildSkinnedSet() {
    const wchar_t* failure = nullptr;
    std::string log;
    if (BuildShaderSet(g_skinned3DSet, L"skinned_3D", kSkinnedVertexElements, 5, sizeof(SkinnedVertex), 1,
                       &failure, &log) >= 0) {
        return {};
    }
    // The compiler's or linker's first line says enough; the warning stays one line.
    const std::string firstLine = log.substr(0, log.find_first_of("\r\n"));
    return L"Shader \"skinned_3D\" not built, the model is drawn rigid: " +
           std::wstring(failure != nullptr ? failure : L"") +
           (firstLine.empty() ? L"" : L" " + Utf8ToWide(firstLine)) + L"\n";
}

}  // namespace

// Start-up step: builds the sets in order, stopping at the first failure; the skinned set alone
// may fail, with a warning after the step's line.
HResult LoadShaders() {
    LogMessage(L"Loading shaders...", kConsoleText, true);
    if (!CreateShaderSet(g_plainSet512, L"plain", kColorVertexElements, 2, 28, 512)) return g_lastResult;
    if (!CreateShaderSet(g_plain3DSet2018, L"plain_3D", kLitVertexElements, 3, 32, 2018)) return g_lastResult;
    if (!CreateShaderSet(g_plain3DSet512, L"plain_3D", kLitVertexElements, 3, 32, 512)) return g_lastResult;
    if (!CreateShaderSet(g_plainSet2018, L"plain", kColorVertexElements, 2, 28, 2018)) return g_lastResult;
    if (!CreateShaderSet(g_plain3DInstancedSet, L"plain_3D_instanced", kLitVertexElements, 3, 32, 8)) {
        return g_lastResult;
    }
    const std::wstring skinnedWarning = g_skinnedModel ? BuildSkinnedSet() : std::wstring();
    LogMessage(L" done!\n", kConsoleSuccess, false);
    if (!skinnedWarning.empty()) LogMessage(skinnedWarning, kConsoleWarning, true);
    return 0;
}
