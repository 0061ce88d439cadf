// A thin graphics device over OpenGL 3.3 core: context and swap chain on the main window, the
// back-buffer framebuffer, fixed-function states, dynamic buffers, sampled textures, shader
// programs with their vertex input layouts, and draws. The renderer's routines go through here
// and never call GL. The layer keeps a shadow of what GL has bound and enabled, so setting what
// is already set costs no GL call and nothing is ever read back from GL while frames are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// Result codes of the device layer (Windows values, so error texts and logs read as usual).
constexpr HResult kGpuErrorFail = static_cast<HResult>(0x80004005);         // E_FAIL
constexpr HResult kGpuErrorInvalidArg = static_cast<HResult>(0x80070057);   // E_INVALIDARG
constexpr HResult kGpuErrorOutOfMemory = static_cast<HResult>(0x8007000E);  // E_OUTOFMEMORY
constexpr HResult kGpuErrorPointer = static_cast<HResult>(0x80004003);      // E_POINTER
constexpr HResult kGpuErrorUnsupported = static_cast<HResult>(0x887A0004);  // device cannot do it
constexpr HResult kGpuErrorNotFound = static_cast<HResult>(0x887A0002);     // no adapter / output

struct GpuDevice;        // the GL context of the main window
struct GpuContext;       // immediate context: the bindings the next draw sees
struct GpuSwapChain;     // presents the back buffer to the window
struct GpuTexture;       // colour or depth storage of the back buffer, or a sampled texture
struct GpuRenderTarget;  // framebuffer with the colour (and depth) storage attached
struct GpuDepthView;     // the depth storage as a target
struct GpuBuffer;        // dynamic vertex, index or constant buffer
struct GpuShader;        // one compiled stage (the pixel stage also holds the linked program)
struct GpuInputLayout;   // vertex format checked against a linked program

// kUByte4Norm: four bytes read as floats 0..1 (a packed 0xAABBGGRR colour gives r, g, b, a).
enum class GpuFormat : uint32_t { kFloat1, kFloat2, kFloat3, kFloat4, kUByte4Norm };
enum class GpuTextureFormat : uint32_t { kR8 };  // one 8-bit channel, sampled as red

// One attribute of a vertex format: the shader reads it as SEMANTIC (SEMANTICn for index n > 0).
struct GpuInputElement {
    const char* semantic;
    uint32_t semanticIndex;
    GpuFormat format;
    uint32_t slot;
    uint32_t byteOffset;  // kGpuAppendAligned: directly after the previous element
};
constexpr uint32_t kGpuAppendAligned = 0xFFFFFFFFu;

struct GpuSwapChainDesc {
    WindowHandle window = nullptr;
    int32_t width = 0, height = 0;
    uint32_t refreshNumerator = 0, refreshDenominator = 1;
    uint32_t bufferCount = 1;
    bool windowed = true;
};

enum class GpuComparison : uint32_t { kLess, kLessEqual, kAlways };

struct GpuDepthState {
    bool depthEnable = true;
    bool depthWrite = true;
    GpuComparison function = GpuComparison::kLess;
};

enum class GpuCull : uint32_t { kNone, kBack, kFront };

struct GpuRasterState {
    bool wireframe = false;
    GpuCull cull = GpuCull::kBack;
    bool frontClockwise = true;
    bool depthClip = true;
};

enum class GpuBlend : uint32_t { kZero, kOne, kSrcAlpha, kInvSrcAlpha };

struct GpuBlendState {
    bool enable = false;
    GpuBlend srcColour = GpuBlend::kOne, dstColour = GpuBlend::kZero;
    GpuBlend srcAlpha = GpuBlend::kOne, dstAlpha = GpuBlend::kZero;
    uint8_t writeMask = 0x0F;
};

struct GpuViewport {
    float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

enum class GpuBufferKind : uint32_t { kVertex, kIndex, kConstant };
enum class GpuTopology : uint32_t { kLineList, kTriangleList };
enum class GpuStage : uint32_t { kVertex, kPixel };

struct GpuAdapterInfo {
    std::wstring description;  // the renderer's name
    uint64_t videoMemory = 0;  // dedicated bytes where the driver tells, else 0
};

// The GL context on the window, made current; created at the first call and shared by the
// hardware query and the device. Fails for a null window or a context below 3.3 core.
HResult GpuOpenContext(WindowHandle window);
// True when the live context is the one made on this window.
bool GpuContextIsOn(WindowHandle window);

HResult GpuCreateDeviceAndSwapChain(const GpuSwapChainDesc& desc, GpuSwapChain** swapChain,
                                    GpuDevice** device, GpuContext** context);
HResult GpuCreateDepthTexture(GpuDevice* device, int32_t width, int32_t height, GpuTexture** texture);
HResult GpuCreateDepthView(GpuDevice* device, GpuTexture* texture, GpuDepthView** view);
HResult GpuGetBackBuffer(GpuSwapChain* swapChain, GpuTexture** texture);
HResult GpuCreateRenderTarget(GpuDevice* device, GpuTexture* colour, GpuRenderTarget** target);
void GpuSetRenderTarget(GpuContext* context, GpuRenderTarget* target, GpuDepthView* depth);
void GpuSetDepthState(GpuContext* context, const GpuDepthState* state);
void GpuSetRasterState(GpuContext* context, const GpuRasterState* state);
void GpuSetBlendState(GpuContext* context, const GpuBlendState* state);
void GpuSetViewport(GpuContext* context, const GpuViewport& viewport);
void GpuSetFullscreen(GpuSwapChain* swapChain, bool fullscreen);
// Shows the back buffer (scaled to the window) and swaps; interval 0 never waits.
void GpuPresent(GpuSwapChain* swapChain, uint32_t syncInterval);
// The back buffer's pixels as RGBA rows from the top of the image down.
bool GpuReadBackBuffer(GpuContext* context, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height);

void GpuRelease(GpuSwapChain* swapChain);
void GpuRelease(GpuDevice* device);  // also ends the GL context
void GpuRelease(GpuContext* context);
void GpuRelease(GpuTexture* texture);
void GpuRelease(GpuRenderTarget* target);
void GpuRelease(GpuDepthView* view);
void GpuRelease(GpuBuffer* buffer);
void GpuRelease(GpuShader* shader);  // shaders and layouts are counted: the last release frees
void GpuRelease(GpuInputLayout* layout);
// One more owner of a shader or layout (shader sets of the same program share them).
void GpuAddRef(GpuShader* shader);
void GpuAddRef(GpuInputLayout* layout);
// True while the context that made the shader is the live one; objects of an ended context are
// only forgotten, never used or deleted.
bool GpuIsLive(const GpuShader* shader);
bool GpuIsLive(const GpuDevice* device);
bool GpuIsLive(const GpuBuffer* buffer);

void GpuClearRenderTarget(GpuContext* context, GpuRenderTarget* target, const float colour[4]);
void GpuClearDepth(GpuContext* context, GpuDepthView* view, float depth);

HResult GpuCreateBuffer(GpuDevice* device, GpuBufferKind kind, uint32_t byteWidth, GpuBuffer** buffer);
// Tests make every new buffer fail as a device out of memory would (false: buffers as usual).
void GpuRefuseBuffersForTests(bool refuse);
uint32_t GpuBufferByteWidth(const GpuBuffer* buffer);
// Write-discard mapping: the previous content is dropped; the bytes written before the unmap
// (usedBytes of them, from the start) are what the next draw sees. A constant buffer refilled
// with the very bytes it holds keeps its storage: nothing is sent.
HResult GpuMapDiscard(GpuContext* context, GpuBuffer* buffer, void** data);
void GpuUnmap(GpuContext* context, GpuBuffer* buffer, uint32_t usedBytes);
// Replaces the buffer's content with the caller's bytes, as GpuMapDiscard, a copy and GpuUnmap
// would; kGpuErrorPointer as GpuMapDiscard, kGpuErrorInvalidArg for more bytes than it holds.
HResult GpuWriteBuffer(GpuContext* context, GpuBuffer* buffer, const void* data, uint32_t byteCount);

// Compiles one stage of a GLSL program: `paths` lists the shared sources in the order they go in,
// then the program's own file, which holds both stages. The first #version line found goes first
// and the stage's define after it; a main calling the entry point is appended. The compiler's log
// comes back in *log, each file's lines with their own numbers: source 0 is the program's file,
// 1, 2, ... the shared ones in order.
HResult GpuCompileShaderFromFiles(const std::vector<std::string>& paths, GpuStage stage,
                                  const char* entryPoint, GpuShader** shader, std::string* log);
// The constant slot of the block "BoneMatrices" (skinned meshes).
constexpr uint32_t kGpuBoneMatricesSlot = 1;

// Links the pixel stage with the vertex stage, once, into the program that draws. The block
// "FrameConstants" reads constant slot 0, "BoneMatrices" slot kGpuBoneMatricesSlot; samplers read
// texture slots 0, 1, ... in GL's order.
HResult GpuCreatePixelShader(GpuDevice* device, GpuShader* compiled, GpuShader* vertexShader,
                             std::string* log);
// Every element must be an input of the vertex stage with the element's type. Inputs the linked
// program (in pixelShader) reads are checked there; one it dropped because nothing drawn depends
// on it is looked for in the vertex stage alone.
HResult GpuCreateInputLayout(GpuDevice* device, const GpuInputElement* elements, uint32_t count,
                             GpuShader* vertexShader, GpuShader* pixelShader, GpuInputLayout** layout);

// A sampled 2D texture with point filtering and clamped edges; pixels may be null (zeros). Rows
// of the pixel data are tightly packed.
HResult GpuCreateTexture2D(GpuDevice* device, int32_t width, int32_t height, GpuTextureFormat format,
                           const void* pixels, GpuTexture** texture);
// Replaces a rectangle of the texture; rowPitch is the distance between rows of `pixels` in bytes.
void GpuUpdateTexture(GpuContext* context, GpuTexture* texture, int32_t x, int32_t y, int32_t width,
                      int32_t height, const void* pixels, uint32_t rowPitch);
// Binds the texture to a texture slot for the pixel stage (null unbinds).
void GpuSetTexture(GpuContext* context, uint32_t slot, GpuTexture* texture);

void GpuSetVertexBuffer(GpuContext* context, GpuBuffer* buffer, uint32_t stride, uint32_t offset);
void GpuSetIndexBuffer(GpuContext* context, GpuBuffer* buffer, uint32_t offset);
void GpuSetConstantBuffer(GpuContext* context, uint32_t slot, GpuBuffer* buffer);
void GpuSetInputLayout(GpuContext* context, GpuInputLayout* layout);
void GpuSetShaders(GpuContext* context, GpuShader* vertexShader, GpuShader* pixelShader);
void GpuSetTopology(GpuContext* context, GpuTopology topology);
void GpuDraw(GpuContext* context, uint32_t vertexCount, uint32_t firstVertex);
void GpuDrawIndexed(GpuContext* context, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex);
// Draw calls given to GL since the program started (every kind of draw, each counted once).
uint64_t GpuDrawCallCount();
// Waits until the GPU has done every command given so far (benchmarks, read-backs).
void GpuFinish(GpuContext* context);

// Instanced drawing: a second vertex stream advanced once per instance instead of once per
// vertex. Its attributes are found by the locations the vertex stage gives them.
struct GpuInstanceElement {
    uint32_t location;  // the vertex stage's attribute location
    GpuFormat format;
    uint32_t byteOffset;  // within one instance record
};

struct GpuInstanceStream {
    GpuBuffer* buffer = nullptr;  // instance records, one after the other
    uint32_t stride = 0;          // bytes of one record
    const GpuInstanceElement* elements = nullptr;
    uint32_t elementCount = 0;
};

// Draws indexCount indices (from firstIndex) instanceCount times, instance i reading record i of
// the stream; the bound vertex and index buffers, layout and shaders as for GpuDrawIndexed.
void GpuDrawIndexedInstanced(GpuContext* context, uint32_t indexCount, uint32_t firstIndex,
                             const GpuInstanceStream& instances, uint32_t instanceCount);
