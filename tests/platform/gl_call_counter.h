// Counts the GL calls made while a GlCallCounter is alive, by putting counting stand-ins into
// libepoxy's dispatch pointers: reads of GL state (glGet..., glIsEnabled), calls that change a
// binding or a pipeline switch, buffer uploads, draws, and program builds. Each stand-in calls
// the driver's function, looked up through SDL for the current context. Needs a current context.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

struct GlCallCounts {
    int queries = 0;       // glGet*, glIsEnabled
    int stateChanges = 0;  // binds, enables, depth, cull, blend, polygon and mask settings
    int compiles = 0;      // glCompileShader
    int links = 0;         // glLinkProgram
    int uploads = 0;       // glBufferData with bytes, glBufferSubData, glMapBufferRange
    int draws = 0;         // glDrawArrays, glDrawElementsBaseVertex, glDrawElementsInstanced
};

namespace gl_call_counter {

inline GlCallCounts g_counts;

// A stand-in for one dispatch pointer. The driver's function is called directly: libepoxy's
// own first-call stub would call back through the pointer, that is into the stand-in.
#define BRENLOW_GL_HOOK(name, field, Ret, Params, Args)    \
    inline decltype(epoxy_##name) saved_##name = nullptr;  \
    inline decltype(epoxy_##name) driver_##name = nullptr; \
    inline Ret EPOXY_CALLSPEC counting_##name Params {     \
        ++g_counts.field;                                  \
        return driver_##name Args;                         \
    }

BRENLOW_GL_HOOK(glGetIntegerv, queries, void, (GLenum a, GLint* b), (a, b))
BRENLOW_GL_HOOK(glGetBooleanv, queries, void, (GLenum a, GLboolean* b), (a, b))
BRENLOW_GL_HOOK(glGetFloatv, queries, void, (GLenum a, GLfloat* b), (a, b))
BRENLOW_GL_HOOK(glGetIntegeri_v, queries, void, (GLenum a, GLuint b, GLint* c), (a, b, c))
BRENLOW_GL_HOOK(glIsEnabled, queries, GLboolean, (GLenum a), (a))
BRENLOW_GL_HOOK(glEnable, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glDisable, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glUseProgram, stateChanges, void, (GLuint a), (a))
BRENLOW_GL_HOOK(glBindVertexArray, stateChanges, void, (GLuint a), (a))
BRENLOW_GL_HOOK(glBindBuffer, stateChanges, void, (GLenum a, GLuint b), (a, b))
BRENLOW_GL_HOOK(glBindBufferBase, stateChanges, void, (GLenum a, GLuint b, GLuint c), (a, b, c))
BRENLOW_GL_HOOK(glBindFramebuffer, stateChanges, void, (GLenum a, GLuint b), (a, b))
BRENLOW_GL_HOOK(glBindTexture, stateChanges, void, (GLenum a, GLuint b), (a, b))
BRENLOW_GL_HOOK(glActiveTexture, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glDepthFunc, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glDepthMask, stateChanges, void, (GLboolean a), (a))
BRENLOW_GL_HOOK(glPolygonMode, stateChanges, void, (GLenum a, GLenum b), (a, b))
BRENLOW_GL_HOOK(glCullFace, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glFrontFace, stateChanges, void, (GLenum a), (a))
BRENLOW_GL_HOOK(glBlendFuncSeparate, stateChanges, void, (GLenum a, GLenum b, GLenum c, GLenum d),
                (a, b, c, d))
BRENLOW_GL_HOOK(glColorMask, stateChanges, void, (GLboolean a, GLboolean b, GLboolean c, GLboolean d),
                (a, b, c, d))
BRENLOW_GL_HOOK(glCompileShader, compiles, void, (GLuint a), (a))
BRENLOW_GL_HOOK(glLinkProgram, links, void, (GLuint a), (a))
BRENLOW_GL_HOOK(glDrawArrays, draws, void, (GLenum a, GLint b, GLsizei c), (a, b, c))
BRENLOW_GL_HOOK(glDrawElementsBaseVertex, draws, void,
                (GLenum a, GLsizei b, GLenum c, const void* d, GLint e), (a, b, c, d, e))
BRENLOW_GL_HOOK(glDrawElementsInstanced, draws, void,
                (GLenum a, GLsizei b, GLenum c, const void* d, GLsizei e), (a, b, c, d, e))
BRENLOW_GL_HOOK(glBindBufferRange, stateChanges, void, (GLenum a, GLuint b, GLuint c, GLintptr d, GLsizeiptr e),
                (a, b, c, d, e))
BRENLOW_GL_HOOK(glBufferSubData, uploads, void, (GLenum a, GLintptr b, GLsizeiptr c, const void* d), (a, b, c, d))
BRENLOW_GL_HOOK(glMapBufferRange, uploads, void*, (GLenum a, GLintptr b, GLsizeiptr c, GLbitfield d),
                (a, b, c, d))

// Storage made without bytes (an orphaning) sends nothing.
inline decltype(epoxy_glBufferData) saved_glBufferData = nullptr;
inline decltype(epoxy_glBufferData) driver_glBufferData = nullptr;
inline void EPOXY_CALLSPEC counting_glBufferData(GLenum a, GLsizeiptr b, const void* c, GLenum d) {
    if (c) ++g_counts.uploads;
    driver_glBufferData(a, b, c, d);
}

#undef BRENLOW_GL_HOOK

// clang-format off
#define BRENLOW_GL_HOOKS(X)                                                                       \
    X(glGetIntegerv) X(glGetBooleanv) X(glGetFloatv) X(glGetIntegeri_v) X(glIsEnabled)            \
    X(glEnable) X(glDisable) X(glUseProgram) X(glBindVertexArray) X(glBindBuffer)                 \
    X(glBindBufferBase) X(glBindBufferRange) X(glBindFramebuffer) X(glBindTexture)                \
    X(glActiveTexture) X(glDepthFunc) X(glDepthMask) X(glPolygonMode) X(glCullFace)               \
    X(glFrontFace) X(glBlendFuncSeparate) X(glColorMask) X(glCompileShader) X(glLinkProgram)      \
    X(glBufferData) X(glBufferSubData) X(glMapBufferRange) X(glDrawArrays)                        \
    X(glDrawElementsBaseVertex) X(glDrawElementsInstanced)
// clang-format on

}  // namespace gl_call_counter

// Counts from construction to destruction; counters do not nest.
class GlCallCounter {
public:
    GlCallCounter() {
        gl_call_counter::g_counts = {};
#define BRENLOW_INSTALL(name)                                                                                \
    gl_call_counter::saved_##name = epoxy_##name;                                                            \
    gl_call_counter::driver_##name = reinterpret_cast<decltype(epoxy_##name)>(SDL_GL_GetProcAddress(#name)); \
    if (gl_call_counter::driver_##name) epoxy_##name = gl_call_counter::counting_##name;
        BRENLOW_GL_HOOKS(BRENLOW_INSTALL)
#undef BRENLOW_INSTALL
    }
    ~GlCallCounter() {
#define BRENLOW_REMOVE(name) epoxy_##name = gl_call_counter::saved_##name;
        BRENLOW_GL_HOOKS(BRENLOW_REMOVE)
#undef BRENLOW_REMOVE
    }
    GlCallCounter(const GlCallCounter&) = delete;
    GlCallCounter& operator=(const GlCallCounter&) = delete;

    const GlCallCounts& Counts() const {
        return gl_call_counter::g_counts;
    }
};
