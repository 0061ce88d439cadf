// OpenGL 3.3 core behind the graphics device layer: the one context on the main window, the back
// buffer (the window itself when their sizes match, else a framebuffer object presented by a
// scaled blit), clears, and the draws. A draw points the
// layout's vertex array at the bound buffers only when they changed since the last draw.
// Buffers, textures, programs and the shadow state cache live in the other gl_*.cpp files.
#include "platform/gl_device.h"

#include <cstring>
#include <vector>

#include "platform/gl_internal.h"
#include "platform/platform_internal.h"

GlDeviceState g_gl;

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

namespace {

// A renderbuffer for the back buffer's colour or depth, refused beyond the device's size. Its
// storage is made now, or with `waiting` by MakeWaitingStorage once a framebuffer object needs it.
HResult CreateRenderbuffer(GLenum format, int32_t width, int32_t height, GLint maxSize, GpuTexture* texture,
                           bool waiting) {
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return kGpuErrorInvalidArg;
    ClearGlErrors();
    glGenRenderbuffers(1, &texture->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, texture->renderbuffer);  // makes the object: it can be attached
    texture->width = width;
    texture->height = height;
    if (waiting) {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        texture->storageFormat = format;
        g_gl.storageToMake.push_back(texture);
        return 0;
    }
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const HResult result = GlErrorCode();
    if (result < 0) {
        glDeleteRenderbuffers(1, &texture->renderbuffer);
        texture->renderbuffer = 0;
        return result;
    }
    return 0;
}

// The framebuffer a target draws into: the window's own while its swap chain draws straight into
// it, else the target's framebuffer object, with its storage made.
GLuint TargetFramebuffer(const GpuRenderTarget* target) {
    const GpuSwapChain* chain = target->colour != nullptr ? target->colour->windowOf : nullptr;
    if (chain != nullptr && chain->direct) return 0;
    MakeWaitingStorage();
    return target->framebuffer;
}

// Whether the window's drawable has the back buffer's size.
bool WindowMatches(const GpuSwapChain* swapChain) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(swapChain->window, &width, &height);
    return width == swapChain->width && height == swapChain->height;
}

// The target the context draws into, bound again if something (a present, a clear of another
// target) moved the binding away.
void BindContextTarget(GpuContext* context) {
    if (context->target && OwnContextAlive(context->target->generation)) {
        BindDrawFramebuffer(TargetFramebuffer(context->target));
    }
}

}  // namespace

void MakeWaitingStorage() {
    if (g_gl.storageToMake.empty()) return;
    for (GpuTexture* texture : g_gl.storageToMake) {
        if (!OwnContextAlive(texture->generation)) continue;
        glBindRenderbuffer(GL_RENDERBUFFER, texture->renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, texture->storageFormat, texture->width, texture->height);
        texture->storageFormat = 0;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    g_gl.storageToMake.clear();
}

void ForgetStorage(GpuTexture* texture) {
    std::erase(g_gl.storageToMake, texture);
}

bool GpuContextIsOn(WindowHandle window) {
    SDL_Window* native = window ? static_cast<SDL_Window*>(GetNativeWindow(window)) : nullptr;
    return native && g_gl.context && g_gl.window == native;
}

// Makes the window's GL 3.3 core context current, creating it at the first call.
HResult GpuOpenContext(WindowHandle window) {
    SDL_Window* native = window ? static_cast<SDL_Window*>(GetNativeWindow(window)) : nullptr;
    if (!native) return kGpuErrorNotFound;
    if (g_gl.context && g_gl.window == native) {
        return SDL_GL_MakeCurrent(native, g_gl.context) == 0 ? 0 : kGpuErrorFail;
    }
    if (g_gl.context) {
        SDL_GL_DeleteContext(g_gl.context);
        g_gl.context = nullptr;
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
    g_gl.window = native;
    g_gl.context = context;
    g_gl.shadow = GlShadow{};
    ++g_gl.generation;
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
    newDevice->window = g_gl.window;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &newDevice->maxRenderbufferSize);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &newDevice->maxTextureSize);
    auto* newSwapChain = new GpuSwapChain;
    newSwapChain->window = g_gl.window;
    newSwapChain->width = desc.width;
    newSwapChain->height = desc.height;
    auto* newContext = new GpuContext;

    // Nothing is bound yet: the back buffer is made, and bound, by the first clear or draw.
    BindDrawFramebuffer(0);
    BindReadFramebuffer(0);
    SetCapability(GL_SCISSOR_TEST, g_gl.shadow.scissorTest, false);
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
        CreateRenderbuffer(GL_DEPTH_COMPONENT32F, width, height, device->maxRenderbufferSize, created, true);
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
        int depthBits = 0, alphaBits = 0;
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
        SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alphaBits);
        const bool windowFit = depthBits >= 24 && alphaBits >= 8;
        const bool direct = windowFit && WindowMatches(swapChain);
        // Drawn straight into the window, the back buffer's storage waits until it is needed.
        const HResult result = CreateRenderbuffer(GL_RGBA8, swapChain->width, swapChain->height, maxSize,
                                                  &swapChain->backBuffer, direct);
        if (result < 0) return result;
        glGenFramebuffers(1, &swapChain->readFramebuffer);
        BindReadFramebuffer(swapChain->readFramebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  swapChain->backBuffer.renderbuffer);
        if (!direct && glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return kGpuErrorFail;
        }
        swapChain->backBufferCreated = true;
        swapChain->backBuffer.windowOf = swapChain;
        swapChain->windowFit = windowFit;
        swapChain->direct = direct;
        swapChain->invisible = VideoDriverIsInvisible();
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
    // Colour whose storage waits is complete once it is made.
    const GLenum status = colour->storageFormat != 0 ? GL_FRAMEBUFFER_COMPLETE
                                                      : glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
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

// Desktop-size full screen or back to the window.
void GpuSetFullscreen(GpuSwapChain* swapChain, bool fullscreen) {
    if (swapChain && swapChain->window) {
        SDL_SetWindowFullscreen(swapChain->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

// Swaps. A frame drawn into a back buffer of its own is first blitted to the window, scaled when
// the sizes differ. Whether the next frame is drawn straight into the window follows the sizes
// now (a window made full screen, or back): the next clear or draw binds the right target.
namespace {

void LimitFramesInFlight(GpuSwapChain* swapChain) {
    GLsync& oldest = swapChain->framesInFlight[0];
    if (oldest) {
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(oldest);
    }
    oldest = swapChain->framesInFlight[1];
    swapChain->framesInFlight[1] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

}  // namespace

void GpuPresent(GpuSwapChain* swapChain, uint32_t syncInterval) {
    if (!swapChain || !swapChain->backBufferCreated || !OwnContextAlive(swapChain->generation)) return;
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != swapChain->interval) {
        SDL_GL_SetSwapInterval(interval);
        swapChain->interval = interval;
    }
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(swapChain->window, &windowWidth, &windowHeight);
    const bool sameSize = windowWidth == swapChain->width && windowHeight == swapChain->height;
    if (!swapChain->direct) {
        MakeWaitingStorage();
        SetCapability(GL_SCISSOR_TEST, g_gl.shadow.scissorTest, false);
        BindReadFramebuffer(swapChain->readFramebuffer);
        BindDrawFramebuffer(0);
        glBlitFramebuffer(0, 0, swapChain->width, swapChain->height, 0, 0, windowWidth, windowHeight,
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    }
    // The swap of a surface in memory ends nothing: a software renderer drawing straight into it
    // would queue frame after frame and its memory would grow without end. There the present
    // waits for the frame before last, as the swap of a real window keeps at most two in flight.
    if (swapChain->direct && swapChain->invisible) LimitFramesInFlight(swapChain);
    SDL_GL_SwapWindow(swapChain->window);
    swapChain->direct = swapChain->windowFit && sameSize;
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
    BindReadFramebuffer(TargetFramebuffer(context->target));
    SetPixelStore(GL_PACK_ALIGNMENT, g_gl.shadow.packAlignment, 1);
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
        ForgetStorage(&swapChain->backBuffer);
        for (const GLsync fence : swapChain->framesInFlight) {
            if (fence) glDeleteSync(fence);
        }
    }
    delete swapChain;
}

// The device owns its context: releasing it ends every GL object with it. A device whose context
// already ended leaves the live one alone.
void GpuRelease(GpuDevice* device) {
    if (!device) return;
    if (OwnContextAlive(device->generation)) {
        SDL_GL_DeleteContext(g_gl.context);
        g_gl.context = nullptr;
        g_gl.window = nullptr;
        g_gl.shadow = GlShadow{};
    }
    delete device;
}

void GpuRelease(GpuContext* context) {
    delete context;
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

bool GpuIsLive(const GpuDevice* device) {
    return device && OwnContextAlive(device->generation);
}

// Clears every channel whatever the blend state's write mask; the mask is the blend state's
// again for the next draw.
void GpuClearRenderTarget(GpuContext* context, GpuRenderTarget* target, const float colour[4]) {
    if (!target || !OwnContextAlive(target->generation)) return;
    SetCapability(GL_SCISSOR_TEST, g_gl.shadow.scissorTest, false);
    BindDrawFramebuffer(TargetFramebuffer(target));
    SetColourMask(0x0F);
    if (std::memcmp(colour, g_gl.shadow.clearColour, sizeof(g_gl.shadow.clearColour)) != 0) {
        std::memcpy(g_gl.shadow.clearColour, colour, sizeof(g_gl.shadow.clearColour));
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    SetColourMask(context->blend.writeMask & 0x0F);
}

// Clears the depth of the bound targets, writing even while the depth state forbids it.
void GpuClearDepth(GpuContext* context, GpuDepthView* view, float depth) {
    if (!view || !ContextAlive()) return;
    SetCapability(GL_SCISSOR_TEST, g_gl.shadow.scissorTest, false);
    BindContextTarget(context);
    SetDepthMask(true);
    if (Changed(g_gl.shadow.clearDepth, depth)) glClearDepthf(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetDepthMask(context->depth.depthWrite);
}

void GpuSetTopology(GpuContext* context, GpuTopology topology) {
    context->topology = topology == GpuTopology::kLineList ? GL_LINES : GL_TRIANGLES;
}

namespace {

// Points the layout's vertex array at the bound vertex and index buffers; both are vertex-array
// state in GL, so it is redone only when they changed. Also binds the context's target.
// The layout's vertex array for the bound vertex buffer object, stride and offset: found, made,
// or the least recently used one pointed at it. An instanced draw names the buffer object of its
// instance stream too: an array already pointing at both is preferred, and while the layout has
// room another array is made rather than one pointed again, so the few buffer objects an instance
// stream turns through each keep an array of their own.
GlVertexArray& VertexArrayFor(GpuInputLayout& layout, const GpuBuffer& vertexBuffer, uint32_t stride,
                              uint32_t offset, uint64_t instanceSerial) {
    const uint64_t draw = ++layout.draws;
    GlVertexArray* oldest = nullptr;
    GlVertexArray* sameVertices = nullptr;
    for (GlVertexArray& array : layout.arrays) {
        if (array.vertexBuffer == vertexBuffer.serial && array.stride == stride && array.offset == offset) {
            if (instanceSerial == 0 || array.instanceBuffer == instanceSerial) {
                array.lastUse = draw;
                BindVertexArray(array.id);
                return array;
            }
            if (!sameVertices) sameVertices = &array;
        }
        if (!oldest || array.lastUse < oldest->lastUse) oldest = &array;
    }
    if (sameVertices && layout.arrays.size() >= kVertexArraysPerLayout) {
        sameVertices->lastUse = draw;
        BindVertexArray(sameVertices->id);
        return *sameVertices;
    }
    GlVertexArray* chosen = oldest;
    if (layout.arrays.size() < kVertexArraysPerLayout) {
        chosen = &layout.arrays.emplace_back();
        glGenVertexArrays(1, &chosen->id);
    }
    BindVertexArray(chosen->id);
    BindArrayBuffer(vertexBuffer.id);
    for (const GpuLayoutElement& element : layout.elements) {
        if (element.location < 0) continue;
        const auto location = static_cast<GLuint>(element.location);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, element.components, element.type, element.normalised, static_cast<GLsizei>(stride),
            reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + element.byteOffset)));
    }
    chosen->vertexBuffer = vertexBuffer.serial;
    chosen->stride = stride;
    chosen->offset = offset;
    chosen->instanceBuffer = 0;  // its instance attributes, if any, point at another stream
    chosen->lastUse = draw;
    return *chosen;
}

// Binds the target and the vertex array of the draw, with the bound index buffer; null when the
// layout or the vertex buffer is missing or of an ended context.
GlVertexArray* PrepareDraw(GpuContext* context, uint64_t instanceSerial = 0) {
    GpuInputLayout* layout = context->layout;
    if (!layout || !OwnContextAlive(layout->generation)) return nullptr;
    GpuBuffer* vertexBuffer = context->vertexBuffer;
    if (!vertexBuffer || !OwnContextAlive(vertexBuffer->generation)) return nullptr;
    BindContextTarget(context);
    GlVertexArray& array =
        VertexArrayFor(*layout, *vertexBuffer, context->stride, context->vertexOffset, instanceSerial);
    GpuBuffer* indexBuffer = context->indexBuffer;
    const bool indexLive = indexBuffer && OwnContextAlive(indexBuffer->generation);
    const uint64_t indexSerial = indexLive ? indexBuffer->serial : 0;
    if (array.indexBuffer != indexSerial) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexLive ? indexBuffer->id : 0);
        array.indexBuffer = indexSerial;
    }
    return &array;
}

}  // namespace

void GpuDraw(GpuContext* context, uint32_t vertexCount, uint32_t firstVertex) {
    if (vertexCount == 0 || !PrepareDraw(context)) return;
    glDrawArrays(context->topology, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
    ++g_gl.drawCalls;
}

void GpuDrawIndexed(GpuContext* context, uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) {
    if (indexCount == 0) return;
    const GlVertexArray* array = PrepareDraw(context);
    if (!array || !array->indexBuffer) return;
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsBaseVertex(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                             baseVertex);
    ++g_gl.drawCalls;
}

uint64_t GpuDrawCallCount() {
    return g_gl.drawCalls;
}

void GpuFinish(GpuContext*) {
    if (ContextAlive()) glFinish();
}

// Points the instance attributes of the layout's vertex array at the stream, one record per
// instance, then draws every instance with the bound vertex and index buffers. The vertex array
// keeps what they point at, so only a stream in another buffer object is pointed at again; a
// table of elements is enabled, with its divisors, when it is first attached.
void GpuDrawIndexedInstanced(GpuContext* context, uint32_t indexCount, uint32_t firstIndex,
                             const GpuInstanceStream& instances, uint32_t instanceCount) {
    if (indexCount == 0 || instanceCount == 0 || !instances.buffer ||
        !OwnContextAlive(instances.buffer->generation)) {
        return;
    }
    GlVertexArray* array = PrepareDraw(context, instances.buffer->serial);
    if (!array || !array->indexBuffer) return;
    const bool newElements = array->instanceElements != instances.elements;
    if (newElements || array->instanceBuffer != instances.buffer->serial ||
        array->instanceStride != instances.stride) {
        BindArrayBuffer(instances.buffer->id);
        for (uint32_t i = 0; i < instances.elementCount; ++i) {
            const GpuInstanceElement& element = instances.elements[i];
            if (newElements) {
                glEnableVertexAttribArray(element.location);
                glVertexAttribDivisor(element.location, 1);
            }
            glVertexAttribPointer(element.location, DescribeFormat(element.format).components, GL_FLOAT,
                                  GL_FALSE, static_cast<GLsizei>(instances.stride),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(element.byteOffset)));
        }
        array->instanceBuffer = instances.buffer->serial;
        array->instanceElements = instances.elements;
        array->instanceStride = instances.stride;
    }
    const auto* start = reinterpret_cast<const void*>(
        static_cast<uintptr_t>(context->indexOffset + firstIndex * sizeof(uint32_t)));
    glDrawElementsInstanced(context->topology, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, start,
                            static_cast<GLsizei>(instanceCount));
    ++g_gl.drawCalls;
}
