// OpenGL 3.3 core behind the graphics device layer: one context on the main window, the back
// buffer as a framebuffer object, states applied as they are set, dynamic buffers refilled by
// orphaning, GLSL programs built from one file per program, and the draws.
#include "platform/gl_device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

SDL_Window* g_glWindow = nullptr;
SDL_GLContext g_glContext = nullptr;
uint32_t g_glGeneration = 0;  // counts the contexts made; objects remember theirs

// Every GL object belongs to the context; once it is gone there is nothing left to delete.
bool ContextAlive() {
    return g_glContext != nullptr;
}

// True while the context that made an object is the live one. A later context reuses the same
// object names, so deleting by a stale name would destroy someone else's object.
bool OwnContextAlive(uint32_t generation) {
    return g_glContext != nullptr && generation == g_glGeneration;
}

}  // namespace

struct GpuDevice {
    SDL_Window* window = nullptr;
    GLint maxRenderbufferSize = 0;
};

struct GpuTexture {
    uint32_t generation = g_glGeneration;
    GLuint renderbuffer = 0;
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

struct GpuBuffer {
    uint32_t generation = g_glGeneration;
    GLuint id = 0;
    GpuBufferKind kind = GpuBufferKind::kVertex;
    uint32_t byteWidth = 0;
    std::vector<uint8_t> staging;  // what a mapping hands out; sent to GL at the unmap
};

struct GpuShader {
    uint32_t generation = g_glGeneration;
    GLuint shader = 0;
    GLuint program = 0;  // vertex stage: linked alone, for its inputs; pixel stage: the drawing program
    GpuStage stage = GpuStage::kVertex;
};

struct GpuLayoutElement {
    std::string name;
    GLint components = 0;
    uint32_t byteOffset = 0;
};

struct GpuInputLayout {
    uint32_t generation = g_glGeneration;
    std::vector<GpuLayoutElement> elements;
    GLuint vertexArray = 0;
    GLuint attachedVertexBuffer = 0;  // what the vertex array's attributes point at
    uint32_t attachedStride = 0, attachedOffset = 0;
    GLuint attachedIndexBuffer = 0;
};

struct GpuContext {
    GpuDepthState depth;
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

GLint FormatComponents(GpuFormat format) {
    return static_cast<GLint>(format) + 1;
}

GLenum FormatGlType(GpuFormat format) {
    static const GLenum kTypes[] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
    return kTypes[static_cast<uint32_t>(format)];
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
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return HResultFromErrno(errno ? errno : ENOENT);
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text->append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? HResultFromErrno(EIO) : 0;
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
    auto* newSwapChain = new GpuSwapChain;
    newSwapChain->window = g_glWindow;
    newSwapChain->width = desc.width;
    newSwapChain->height = desc.height;
    auto* newContext = new GpuContext;

    // The window's own framebuffer only receives the present's blit: no depth test there.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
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
        glBindFramebuffer(GL_FRAMEBUFFER, swapChain->readFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  swapChain->backBuffer.renderbuffer);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) return kGpuErrorFail;
        swapChain->backBufferCreated = true;
    }
    *texture = &swapChain->backBuffer;
    return 0;
}

// A framebuffer drawing into the colour storage; depth joins it when the targets are bound.
HResult GpuCreateRenderTarget(GpuDevice* device, GpuTexture* colour, GpuRenderTarget** target) {
    *target = nullptr;
    if (!device || !colour || colour->depth) return kGpuErrorInvalidArg;
    auto* created = new GpuRenderTarget;
    created->colour = colour;
    glGenFramebuffers(1, &created->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, created->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour->renderbuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &created->framebuffer);
        delete created;
        return kGpuErrorFail;
    }
    *target = created;
    return 0;
}

// Binds the framebuffer for drawing with the depth storage attached.
void GpuSetRenderTarget(GpuContext* context, GpuRenderTarget* target, GpuDepthView* depth) {
    context->target = target;
    glBindFramebuffer(GL_FRAMEBUFFER, target ? target->framebuffer : 0);
    if (target) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depth ? depth->texture->renderbuffer : 0);
    }
}

// Depth test, write mask and comparison.
void GpuSetDepthState(GpuContext* context, const GpuDepthState* state) {
    const GpuDepthState chosen = state ? *state : GpuDepthState{};
    context->depth = chosen;
    if (chosen.depthEnable) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(chosen.depthWrite ? GL_TRUE : GL_FALSE);
    static const GLenum kFunctions[] = {GL_LESS, GL_LEQUAL, GL_ALWAYS};
    glDepthFunc(kFunctions[static_cast<uint32_t>(chosen.function)]);
}

// Fill mode, culling, winding of front faces and depth clipping.
void GpuSetRasterState(GpuContext*, const GpuRasterState* state) {
    const GpuRasterState chosen = state ? *state : GpuRasterState{};
    glPolygonMode(GL_FRONT_AND_BACK, chosen.wireframe ? GL_LINE : GL_FILL);
    if (chosen.cull == GpuCull::kNone) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(chosen.cull == GpuCull::kBack ? GL_BACK : GL_FRONT);
    }
    glFrontFace(chosen.frontClockwise ? GL_CW : GL_CCW);
    if (chosen.depthClip) {
        glDisable(GL_DEPTH_CLAMP);
    } else {
        glEnable(GL_DEPTH_CLAMP);
    }
}

// Blend equations of colour and alpha and the channel write mask.
void GpuSetBlendState(GpuContext*, const GpuBlendState* state) {
    const GpuBlendState chosen = state ? *state : GpuBlendState{};
    if (chosen.enable) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFuncSeparate(BlendFactor(chosen.srcColour), BlendFactor(chosen.dstColour),
                        BlendFactor(chosen.srcAlpha), BlendFactor(chosen.dstAlpha));
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(chosen.writeMask & 1, (chosen.writeMask >> 1) & 1, (chosen.writeMask >> 2) & 1,
                (chosen.writeMask >> 3) & 1);
}

// Viewport and depth range.
void GpuSetViewport(GpuContext*, const GpuViewport& viewport) {
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    glDepthRangef(viewport.minDepth, viewport.maxDepth);
}

// Desktop-size full screen or back to the window.
void GpuSetFullscreen(GpuSwapChain* swapChain, bool fullscreen) {
    if (swapChain && swapChain->window) {
        SDL_SetWindowFullscreen(swapChain->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

// Blits the back buffer to the window, scaled when the sizes differ, then swaps. The drawing
// framebuffer is bound again afterwards, so the frame's code never sees the window's own.
void GpuPresent(GpuSwapChain* swapChain, uint32_t syncInterval) {
    if (!swapChain || !swapChain->backBufferCreated || !OwnContextAlive(swapChain->generation)) return;
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != swapChain->interval) {
        SDL_GL_SetSwapInterval(interval);
        swapChain->interval = interval;
    }
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(swapChain->window, &windowWidth, &windowHeight);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, swapChain->readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = windowWidth == swapChain->width && windowHeight == swapChain->height;
    glBlitFramebuffer(0, 0, swapChain->width, swapChain->height, 0, 0, windowWidth, windowHeight,
                      GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(swapChain->window);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// Reads the bound target's colour and turns GL's bottom-up rows into top-down ones.
bool GpuReadBackBuffer(GpuContext* context, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    if (!context || !context->target || !context->target->colour || !ContextAlive()) return false;
    const int32_t w = context->target->colour->width, h = context->target->colour->height;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(h));
    GLint readFramebuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context->target->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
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
        glDeleteFramebuffers(1, &swapChain->readFramebuffer);
        glDeleteRenderbuffers(1, &swapChain->backBuffer.renderbuffer);
    }
    delete swapChain;
}

// The device owns the context: releasing it ends every GL object with it.
void GpuRelease(GpuDevice* device) {
    if (!device) return;
    if (g_glContext) SDL_GL_DeleteContext(g_glContext);
    g_glContext = nullptr;
    g_glWindow = nullptr;
    delete device;
}

void GpuRelease(GpuContext* context) {
    delete context;
}

void GpuRelease(GpuTexture* texture) {
    if (!texture) return;
    if (OwnContextAlive(texture->generation)) glDeleteRenderbuffers(1, &texture->renderbuffer);
    delete texture;
}

void GpuRelease(GpuRenderTarget* target) {
    if (!target) return;
    if (OwnContextAlive(target->generation)) glDeleteFramebuffers(1, &target->framebuffer);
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
    if (OwnContextAlive(buffer->generation)) glDeleteBuffers(1, &buffer->id);
    delete buffer;
}

void GpuRelease(GpuShader* shader) {
    if (!shader) return;
    if (OwnContextAlive(shader->generation)) {
        if (shader->program) glDeleteProgram(shader->program);
        if (shader->shader) glDeleteShader(shader->shader);
    }
    delete shader;
}

void GpuRelease(GpuInputLayout* layout) {
    if (!layout) return;
    if (OwnContextAlive(layout->generation)) glDeleteVertexArrays(1, &layout->vertexArray);
    delete layout;
}

// Clears every channel whatever the blend state's write mask.
void GpuClearRenderTarget(GpuContext* context, GpuRenderTarget* target, const float colour[4]) {
    if (!target) return;
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, context->target ? context->target->framebuffer : 0);
}

// Clears the depth of the bound targets, writing even while the depth state forbids it.
void GpuClearDepth(GpuContext* context, GpuDepthView* view, float depth) {
    if (!view) return;
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(context->depth.depthWrite ? GL_TRUE : GL_FALSE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// A buffer of fixed capacity whose whole content is replaced by every fill.
HResult GpuCreateBuffer(GpuDevice* device, GpuBufferKind kind, uint32_t byteWidth, GpuBuffer** buffer) {
    *buffer = nullptr;
    if (!device) return kGpuErrorPointer;
    if (byteWidth == 0) return kGpuErrorInvalidArg;
    auto* created = new GpuBuffer;
    created->kind = kind;
    created->byteWidth = byteWidth;
    ClearGlErrors();
    glGenBuffers(1, &created->id);
    // The copy target leaves the vertex array's index binding alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, created->id);
    glBufferData(GL_COPY_WRITE_BUFFER, byteWidth, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    const HResult result = GlErrorCode();
    if (result < 0) {
        glDeleteBuffers(1, &created->id);
        delete created;
        return result;
    }
    created->staging.resize(byteWidth);
    *buffer = created;
    return 0;
}

uint32_t GpuBufferByteWidth(const GpuBuffer* buffer) {
    return buffer ? buffer->byteWidth : 0;
}

// Hands out the staging memory; nothing reaches GL until the unmap.
HResult GpuMapDiscard(GpuContext* context, GpuBuffer* buffer, void** data) {
    *data = nullptr;
    if (!context || !buffer || !OwnContextAlive(buffer->generation)) return kGpuErrorPointer;
    *data = buffer->staging.data();
    return 0;
}

// Orphans the old storage and uploads only the bytes written, so small fills of big buffers
// stay cheap and never wait for draws still reading the old content.
void GpuUnmap(GpuContext*, GpuBuffer* buffer, uint32_t usedBytes) {
    if (!buffer || usedBytes == 0 || !OwnContextAlive(buffer->generation)) return;
    if (usedBytes > buffer->byteWidth) usedBytes = buffer->byteWidth;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    glBufferData(GL_COPY_WRITE_BUFFER, usedBytes, buffer->staging.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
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

// Links the vertex stage on its own, which is how its inputs can be listed for the layout. A
// separable program keeps every output, so an input that only feeds an output stays listed.
HResult GpuCreateVertexShader(GpuDevice* device, GpuShader* compiled, std::string* log) {
    log->clear();
    if (!device || !compiled || compiled->stage != GpuStage::kVertex) return kGpuErrorInvalidArg;
    compiled->program = glCreateProgram();
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_separate_shader_objects")) {
        glProgramParameteri(compiled->program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    }
    glAttachShader(compiled->program, compiled->shader);
    glLinkProgram(compiled->program);
    GLint linked = GL_FALSE;
    glGetProgramiv(compiled->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        *log = ProgramLog(compiled->program);
        glDeleteProgram(compiled->program);
        compiled->program = 0;
        return kGpuErrorFail;
    }
    return 0;
}

// Every element must be an input of the vertex stage with the element's float count.
HResult GpuCreateInputLayout(GpuDevice* device, const GpuInputElement* elements, uint32_t count,
                             GpuShader* vertexShader, GpuInputLayout** layout) {
    *layout = nullptr;
    if (!device || !vertexShader || !vertexShader->program || (count > 0 && !elements)) {
        return kGpuErrorInvalidArg;
    }
    GLint activeCount = 0;
    glGetProgramiv(vertexShader->program, GL_ACTIVE_ATTRIBUTES, &activeCount);
    auto* created = new GpuInputLayout;
    uint32_t nextOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GpuInputElement& element = elements[i];
        GpuLayoutElement resolved;
        resolved.name = element.semantic ? element.semantic : "";
        if (element.semanticIndex > 0) resolved.name += std::to_string(element.semanticIndex);
        resolved.components = FormatComponents(element.format);
        resolved.byteOffset = element.byteOffset == kGpuAppendAligned ? nextOffset : element.byteOffset;
        nextOffset = resolved.byteOffset + 4 * static_cast<uint32_t>(resolved.components);

        bool matched = false;
        for (GLint a = 0; a < activeCount && !matched; ++a) {
            char name[128] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(vertexShader->program, static_cast<GLuint>(a), sizeof(name), nullptr, &size,
                              &type, name);
            matched = resolved.name == name && type == FormatGlType(element.format);
        }
        if (!matched || element.slot != 0) {
            delete created;
            return kGpuErrorInvalidArg;
        }
        created->elements.push_back(resolved);
    }
    glGenVertexArrays(1, &created->vertexArray);
    *layout = created;
    return 0;
}

// Links both stages with the layout's attributes at locations 0, 1, ... and the constant
// block "FrameConstants" at uniform binding 0.
HResult GpuCreatePixelShader(GpuDevice* device, GpuShader* compiled, GpuShader* vertexShader,
                             const GpuInputLayout* layout, std::string* log) {
    log->clear();
    if (!device || !compiled || compiled->stage != GpuStage::kPixel || !vertexShader || !layout) {
        return kGpuErrorInvalidArg;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader->shader);
    glAttachShader(program, compiled->shader);
    for (size_t i = 0; i < layout->elements.size(); ++i) {
        glBindAttribLocation(program, static_cast<GLuint>(i), layout->elements[i].name.c_str());
    }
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
    compiled->program = program;
    return 0;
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
    glBindBufferBase(GL_UNIFORM_BUFFER, slot, buffer ? buffer->id : 0);
}

void GpuSetInputLayout(GpuContext* context, GpuInputLayout* layout) {
    context->layout = layout;
}

// The linked program lives with the pixel stage.
void GpuSetShaders(GpuContext*, GpuShader*, GpuShader* pixelShader) {
    glUseProgram(pixelShader ? pixelShader->program : 0);
}

void GpuSetTopology(GpuContext* context, GpuTopology topology) {
    context->topology = topology == GpuTopology::kLineList ? GL_LINES : GL_TRIANGLES;
}

namespace {

// Points the layout's vertex array at the bound vertex and index buffers; both are vertex-array
// state in GL, so it is redone only when they changed.
bool PrepareVertexInput(GpuContext* context) {
    GpuInputLayout* layout = context->layout;
    if (!layout || !OwnContextAlive(layout->generation)) return false;
    glBindVertexArray(layout->vertexArray);
    const GLuint vertexBuffer = context->vertexBuffer ? context->vertexBuffer->id : 0;
    if (layout->attachedVertexBuffer != vertexBuffer || layout->attachedStride != context->stride ||
        layout->attachedOffset != context->vertexOffset) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        for (size_t i = 0; i < layout->elements.size(); ++i) {
            const GpuLayoutElement& element = layout->elements[i];
            glEnableVertexAttribArray(static_cast<GLuint>(i));
            glVertexAttribPointer(static_cast<GLuint>(i), element.components, GL_FLOAT, GL_FALSE,
                                  static_cast<GLsizei>(context->stride),
                                  reinterpret_cast<const void*>(
                                      static_cast<uintptr_t>(context->vertexOffset + element.byteOffset)));
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        layout->attachedVertexBuffer = vertexBuffer;
        layout->attachedStride = context->stride;
        layout->attachedOffset = context->vertexOffset;
    }
    const GLuint indexBuffer = context->indexBuffer ? context->indexBuffer->id : 0;
    if (layout->attachedIndexBuffer != indexBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        layout->attachedIndexBuffer = indexBuffer;
    }
    return vertexBuffer != 0;
}

}  // namespace

void GpuDraw(GpuContext* context, uint32_t vertexCount, uint32_t firstVertex) {
    if (vertexCount == 0 || !PrepareVertexInput(context)) return;
    glDrawArrays(context->topology, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
}

void GpuDrawIndexed(GpuContext* context, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) {
    if (indexCount == 0 || !PrepareVertexInput(context) || !context->indexBuffer) return;
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsBaseVertex(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                             baseVertex);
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
    if (!PrepareVertexInput(context) || !context->indexBuffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, instances.buffer->id);
    for (uint32_t i = 0; i < instances.elementCount; ++i) {
        const GpuInstanceElement& element = instances.elements[i];
        glEnableVertexAttribArray(element.location);
        glVertexAttribPointer(element.location, FormatComponents(element.format), GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(instances.stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(element.byteOffset)));
        glVertexAttribDivisor(element.location, 1);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsInstanced(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                            static_cast<GLsizei>(instanceCount));
}
