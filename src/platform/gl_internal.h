// Private links between the files of the GL device layer: the layer's one state record (the live
// context and the shadow of what it has bound), the shadow state cache's setters, and the device
// objects behind the handles of gl_device.h. Objects remember the context generation that made
// them, so an object of an ended context is never used or deleted by name.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl_device.h"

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
    GLintptr uniformOffsets[kConstantSlots] = {};  // where in its buffer object each slot's block starts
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

struct GlDeviceState {
    SDL_Window* window = nullptr;     // the window the live context draws on
    SDL_GLContext context = nullptr;  // the live context, null when there is none
    uint32_t generation = 0;          // counts the contexts made; objects remember theirs
    uint64_t bufferSerial = 0;   // every buffer object made gets the next one; GL reuses names, we do not
    uint64_t drawCalls = 0;      // draws handed to GL, for the frame trace's counter
    bool refuseBuffers = false;  // tests: every new buffer fails as if out of memory
    GlShadow shadow;             // the shadow state of the live context
    // Renderbuffers whose storage is made only once a framebuffer object is drawn or read: the back
    // buffer and depth of a swap chain that draws straight into its window need none, and making
    // two screen-sized ones costs a software renderer tens of milliseconds at start-up.
    std::vector<GpuTexture*> storageToMake;
};
extern GlDeviceState g_gl;

// Every GL object belongs to the context; once it is gone there is nothing left to delete.
inline bool ContextAlive() {
    return g_gl.context != nullptr;
}

// True while the context that made an object is the live one. A later context reuses the same
// object names, so deleting by a stale name would destroy someone else's object.
inline bool OwnContextAlive(uint32_t generation) {
    return g_gl.context != nullptr && generation == g_gl.generation;
}

// Sets `shadowed` to `wanted` and says whether GL must be told.
template <typename T>
bool Changed(T& shadowed, T wanted) {
    if (shadowed == wanted) return false;
    shadowed = wanted;
    return true;
}

// Makes the storage of every renderbuffer still waiting for it (gl_device.cpp); a texture released
// before that is forgotten by ForgetStorage.
void MakeWaitingStorage();
void ForgetStorage(GpuTexture* texture);

// The shadow state cache's setters (gl_state.cpp): each reaches GL only when the value differs
// from the one the shadow holds.
void SetCapability(GLenum capability, int& shadowed, bool on);
void UseProgram(GLuint program);
void BindVertexArray(GLuint vertexArray);
void BindArrayBuffer(GLuint buffer);
void BindCopyWriteBuffer(GLuint buffer);
void BindDrawFramebuffer(GLuint framebuffer);
void BindReadFramebuffer(GLuint framebuffer);
void BindTexture(uint32_t slot, GLuint texture);
void SetDepthMask(bool on);
void SetColourMask(int mask);
void SetPixelStore(GLenum name, GLint& shadowed, GLint value);
// Drop a deleted object's name from the shadow's bindings.
void ForgetBuffer(GLuint id);
void ForgetFramebuffer(GLuint id);

// Drops any error left by earlier calls, so the next check sees only its own call.
void ClearGlErrors();
// The result code of the last GL error (0 when there was none); clears the rest.
HResult GlErrorCode();

struct FormatInfo {
    GLint components;
    GLenum type;  // of the data in the buffer
    GLboolean normalised;
    uint32_t bytes;
    GLenum shaderType;  // what the vertex stage declares
};
FormatInfo DescribeFormat(GpuFormat format);

struct GpuDevice {
    uint32_t generation = g_gl.generation;
    SDL_Window* window = nullptr;
    GLint maxRenderbufferSize = 0;
    GLint maxTextureSize = 0;
};

struct GpuTexture {
    uint32_t generation = g_gl.generation;
    GLuint renderbuffer = 0;  // back-buffer colour or depth storage
    GLuint texture = 0;       // sampled texture
    int32_t width = 0, height = 0;
    bool depth = false;
    GpuSwapChain* windowOf = nullptr;  // a swap chain's back buffer: its window while that draws it
    GLenum storageFormat = 0;          // the renderbuffer's format while its storage is still to make
};

struct GpuRenderTarget {
    uint32_t generation = g_gl.generation;
    GLuint framebuffer = 0;
    GpuTexture* colour = nullptr;
};

struct GpuDepthView {
    GpuTexture* texture = nullptr;
};

struct GpuSwapChain {
    uint32_t generation = g_gl.generation;
    SDL_Window* window = nullptr;
    int32_t width = 0, height = 0;
    int interval = -1;           // swap interval last asked of the driver
    GpuTexture backBuffer;       // colour storage the frame is drawn into
    GLuint readFramebuffer = 0;  // the back buffer alone, source of the present's blit
    bool backBufferCreated = false;
    bool windowFit = false;         // the window has depth and alpha enough to be the back buffer
    bool direct = false;            // the frame is drawn straight into the window (the sizes match)
    bool invisible = false;         // the window is a surface in memory (see GpuPresent)
    GLsync framesInFlight[2] = {};  // the fences of the last two frames presented there
};

// One GL buffer object of a dynamic buffer and the bytes it holds since its last upload.
struct GlBufferObject {
    GLuint id = 0;
    uint64_t serial = 0;        // what vertex arrays remember they point at; GL reuses names
    std::vector<uint8_t> held;  // empty until the first upload
    uint64_t lastUse = 0;       // the buffer's fill count when this buffer object last served a fill
};

struct GpuBuffer {
    uint32_t generation = g_gl.generation;
    GLuint id = 0;  // the buffer object of the last fill: what draws and bindings use
    uint64_t serial = 0;
    GpuBufferKind kind = GpuBufferKind::kVertex;
    uint32_t byteWidth = 0;
    // What a mapping hands out; sent to GL at the unmap. Left uninitialised, so only the pages
    // fills actually write are ever touched.
    std::unique_ptr<uint8_t[]> staging;
    // A fill equal to what one of the buffer objects holds makes that buffer object current and sends
    // nothing: the frame refills the same buffers with the same meshes, boxes and blocks frame after frame,
    // and a new GL buffer object for each would be allocated, copied and, on a software rasteriser, taken in
    // as fresh pipeline state every time.
    std::vector<GlBufferObject> objects;
    uint64_t fills = 0;
    // A constant buffer's one buffer object is a ring of blocks: each new content goes to the next
    // block, written without waiting for draws (none reads a block written since the last orphaning),
    // and the slots it is set to are bound to that block. `blockOffset` is the current block's start,
    // `ringUsed` the bytes handed out since the ring's storage was last orphaned.
    uint32_t blockStride = 0;
    uint32_t ringBytes = 0;
    uint32_t blockOffset = 0;
    uint32_t ringUsed = 0;
    // Blocks written since the storage was last orphaned stay where they are until the next
    // orphaning, so a fill equal to one of them binds it again instead of writing it anew: a still
    // camera gives every draw the same block frame after frame. A small table by checksum; an
    // entry counts only while its `ringGeneration` is the buffer's.
    struct RingBlock {
        uint64_t checksum = 0;
        uint32_t ringGeneration = 0;
        uint32_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    static constexpr uint32_t kRingBlocksRemembered = 64;
    std::vector<RingBlock> ringBlocks;  // kRingBlocksRemembered of them, made with the buffer
    uint32_t ringGeneration = 1;        // bumped at every orphaning
};

struct GpuShader {
    uint32_t generation = g_gl.generation;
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

// One vertex array of a layout: the layout's attributes pointed at one vertex buffer object (by
// its serial) with one stride and offset, and the index buffer and instance stream it holds.
struct GlVertexArray {
    GLuint id = 0;
    uint64_t vertexBuffer = 0;
    uint32_t stride = 0, offset = 0;
    uint64_t indexBuffer = 0;
    // The instance stream the instance attributes point at: its buffer's serial and its records'
    // layout (the table of elements, enabled with their divisors when it was attached).
    uint64_t instanceBuffer = 0;
    const GpuInstanceElement* instanceElements = nullptr;
    uint32_t instanceStride = 0;
    uint64_t lastUse = 0;  // the layout's draw count when it last served a draw
};

// A layout keeps a vertex array for each vertex buffer object it draws from (up to
// kVertexArraysPerLayout, the least recently used pointed elsewhere beyond), so moving from one
// buffer object to another binds an array rather than pointing every attribute again.
constexpr size_t kVertexArraysPerLayout = 16;

struct GpuInputLayout {
    uint32_t generation = g_gl.generation;
    uint32_t references = 1;
    std::vector<GpuLayoutElement> elements;
    std::vector<GlVertexArray> arrays;
    uint64_t draws = 0;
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
