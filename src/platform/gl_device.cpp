// OpenGL 3.3 core behind the graphics device layer: one context on the main window, the back
// buffer as a framebuffer object, states applied as they are set, dynamic buffers refilled by
// orphaning, sampled textures, GLSL programs built once from one file per program, and the draws.
// Every binding and switch goes through a shadow of the context's state: a call that would set
// what GL already has is skipped, and the frame never asks GL what is bound.
#include "platform/gl_device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/system.h"

namespace {

SDL_Window* g_glWindow = nullptr;
SDL_GLContext g_glContext = nullptr;
uint32_t g_glGeneration = 0;   // counts the contexts made; objects remember theirs
uint64_t g_bufferSerial = 0;   // every buffer made gets the next one; GL reuses names, we do not
uint64_t g_drawCalls = 0;      // draws handed to GL, for the frame trace's counter
bool g_refuseBuffers = false;  // tests: every new buffer fails as if out of memory

// Every GL object belongs to the context; once it is gone there is nothing left to delete.
bool ContextAlive() {
    return g_glContext != nullptr;
}

// True while the context that made an object is the live one. A later context reuses the same
// object names, so deleting by a stale name would destroy someone else's object.
bool OwnContextAlive(uint32_t generation) {
    return g_glContext != nullptr && generation == g_glGeneration;
}

constexpr GLuint kUnknownName = 0xFFFFFFFFu;  // a binding the shadow does not know yet
constexpr GLenum kUnknownEnum = 0xFFFFFFFFu;
constexpr int kConstantSlots = 4;
constexpr int kTextureSlots = 4;

// What the live context has bound and switched on, as this layer last set it. Starts unknown
// with every new context, so the first setting of each is always made.
struct GlShadow {
    GLuint program = kUnknownName;
    GLuint vertexArray = kUnknownName;
    GLuint arrayBuffer = kUnknownName;
    GLuint copyWriteBuffer = kUnknownName;
    GLuint drawFramebuffer = kUnknownName;
    GLuint readFramebuffer = kUnknownName;
    GLuint uniformBuffers[kConstantSlots] = {kUnknownName, kUnknownName, kUnknownName, kUnknownName};
    GLenum activeTexture = kUnknownEnum;
    GLuint textures[kTextureSlots] = {kUnknownName, kUnknownName, kUnknownName, kUnknownName};
    int depthTest = -1, cullFace = -1, blend = -1, depthClamp = -1, scissorTest = -1;  // -1 unknown
    int depthMask = -1;
    GLenum depthFunc = kUnknownEnum, cullMode = kUnknownEnum, frontFace = kUnknownEnum;
    GLenum polygonMode = kUnknownEnum;
    GLenum blendFactors[4] = {kUnknownEnum, kUnknownEnum, kUnknownEnum, kUnknownEnum};
    GLenum blendEquation = kUnknownEnum;
    int colourMask = -1;  // four bits, red first
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {NAN, NAN};  // NaN never equals, so unknown
    float clearColour[4] = {NAN, NAN, NAN, NAN};
    float clearDepth = NAN;
    GLint packAlignment = -1, unpackAlignment = -1, unpackRowLength = -1;
};
GlShadow g_shadow;

// Sets `shadowed` to `wanted` and says whether GL must be told.
template <typename T>
bool Changed(T& shadowed, T wanted) {
    if (shadowed == wanted) return false;
    shadowed = wanted;
    return true;
}

void SetCapability(GLenum capability, int& shadowed, bool on) {
    if (!Changed(shadowed, on ? 1 : 0)) return;
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void UseProgram(GLuint program) {
    if (Changed(g_shadow.program, program)) glUseProgram(program);
}

void BindVertexArray(GLuint vertexArray) {
    if (Changed(g_shadow.vertexArray, vertexArray)) glBindVertexArray(vertexArray);
}

void BindArrayBuffer(GLuint buffer) {
    if (Changed(g_shadow.arrayBuffer, buffer)) glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

// The copy target carries uploads, so the vertex array's bindings are never disturbed by them.
void BindCopyWriteBuffer(GLuint buffer) {
    if (Changed(g_shadow.copyWriteBuffer, buffer)) glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
}

void BindDrawFramebuffer(GLuint framebuffer) {
    if (Changed(g_shadow.drawFramebuffer, framebuffer)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

void BindReadFramebuffer(GLuint framebuffer) {
    if (Changed(g_shadow.readFramebuffer, framebuffer)) glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
}

void ActiveTexture(uint32_t slot) {
    if (Changed(g_shadow.activeTexture, static_cast<GLenum>(GL_TEXTURE0 + slot)))
        glActiveTexture(GL_TEXTURE0 + slot);
}

void BindTexture(uint32_t slot, GLuint texture) {
    if (slot >= kTextureSlots) return;
    if (g_shadow.textures[slot] == texture) return;
    ActiveTexture(slot);
    g_shadow.textures[slot] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void SetDepthMask(bool on) {
    if (Changed(g_shadow.depthMask, on ? 1 : 0)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void SetColourMask(int mask) {
    if (Changed(g_shadow.colourMask, mask))
        glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

void SetPixelStore(GLenum name, GLint& shadowed, GLint value) {
    if (Changed(shadowed, value)) glPixelStorei(name, value);
}

// GL drops the bindings of a deleted object in the current context; the shadow follows, since a
// later object may get the same name.
void ForgetBuffer(GLuint id) {
    if (g_shadow.arrayBuffer == id) g_shadow.arrayBuffer = 0;
    if (g_shadow.copyWriteBuffer == id) g_shadow.copyWriteBuffer = 0;
    for (GLuint& bound : g_shadow.uniformBuffers) {
        if (bound == id) bound = 0;
    }
}

void ForgetFramebuffer(GLuint id) {
    if (g_shadow.drawFramebuffer == id) g_shadow.drawFramebuffer = 0;
    if (g_shadow.readFramebuffer == id) g_shadow.readFramebuffer = 0;
}

}  // namespace

struct GpuDevice {
    uint32_t generation = g_glGeneration;
    SDL_Window* window = nullptr;
    GLint maxRenderbufferSize = 0;
    GLint maxTextureSize = 0;
};

struct GpuTexture {
    uint32_t generation = g_glGeneration;
    GLuint renderbuffer = 0;  // back-buffer colour or depth storage
    GLuint texture = 0;       // sampled texture
    int32_t width = 0, height = 0;
    bool depth = false;
};

struct GpuRenderTarget {
    uint32_t generation = g_glGeneration;
    GLuint framebuffer = 0;
    GpuTexture* colour = nullptr;
};

struct GpuDepthView {
    GpuTexture* texture = nullptr;
};

struct GpuSwapChain {
    uint32_t generation = g_glGeneration;
    SDL_Window* window = nullptr;
    int32_t width = 0, height = 0;
    int interval = -1;           // swap interval last asked of the driver
    GpuTexture backBuffer;       // colour storage the frame is drawn into
    GLuint readFramebuffer = 0;  // the back buffer alone, source of the present's blit
    bool backBufferCreated = false;
};

// One GL buffer object of a dynamic buffer and the bytes it holds since its last upload.
struct GlStore {
    GLuint id = 0;
    uint64_t serial = 0;        // what vertex arrays remember they point at; GL reuses names
    std::vector<uint8_t> held;  // empty until the first upload
    uint64_t lastUse = 0;       // the buffer's fill count when this store last served a fill
};

struct GpuBuffer {
    uint32_t generation = g_glGeneration;
    GLuint id = 0;  // the store of the last fill: what draws and bindings use
    uint64_t serial = 0;
    GpuBufferKind kind = GpuBufferKind::kVertex;
    uint32_t byteWidth = 0;
    // What a mapping hands out; sent to GL at the unmap. Left uninitialised, so only the pages
    // fills actually write are ever touched.
    std::unique_ptr<uint8_t[]> staging;
    // A fill equal to what one of the stores holds makes that store current and sends nothing:
    // the frame refills the same buffers with the same meshes, boxes and blocks frame after
    // frame, and a new GL store for each would be allocated, copied and, on a software
    // rasteriser, taken in as fresh pipeline state every time.
    std::vector<GlStore> stores;
    uint64_t fills = 0;
};

struct GpuShader {
    uint32_t generation = g_glGeneration;
    uint32_t references = 1;
    GLuint shader = 0;
    GLuint program = 0;  // pixel stage: the drawing program of both stages
    GpuStage stage = GpuStage::kVertex;
};

struct GpuLayoutElement {
    std::string name;
    GLint location = -1;  // -1: the program does not read it
    GLint components = 0;
    GLenum type = GL_FLOAT;
    GLboolean normalised = GL_FALSE;
    uint32_t byteOffset = 0;
};

struct GpuInputLayout {
    uint32_t generation = g_glGeneration;
    uint32_t references = 1;
    std::vector<GpuLayoutElement> elements;
    GLuint vertexArray = 0;
    uint64_t attachedVertexBuffer = 0;  // serial of what the vertex array's attributes point at
    uint32_t attachedStride = 0, attachedOffset = 0;
    uint64_t attachedIndexBuffer = 0;
};

struct GpuContext {
    GpuDepthState depth;
    GpuBlendState blend;
    GpuRenderTarget* target = nullptr;
    GpuBuffer* vertexBuffer = nullptr;
    uint32_t stride = 0, vertexOffset = 0;
    GpuBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    GpuInputLayout* layout = nullptr;
    GLenum topology = GL_TRIANGLES;
};

namespace {

GLenum BlendFactor(GpuBlend blend) {
    switch (blend) {
        case GpuBlend::kZero:
            return GL_ZERO;
        case GpuBlend::kOne:
            return GL_ONE;
        case GpuBlend::kSrcAlpha:
            return GL_SRC_ALPHA;
        case GpuBlend::kInvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

struct FormatInfo {
    GLint components;
    GLenum type;  // of the data in the buffer
    GLboolean normalised;
    uint32_t bytes;
    GLenum shaderType;  // what the vertex stage declares
};

FormatInfo DescribeFormat(GpuFormat format) {
    switch (format) {
        case GpuFormat::kFloat1:
            return {1, GL_FLOAT, GL_FALSE, 4, GL_FLOAT};
        case GpuFormat::kFloat2:
            return {2, GL_FLOAT, GL_FALSE, 8, GL_FLOAT_VEC2};
        case GpuFormat::kFloat3:
            return {3, GL_FLOAT, GL_FALSE, 12, GL_FLOAT_VEC3};
        case GpuFormat::kFloat4:
            return {4, GL_FLOAT, GL_FALSE, 16, GL_FLOAT_VEC4};
        case GpuFormat::kUByte4Norm:
            return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4, GL_FLOAT_VEC4};
    }
    return {0, GL_FLOAT, GL_FALSE, 0, GL_NONE};
}

// Drops any error left by earlier calls, so the next check sees only its own call.
void ClearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

HResult GlErrorCode() {
    const GLenum error = glGetError();
    ClearGlErrors();
    if (error == GL_NO_ERROR) return 0;
    return error == GL_OUT_OF_MEMORY ? kGpuErrorOutOfMemory : kGpuErrorInvalidArg;
}

HResult CreateRenderbuffer(GLenum format, int32_t width, int32_t height, GLint maxSize, GpuTexture* texture) {
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return kGpuErrorInvalidArg;
    ClearGlErrors();
    glGenRenderbuffers(1, &texture->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, texture->renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const HResult result = GlErrorCode();
    if (result < 0) {
        glDeleteRenderbuffers(1, &texture->renderbuffer);
        texture->renderbuffer = 0;
        return result;
    }
    texture->width = width;
    texture->height = height;
    return 0;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Reads a whole file; a missing file or folder gives the system error's result code.
HResult ReadSource(const std::string& path, std::string* text) {
    errno = 0;
    FILE* file = OpenFile(path, "rb");
    if (!file) return HResultFromErrno(errno ? errno : ENOENT);
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text->append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? HResultFromErrno(EIO) : 0;
}

// The active attribute of this name in the program, if there is one.
bool FindAttribute(GLuint program, const std::string& wanted, GLenum* type) {
    GLint activeCount = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &activeCount);
    for (GLint a = 0; a < activeCount; ++a) {
        char name[128] = {};
        GLint size = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(a), sizeof(name), nullptr, &size, type, name);
        if (wanted == name) return true;
    }
    return false;
}

}  // namespace

bool GpuContextIsOn(WindowHandle window) {
    SDL_Window* native = window ? static_cast<SDL_Window*>(GetNativeWindow(window)) : nullptr;
    return native && g_glContext && g_glWindow == native;
}

// Makes the window's GL 3.3 core context current, creating it at the first call.
HResult GpuOpenContext(WindowHandle window) {
    SDL_Window* native = window ? static_cast<SDL_Window*>(GetNativeWindow(window)) : nullptr;
    if (!native) return kGpuErrorNotFound;
    if (g_glContext && g_glWindow == native) {
        return SDL_GL_MakeCurrent(native, g_glContext) == 0 ? 0 : kGpuErrorFail;
    }
    if (g_glContext) {
        SDL_GL_DeleteContext(g_glContext);
        g_glContext = nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(native);
    if (!context) return kGpuErrorUnsupported;
    if (SDL_GL_MakeCurrent(native, context) != 0 || epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(context);
        return kGpuErrorUnsupported;
    }
    g_glWindow = native;
    g_glContext = context;
    g_shadow = GlShadow{};
    ++g_glGeneration;
    return 0;
}

// The device wraps the context; the swap chain remembers the window, size and swap interval.
HResult GpuCreateDeviceAndSwapChain(const GpuSwapChainDesc& desc, GpuSwapChain** swapChain,
                                    GpuDevice** device, GpuContext** context) {
    *swapChain = nullptr;
    *device = nullptr;
    *context = nullptr;
    if (desc.bufferCount == 0) return kGpuErrorInvalidArg;
    const HResult opened = GpuOpenContext(desc.window);
    if (opened < 0) return opened;

    auto* newDevice = new GpuDevice;
    newDevice->window = g_glWindow;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &newDevice->maxRenderbufferSize);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &newDevice->maxTextureSize);
    auto* newSwapChain = new GpuSwapChain;
    newSwapChain->window = g_glWindow;
    newSwapChain->width = desc.width;
    newSwapChain->height = desc.height;
    auto* newContext = new GpuContext;

    // The window's own framebuffer only receives the present's blit: no depth test there.
    BindDrawFramebuffer(0);
    BindReadFramebuffer(0);
    SetCapability(GL_SCISSOR_TEST, g_shadow.scissorTest, false);
    // Depth 0..1 after projection, as the projection matrices produce it.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    }
    *swapChain = newSwapChain;
    *device = newDevice;
    *context = newContext;
    return 0;
}

// 32-bit float depth storage of the back buffer's size.
HResult GpuCreateDepthTexture(GpuDevice* device, int32_t width, int32_t height, GpuTexture** texture) {
    *texture = nullptr;
    if (!device) return kGpuErrorPointer;
    auto* created = new GpuTexture;
    created->depth = true;
    const HResult result =
        CreateRenderbuffer(GL_DEPTH_COMPONENT32F, width, height, device->maxRenderbufferSize, created);
    if (result < 0) {
        delete created;
        return result;
    }
    *texture = created;
    return 0;
}

// A view is only a handle on the depth storage; attaching happens when targets are bound.
HResult GpuCreateDepthView(GpuDevice* device, GpuTexture* texture, GpuDepthView** view) {
    *view = nullptr;
    if (!device || !texture || !texture->depth) return kGpuErrorInvalidArg;
    *view = new GpuDepthView{texture};
    return 0;
}

// Creates the RGBA8 colour storage of the back buffer on first use.
HResult GpuGetBackBuffer(GpuSwapChain* swapChain, GpuTexture** texture) {
    *texture = nullptr;
    if (!swapChain) return kGpuErrorPointer;
    if (!swapChain->backBufferCreated) {
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        const HResult result = CreateRenderbuffer(GL_RGBA8, swapChain->width, swapChain->height, maxSize,
                                                  &swapChain->backBuffer);
        if (result < 0) return result;
        glGenFramebuffers(1, &swapChain->readFramebuffer);
        BindReadFramebuffer(swapChain->readFramebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  swapChain->backBuffer.renderbuffer);
        const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) return kGpuErrorFail;
        swapChain->backBufferCreated = true;
    }
    *texture = &swapChain->backBuffer;
    return 0;
}

// A framebuffer drawing into the colour storage; depth joins it when the targets are bound.
HResult GpuCreateRenderTarget(GpuDevice* device, GpuTexture* colour, GpuRenderTarget** target) {
    *target = nullptr;
    if (!device || !colour || colour->depth || !colour->renderbuffer) return kGpuErrorInvalidArg;
    auto* created = new GpuRenderTarget;
    created->colour = colour;
    glGenFramebuffers(1, &created->framebuffer);
    BindDrawFramebuffer(created->framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              colour->renderbuffer);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ForgetFramebuffer(created->framebuffer);
        glDeleteFramebuffers(1, &created->framebuffer);
        delete created;
        return kGpuErrorFail;
    }
    *target = created;
    return 0;
}

// The framebuffer the next clears and draws go to, with the depth storage attached.
void GpuSetRenderTarget(GpuContext* context, GpuRenderTarget* target, GpuDepthView* depth) {
    context->target = target;
    if (!target || !OwnContextAlive(target->generation)) return;
    BindDrawFramebuffer(target->framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depth ? depth->texture->renderbuffer : 0);
}

namespace {

// The target the context draws into, bound again if something (a present, a clear of another
// target) moved the binding away.
void BindContextTarget(GpuContext* context) {
    if (context->target && OwnContextAlive(context->target->generation)) {
        BindDrawFramebuffer(context->target->framebuffer);
    }
}

void ApplyDepthState(const GpuDepthState& state) {
    SetCapability(GL_DEPTH_TEST, g_shadow.depthTest, state.depthEnable);
    SetDepthMask(state.depthWrite);
    static const GLenum kFunctions[] = {GL_LESS, GL_LEQUAL, GL_ALWAYS};
    const GLenum function = kFunctions[static_cast<uint32_t>(state.function)];
    if (Changed(g_shadow.depthFunc, function)) glDepthFunc(function);
}

}  // namespace

// Depth test, write mask and comparison.
void GpuSetDepthState(GpuContext* context, const GpuDepthState* state) {
    context->depth = state ? *state : GpuDepthState{};
    if (ContextAlive()) ApplyDepthState(context->depth);
}

// Fill mode, culling, winding of front faces and depth clipping.
void GpuSetRasterState(GpuContext*, const GpuRasterState* state) {
    if (!ContextAlive()) return;
    const GpuRasterState chosen = state ? *state : GpuRasterState{};
    // Core profiles keep one polygon mode for both faces.
    const GLenum mode = chosen.wireframe ? GL_LINE : GL_FILL;
    if (Changed(g_shadow.polygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
    SetCapability(GL_CULL_FACE, g_shadow.cullFace, chosen.cull != GpuCull::kNone);
    if (chosen.cull != GpuCull::kNone) {
        const GLenum face = chosen.cull == GpuCull::kBack ? GL_BACK : GL_FRONT;
        if (Changed(g_shadow.cullMode, face)) glCullFace(face);
    }
    const GLenum front = chosen.frontClockwise ? GL_CW : GL_CCW;
    if (Changed(g_shadow.frontFace, front)) glFrontFace(front);
    SetCapability(GL_DEPTH_CLAMP, g_shadow.depthClamp, !chosen.depthClip);
}

// Blend equations of colour and alpha and the channel write mask.
void GpuSetBlendState(GpuContext* context, const GpuBlendState* state) {
    context->blend = state ? *state : GpuBlendState{};
    if (!ContextAlive()) return;
    const GpuBlendState& chosen = context->blend;
    SetCapability(GL_BLEND, g_shadow.blend, chosen.enable);
    const GLenum factors[4] = {BlendFactor(chosen.srcColour), BlendFactor(chosen.dstColour),
                               BlendFactor(chosen.srcAlpha), BlendFactor(chosen.dstAlpha)};
    if (std::memcmp(factors, g_shadow.blendFactors, sizeof(factors)) != 0) {
        std::memcpy(g_shadow.blendFactors, factors, sizeof(factors));
        glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
    }
    if (Changed(g_shadow.blendEquation, static_cast<GLenum>(GL_FUNC_ADD))) glBlendEquation(GL_FUNC_ADD);
    SetColourMask(chosen.writeMask & 0x0F);
}

// Viewport and depth range.
void GpuSetViewport(GpuContext*, const GpuViewport& viewport) {
    if (!ContextAlive()) return;
    const GLint box[4] = {static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                          static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height)};
    if (std::memcmp(box, g_shadow.viewport, sizeof(box)) != 0) {
        std::memcpy(g_shadow.viewport, box, sizeof(box));
        glViewport(box[0], box[1], box[2], box[3]);
    }
    if (g_shadow.depthRange[0] != viewport.minDepth || g_shadow.depthRange[1] != viewport.maxDepth) {
        g_shadow.depthRange[0] = viewport.minDepth;
        g_shadow.depthRange[1] = viewport.maxDepth;
        glDepthRangef(viewport.minDepth, viewport.maxDepth);
    }
}

// Desktop-size full screen or back to the window.
void GpuSetFullscreen(GpuSwapChain* swapChain, bool fullscreen) {
    if (swapChain && swapChain->window) {
        SDL_SetWindowFullscreen(swapChain->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

// Blits the back buffer to the window, scaled when the sizes differ, then swaps. The next clear
// or draw binds the back buffer again through the shadow.
void GpuPresent(GpuSwapChain* swapChain, uint32_t syncInterval) {
    if (!swapChain || !swapChain->backBufferCreated || !OwnContextAlive(swapChain->generation)) return;
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != swapChain->interval) {
        SDL_GL_SetSwapInterval(interval);
        swapChain->interval = interval;
    }
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(swapChain->window, &windowWidth, &windowHeight);
    SetCapability(GL_SCISSOR_TEST, g_shadow.scissorTest, false);
    BindReadFramebuffer(swapChain->readFramebuffer);
    BindDrawFramebuffer(0);
    const bool sameSize = windowWidth == swapChain->width && windowHeight == swapChain->height;
    glBlitFramebuffer(0, 0, swapChain->width, swapChain->height, 0, 0, windowWidth, windowHeight,
                      GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(swapChain->window);
}

// Reads the bound target's colour and turns GL's bottom-up rows into top-down ones.
bool GpuReadBackBuffer(GpuContext* context, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    if (!context || !context->target || !context->target->colour ||
        !OwnContextAlive(context->target->generation)) {
        return false;
    }
    const int32_t w = context->target->colour->width, h = context->target->colour->height;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(h));
    BindReadFramebuffer(context->target->framebuffer);
    SetPixelStore(GL_PACK_ALIGNMENT, g_shadow.packAlignment, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    pixels->resize(raw.size());
    for (int32_t row = 0; row < h; ++row) {
        std::memcpy(pixels->data() + rowBytes * static_cast<size_t>(row),
                    raw.data() + rowBytes * static_cast<size_t>(h - 1 - row), rowBytes);
    }
    *width = w;
    *height = h;
    return true;
}

void GpuRelease(GpuSwapChain* swapChain) {
    if (!swapChain) return;
    if (OwnContextAlive(swapChain->generation)) {
        ForgetFramebuffer(swapChain->readFramebuffer);
        glDeleteFramebuffers(1, &swapChain->readFramebuffer);
        glDeleteRenderbuffers(1, &swapChain->backBuffer.renderbuffer);
    }
    delete swapChain;
}

// The device owns its context: releasing it ends every GL object with it. A device whose context
// already ended leaves the live one alone.
void GpuRelease(GpuDevice* device) {
    if (!device) return;
    if (OwnContextAlive(device->generation)) {
        SDL_GL_DeleteContext(g_glContext);
        g_glContext = nullptr;
        g_glWindow = nullptr;
        g_shadow = GlShadow{};
    }
    delete device;
}

void GpuRelease(GpuContext* context) {
    delete context;
}

void GpuRelease(GpuTexture* texture) {
    if (!texture) return;
    if (OwnContextAlive(texture->generation)) {
        if (texture->renderbuffer) glDeleteRenderbuffers(1, &texture->renderbuffer);
        if (texture->texture) {
            for (GLuint& bound : g_shadow.textures) {
                if (bound == texture->texture) bound = 0;
            }
            glDeleteTextures(1, &texture->texture);
        }
    }
    delete texture;
}

void GpuRelease(GpuRenderTarget* target) {
    if (!target) return;
    if (OwnContextAlive(target->generation)) {
        ForgetFramebuffer(target->framebuffer);
        glDeleteFramebuffers(1, &target->framebuffer);
    }
    delete target;
}

// The depth storage goes with its only view.
void GpuRelease(GpuDepthView* view) {
    if (!view) return;
    GpuRelease(view->texture);
    delete view;
}

void GpuRelease(GpuBuffer* buffer) {
    if (!buffer) return;
    if (OwnContextAlive(buffer->generation)) {
        for (GlStore& store : buffer->stores) {
            ForgetBuffer(store.id);
            glDeleteBuffers(1, &store.id);
        }
    }
    delete buffer;
}

void GpuRelease(GpuShader* shader) {
    if (!shader || --shader->references > 0) return;
    if (OwnContextAlive(shader->generation)) {
        if (shader->program) {
            // A program in use is only marked for deletion: make sure the next use binds again.
            if (g_shadow.program == shader->program) g_shadow.program = kUnknownName;
            glDeleteProgram(shader->program);
        }
        if (shader->shader) glDeleteShader(shader->shader);
    }
    delete shader;
}

void GpuRelease(GpuInputLayout* layout) {
    if (!layout || --layout->references > 0) return;
    if (OwnContextAlive(layout->generation)) {
        if (g_shadow.vertexArray == layout->vertexArray) g_shadow.vertexArray = 0;
        glDeleteVertexArrays(1, &layout->vertexArray);
    }
    delete layout;
}

void GpuAddRef(GpuShader* shader) {
    if (shader) ++shader->references;
}

void GpuAddRef(GpuInputLayout* layout) {
    if (layout) ++layout->references;
}

bool GpuIsLive(const GpuShader* shader) {
    return shader && OwnContextAlive(shader->generation);
}

bool GpuIsLive(const GpuDevice* device) {
    return device && OwnContextAlive(device->generation);
}

bool GpuIsLive(const GpuBuffer* buffer) {
    return buffer && OwnContextAlive(buffer->generation);
}

// Clears every channel whatever the blend state's write mask; the mask is the blend state's
// again for the next draw.
void GpuClearRenderTarget(GpuContext* context, GpuRenderTarget* target, const float colour[4]) {
    if (!target || !OwnContextAlive(target->generation)) return;
    SetCapability(GL_SCISSOR_TEST, g_shadow.scissorTest, false);
    BindDrawFramebuffer(target->framebuffer);
    SetColourMask(0x0F);
    if (std::memcmp(colour, g_shadow.clearColour, sizeof(g_shadow.clearColour)) != 0) {
        std::memcpy(g_shadow.clearColour, colour, sizeof(g_shadow.clearColour));
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    SetColourMask(context->blend.writeMask & 0x0F);
}

// Clears the depth of the bound targets, writing even while the depth state forbids it.
void GpuClearDepth(GpuContext* context, GpuDepthView* view, float depth) {
    if (!view || !ContextAlive()) return;
    SetCapability(GL_SCISSOR_TEST, g_shadow.scissorTest, false);
    BindContextTarget(context);
    SetDepthMask(true);
    if (Changed(g_shadow.clearDepth, depth)) glClearDepthf(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetDepthMask(context->depth.depthWrite);
}

// A buffer of fixed capacity whose whole content is replaced by every fill. GL storage comes with
// the fills (each one orphans the store it goes to), so none is made here: a 4 MB buffer costs
// nothing until it is used, and then only what a fill sends.
HResult GpuCreateBuffer(GpuDevice* device, GpuBufferKind kind, uint32_t byteWidth, GpuBuffer** buffer) {
    *buffer = nullptr;
    if (!device) return kGpuErrorPointer;
    if (byteWidth == 0) return kGpuErrorInvalidArg;
    if (g_refuseBuffers) return kGpuErrorOutOfMemory;
    auto* created = new GpuBuffer;
    created->kind = kind;
    created->byteWidth = byteWidth;
    created->staging.reset(new (std::nothrow) uint8_t[byteWidth]);
    if (!created->staging) {
        delete created;
        return kGpuErrorOutOfMemory;
    }
    ClearGlErrors();
    created->stores.emplace_back();
    GlStore& first = created->stores.front();
    glGenBuffers(1, &first.id);
    first.serial = ++g_bufferSerial;
    BindCopyWriteBuffer(first.id);  // makes the object; its storage comes with the first fill
    const HResult result = GlErrorCode();
    if (result < 0) {
        ForgetBuffer(first.id);
        glDeleteBuffers(1, &first.id);
        delete created;
        return result;
    }
    created->id = first.id;
    created->serial = first.serial;
    *buffer = created;
    return 0;
}

void GpuRefuseBuffersForTests(bool refuse) {
    g_refuseBuffers = refuse;
}

uint32_t GpuBufferByteWidth(const GpuBuffer* buffer) {
    return buffer ? buffer->byteWidth : 0;
}

// Hands out the staging memory; nothing reaches GL until the unmap.
HResult GpuMapDiscard(GpuContext* context, GpuBuffer* buffer, void** data) {
    *data = nullptr;
    if (!context || !buffer || !OwnContextAlive(buffer->generation)) return kGpuErrorPointer;
    *data = buffer->staging.get();
    return 0;
}

namespace {

// Vertex and index buffers keep a few stores, enough for every piece a frame draws through one
// of them; a constant buffer keeps one, since it is bound by name to its slots when it is set.
constexpr size_t kStoresPerBuffer = 8;

// The store that takes a new content: a fresh one while there is room, else the one whose last
// fill is the oldest.
GlStore& StoreForNewContent(GpuBuffer* buffer) {
    GlStore* oldest = &buffer->stores.front();
    for (GlStore& store : buffer->stores) {
        if (store.lastUse < oldest->lastUse) oldest = &store;
    }
    const size_t room = buffer->kind == GpuBufferKind::kConstant ? 1 : kStoresPerBuffer;
    if (oldest->lastUse == 0 || buffer->stores.size() >= room) return *oldest;
    GlStore& added = buffer->stores.emplace_back();
    glGenBuffers(1, &added.id);
    added.serial = ++g_bufferSerial;
    return added;
}

}  // namespace

// Uploads only the bytes written, orphaning the old storage of the store that takes them, so
// small fills of big buffers stay cheap and never wait for draws still reading the old content.
// Bytes equal to those a store already holds are not sent again: that store becomes current.
void GpuUnmap(GpuContext*, GpuBuffer* buffer, uint32_t usedBytes) {
    if (!buffer || usedBytes == 0 || !OwnContextAlive(buffer->generation)) return;
    if (usedBytes > buffer->byteWidth) usedBytes = buffer->byteWidth;
    const uint8_t* bytes = buffer->staging.get();
    const uint64_t fill = ++buffer->fills;
    GlStore* chosen = nullptr;
    for (GlStore& store : buffer->stores) {
        if (store.held.size() == usedBytes && std::memcmp(store.held.data(), bytes, usedBytes) == 0) {
            chosen = &store;
            break;
        }
    }
    const bool held = chosen != nullptr;
    if (!held) chosen = &StoreForNewContent(buffer);
    chosen->lastUse = fill;
    buffer->id = chosen->id;
    buffer->serial = chosen->serial;
    if (held) return;
    chosen->held.assign(bytes, bytes + usedBytes);
    BindCopyWriteBuffer(chosen->id);
    glBufferData(GL_COPY_WRITE_BUFFER, usedBytes, bytes, GL_STREAM_DRAW);
}

// Builds "#version" + the stage's define + the file + a main that calls the entry point, so a
// missing entry point is a compile error like any other.
HResult GpuCompileShaderFromFile(const std::string& path, GpuStage stage, const char* entryPoint,
                                 GpuShader** shader, std::string* log) {
    *shader = nullptr;
    log->clear();
    if (!ContextAlive()) return kGpuErrorPointer;
    std::string source;
    const HResult read = ReadSource(path, &source);
    if (read < 0) {
        *log = path + ": " + std::strerror(static_cast<int>(read & 0xFFFF));
        return read;
    }
    std::string version = "#version 330 core\n";
    std::string body = source;
    int firstBodyLine = 1;
    const size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
        const size_t end = source.find('\n', start);
        version = source.substr(0, end == std::string::npos ? source.size() : end + 1);
        if (version.back() != '\n') version += '\n';
        body = end == std::string::npos ? std::string() : source.substr(end + 1);
        for (char c : version) firstBodyLine += c == '\n' ? 1 : 0;
    }
    const char* define =
        stage == GpuStage::kVertex ? "#define VERTEX_SHADER 1\n" : "#define PIXEL_SHADER 1\n";
    const std::string full = version + define + "#line " + std::to_string(firstBodyLine) + "\n" + body +
                             "\nvoid main() { " + entryPoint + "(); }\n";

    auto* created = new GpuShader;
    created->stage = stage;
    created->shader = glCreateShader(stage == GpuStage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = full.c_str();
    glShaderSource(created->shader, 1, &text, nullptr);
    glCompileShader(created->shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(created->shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        *log = path + ": " + ShaderLog(created->shader);
        GpuRelease(created);
        return kGpuErrorFail;
    }
    *shader = created;
    return 0;
}

// Links both stages into the drawing program: the only link a program gets. The constant block
// goes to binding 0 and each sampler to its own texture slot.
HResult GpuCreatePixelShader(GpuDevice* device, GpuShader* compiled, GpuShader* vertexShader,
                             std::string* log) {
    log->clear();
    if (!device || !compiled || compiled->stage != GpuStage::kPixel || !vertexShader ||
        vertexShader->stage != GpuStage::kVertex || !OwnContextAlive(compiled->generation) ||
        !OwnContextAlive(vertexShader->generation)) {
        return kGpuErrorInvalidArg;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader->shader);
    glAttachShader(program, compiled->shader);
    glBindFragDataLocation(program, 0, "outColour");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        *log = ProgramLog(program);
        glDeleteProgram(program);
        return kGpuErrorFail;
    }
    const GLuint block = glGetUniformBlockIndex(program, "FrameConstants");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, 0);
    const GLuint bones = glGetUniformBlockIndex(program, "BoneMatrices");
    if (bones != GL_INVALID_INDEX) glUniformBlockBinding(program, bones, kGpuBoneMatricesSlot);
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    GLint slot = 0;
    for (GLint u = 0; u < uniforms; ++u) {
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(u), sizeof(name), nullptr, &size, &type, name);
        if (type != GL_SAMPLER_2D) continue;
        UseProgram(program);
        glUniform1i(glGetUniformLocation(program, name), slot++);
    }
    compiled->program = program;
    return 0;
}

// Finds every element among the program's inputs with its location. An element the program does
// not read keeps no location; it must still be an input of the vertex stage, which a link of
// that stage alone shows (a separable program keeps inputs that only feed its outputs).
HResult GpuCreateInputLayout(GpuDevice* device, const GpuInputElement* elements, uint32_t count,
                             GpuShader* vertexShader, GpuShader* pixelShader, GpuInputLayout** layout) {
    *layout = nullptr;
    if (!device || !vertexShader || !pixelShader || !pixelShader->program || (count > 0 && !elements) ||
        !OwnContextAlive(pixelShader->generation)) {
        return kGpuErrorInvalidArg;
    }
    auto* created = new GpuInputLayout;
    GLuint vertexOnly = 0;
    uint32_t nextOffset = 0;
    bool matched = true;
    for (uint32_t i = 0; i < count && matched; ++i) {
        const GpuInputElement& element = elements[i];
        const FormatInfo format = DescribeFormat(element.format);
        GpuLayoutElement resolved;
        resolved.name = element.semantic ? element.semantic : "";
        if (element.semanticIndex > 0) resolved.name += std::to_string(element.semanticIndex);
        resolved.components = format.components;
        resolved.type = format.type;
        resolved.normalised = format.normalised;
        resolved.byteOffset = element.byteOffset == kGpuAppendAligned ? nextOffset : element.byteOffset;
        nextOffset = resolved.byteOffset + format.bytes;

        GLenum type = GL_NONE;
        if (FindAttribute(pixelShader->program, resolved.name, &type)) {
            resolved.location = glGetAttribLocation(pixelShader->program, resolved.name.c_str());
        } else {
            if (!vertexOnly) {
                vertexOnly = glCreateProgram();
                glProgramParameteri(vertexOnly, GL_PROGRAM_SEPARABLE, GL_TRUE);
                glAttachShader(vertexOnly, vertexShader->shader);
                glLinkProgram(vertexOnly);
            }
            if (!FindAttribute(vertexOnly, resolved.name, &type)) type = GL_NONE;
        }
        matched = element.slot == 0 && type == format.shaderType;
        created->elements.push_back(resolved);
    }
    if (vertexOnly) glDeleteProgram(vertexOnly);
    if (!matched) {
        delete created;
        return kGpuErrorInvalidArg;
    }
    glGenVertexArrays(1, &created->vertexArray);
    *layout = created;
    return 0;
}

// Texture storage of one 8-bit channel; rows are read tightly packed.
HResult GpuCreateTexture2D(GpuDevice* device, int32_t width, int32_t height, GpuTextureFormat format,
                           const void* pixels, GpuTexture** texture) {
    *texture = nullptr;
    if (!device || !ContextAlive()) return kGpuErrorPointer;
    if (format != GpuTextureFormat::kR8 || width <= 0 || height <= 0 || width > device->maxTextureSize ||
        height > device->maxTextureSize) {
        return kGpuErrorInvalidArg;
    }
    auto* created = new GpuTexture;
    created->width = width;
    created->height = height;
    ClearGlErrors();
    glGenTextures(1, &created->texture);
    BindTexture(0, created->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SetPixelStore(GL_UNPACK_ALIGNMENT, g_shadow.unpackAlignment, 1);
    SetPixelStore(GL_UNPACK_ROW_LENGTH, g_shadow.unpackRowLength, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    const HResult result = GlErrorCode();
    if (result < 0) {
        GpuRelease(created);
        return result;
    }
    *texture = created;
    return 0;
}

// Sends a rectangle of rows; a rectangle reaching outside the texture is clipped to it.
void GpuUpdateTexture(GpuContext*, GpuTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                      const void* pixels, uint32_t rowPitch) {
    if (!texture || !texture->texture || !pixels || !OwnContextAlive(texture->generation)) return;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > texture->width ||
        y + height > texture->height || rowPitch < static_cast<uint32_t>(width)) {
        return;
    }
    BindTexture(0, texture->texture);
    SetPixelStore(GL_UNPACK_ALIGNMENT, g_shadow.unpackAlignment, 1);
    SetPixelStore(GL_UNPACK_ROW_LENGTH, g_shadow.unpackRowLength, static_cast<GLint>(rowPitch));
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
}

void GpuSetTexture(GpuContext*, uint32_t slot, GpuTexture* texture) {
    if (!ContextAlive()) return;
    const bool live = texture && texture->texture && OwnContextAlive(texture->generation);
    BindTexture(slot, live ? texture->texture : 0);
}

void GpuSetVertexBuffer(GpuContext* context, GpuBuffer* buffer, uint32_t stride, uint32_t offset) {
    context->vertexBuffer = buffer;
    context->stride = stride;
    context->vertexOffset = offset;
}

void GpuSetIndexBuffer(GpuContext* context, GpuBuffer* buffer, uint32_t offset) {
    context->indexBuffer = buffer;
    context->indexOffset = offset;
}

void GpuSetConstantBuffer(GpuContext*, uint32_t slot, GpuBuffer* buffer) {
    if (!ContextAlive() || slot >= kConstantSlots) return;
    const GLuint id = buffer && OwnContextAlive(buffer->generation) ? buffer->id : 0;
    if (Changed(g_shadow.uniformBuffers[slot], id)) glBindBufferBase(GL_UNIFORM_BUFFER, slot, id);
}

void GpuSetInputLayout(GpuContext* context, GpuInputLayout* layout) {
    context->layout = layout;
}

// The linked program lives with the pixel stage.
void GpuSetShaders(GpuContext*, GpuShader*, GpuShader* pixelShader) {
    if (!ContextAlive()) return;
    UseProgram(pixelShader && OwnContextAlive(pixelShader->generation) ? pixelShader->program : 0);
}

void GpuSetTopology(GpuContext* context, GpuTopology topology) {
    context->topology = topology == GpuTopology::kLineList ? GL_LINES : GL_TRIANGLES;
}

namespace {

// Points the layout's vertex array at the bound vertex and index buffers; both are vertex-array
// state in GL, so it is redone only when they changed. Also binds the context's target.
bool PrepareDraw(GpuContext* context) {
    GpuInputLayout* layout = context->layout;
    if (!layout || !OwnContextAlive(layout->generation)) return false;
    GpuBuffer* vertexBuffer = context->vertexBuffer;
    if (!vertexBuffer || !OwnContextAlive(vertexBuffer->generation)) return false;
    BindContextTarget(context);
    BindVertexArray(layout->vertexArray);
    if (layout->attachedVertexBuffer != vertexBuffer->serial || layout->attachedStride != context->stride ||
        layout->attachedOffset != context->vertexOffset) {
        BindArrayBuffer(vertexBuffer->id);
        for (const GpuLayoutElement& element : layout->elements) {
            if (element.location < 0) continue;
            const auto location = static_cast<GLuint>(element.location);
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, element.components, element.type, element.normalised,
                                  static_cast<GLsizei>(context->stride),
                                  reinterpret_cast<const void*>(
                                      static_cast<uintptr_t>(context->vertexOffset + element.byteOffset)));
        }
        layout->attachedVertexBuffer = vertexBuffer->serial;
        layout->attachedStride = context->stride;
        layout->attachedOffset = context->vertexOffset;
    }
    GpuBuffer* indexBuffer = context->indexBuffer;
    const bool indexLive = indexBuffer && OwnContextAlive(indexBuffer->generation);
    const uint64_t indexSerial = indexLive ? indexBuffer->serial : 0;
    if (layout->attachedIndexBuffer != indexSerial) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexLive ? indexBuffer->id : 0);
        layout->attachedIndexBuffer = indexSerial;
    }
    return true;
}

}  // namespace

void GpuDraw(GpuContext* context, uint32_t vertexCount, uint32_t firstVertex) {
    if (vertexCount == 0 || !PrepareDraw(context)) return;
    glDrawArrays(context->topology, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
    ++g_drawCalls;
}

void GpuDrawIndexed(GpuContext* context, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) {
    if (indexCount == 0 || !PrepareDraw(context) || !context->layout->attachedIndexBuffer) return;
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsBaseVertex(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                             baseVertex);
    ++g_drawCalls;
}

uint64_t GpuDrawCallCount() {
    return g_drawCalls;
}

void GpuFinish(GpuContext*) {
    if (ContextAlive()) glFinish();
}

// Points the instance attributes of the layout's vertex array at the stream, one record per
// instance, then draws every instance with the bound vertex and index buffers.
void GpuDrawIndexedInstanced(GpuContext* context, uint32_t indexCount, uint32_t firstIndex,
                             const GpuInstanceStream& instances, uint32_t instanceCount) {
    if (indexCount == 0 || instanceCount == 0 || !instances.buffer ||
        !OwnContextAlive(instances.buffer->generation)) {
        return;
    }
    if (!PrepareDraw(context) || !context->layout->attachedIndexBuffer) return;
    // The instance attributes belong to the instanced layout's own vertex array.
    BindArrayBuffer(instances.buffer->id);
    for (uint32_t i = 0; i < instances.elementCount; ++i) {
        const GpuInstanceElement& element = instances.elements[i];
        glEnableVertexAttribArray(element.location);
        glVertexAttribPointer(element.location, DescribeFormat(element.format).components, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(instances.stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(element.byteOffset)));
        glVertexAttribDivisor(element.location, 1);
    }
    // The layout's own attributes must be pointed again at the next ordinary draw.
    context->layout->attachedVertexBuffer = 0;
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsInstanced(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                            static_cast<GLsizei>(instanceCount));
    ++g_drawCalls;
}
