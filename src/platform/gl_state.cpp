// The shadow state cache of the GL device layer and the fixed-function states set through it.
// Every binding and switch goes through the shadow held in g_gl: a call that would set what GL
// already has is skipped, and the frame never asks GL what is bound. The shadow starts unknown
// with every new context, so the first setting of each is always made.
#include <cstring>

#include "platform/gl_internal.h"

namespace {

void ActiveTexture(uint32_t slot) {
    if (Changed(g_gl.shadow.activeTexture, static_cast<GLenum>(GL_TEXTURE0 + slot)))
        glActiveTexture(GL_TEXTURE0 + slot);
}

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

void ApplyDepthState(const GpuDepthState& state) {
    SetCapability(GL_DEPTH_TEST, g_gl.shadow.depthTest, state.depthEnable);
    SetDepthMask(state.depthWrite);
    static const GLenum kFunctions[] = {GL_LESS, GL_LEQUAL, GL_ALWAYS};
    const GLenum function = kFunctions[static_cast<uint32_t>(state.function)];
    if (Changed(g_gl.shadow.depthFunc, function)) glDepthFunc(function);
}

}  // namespace

void SetCapability(GLenum capability, int& shadowed, bool on) {
    if (!Changed(shadowed, on ? 1 : 0)) return;
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void UseProgram(GLuint program) {
    if (Changed(g_gl.shadow.program, program)) glUseProgram(program);
}

void BindVertexArray(GLuint vertexArray) {
    if (Changed(g_gl.shadow.vertexArray, vertexArray)) glBindVertexArray(vertexArray);
}

void BindArrayBuffer(GLuint buffer) {
    if (Changed(g_gl.shadow.arrayBuffer, buffer)) glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

// The copy target carries uploads, so the vertex array's bindings are never disturbed by them.
void BindCopyWriteBuffer(GLuint buffer) {
    if (Changed(g_gl.shadow.copyWriteBuffer, buffer)) glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
}

void BindDrawFramebuffer(GLuint framebuffer) {
    if (Changed(g_gl.shadow.drawFramebuffer, framebuffer))
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

void BindReadFramebuffer(GLuint framebuffer) {
    if (Changed(g_gl.shadow.readFramebuffer, framebuffer))
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
}

void BindTexture(uint32_t slot, GLuint texture) {
    if (slot >= kTextureSlots) return;
    if (g_gl.shadow.textures[slot] == texture) return;
    ActiveTexture(slot);
    g_gl.shadow.textures[slot] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void SetDepthMask(bool on) {
    if (Changed(g_gl.shadow.depthMask, on ? 1 : 0)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void SetColourMask(int mask) {
    if (Changed(g_gl.shadow.colourMask, mask))
        glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

void SetPixelStore(GLenum name, GLint& shadowed, GLint value) {
    if (Changed(shadowed, value)) glPixelStorei(name, value);
}

// GL drops the bindings of a deleted object in the current context; the shadow follows, since a
// later object may get the same name.
void ForgetBuffer(GLuint id) {
    if (g_gl.shadow.arrayBuffer == id) g_gl.shadow.arrayBuffer = 0;
    if (g_gl.shadow.copyWriteBuffer == id) g_gl.shadow.copyWriteBuffer = 0;
    for (GLuint& bound : g_gl.shadow.uniformBuffers) {
        if (bound == id) bound = 0;
    }
}

void ForgetFramebuffer(GLuint id) {
    if (g_gl.shadow.drawFramebuffer == id) g_gl.shadow.drawFramebuffer = 0;
    if (g_gl.shadow.readFramebuffer == id) g_gl.shadow.readFramebuffer = 0;
}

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
    if (Changed(g_gl.shadow.polygonMode, mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
    SetCapability(GL_CULL_FACE, g_gl.shadow.cullFace, chosen.cull != GpuCull::kNone);
    if (chosen.cull != GpuCull::kNone) {
        const GLenum face = chosen.cull == GpuCull::kBack ? GL_BACK : GL_FRONT;
        if (Changed(g_gl.shadow.cullMode, face)) glCullFace(face);
    }
    const GLenum front = chosen.frontClockwise ? GL_CW : GL_CCW;
    if (Changed(g_gl.shadow.frontFace, front)) glFrontFace(front);
    SetCapability(GL_DEPTH_CLAMP, g_gl.shadow.depthClamp, !chosen.depthClip);
}

// Blend equations of colour and alpha and the channel write mask.
void GpuSetBlendState(GpuContext* context, const GpuBlendState* state) {
    context->blend = state ? *state : GpuBlendState{};
    if (!ContextAlive()) return;
    const GpuBlendState& chosen = context->blend;
    SetCapability(GL_BLEND, g_gl.shadow.blend, chosen.enable);
    const GLenum factors[4] = {BlendFactor(chosen.srcColour), BlendFactor(chosen.dstColour),
                               BlendFactor(chosen.srcAlpha), BlendFactor(chosen.dstAlpha)};
    if (std::memcmp(factors, g_gl.shadow.blendFactors, sizeof(factors)) != 0) {
        std::memcpy(g_gl.shadow.blendFactors, factors, sizeof(factors));
        glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
    }
    if (Changed(g_gl.shadow.blendEquation, static_cast<GLenum>(GL_FUNC_ADD))) glBlendEquation(GL_FUNC_ADD);
    SetColourMask(chosen.writeMask & 0x0F);
}

// Viewport and depth range.
void GpuSetViewport(GpuContext*, const GpuViewport& viewport) {
    if (!ContextAlive()) return;
    const GLint box[4] = {static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                          static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height)};
    if (std::memcmp(box, g_gl.shadow.viewport, sizeof(box)) != 0) {
        std::memcpy(g_gl.shadow.viewport, box, sizeof(box));
        glViewport(box[0], box[1], box[2], box[3]);
    }
    if (g_gl.shadow.depthRange[0] != viewport.minDepth || g_gl.shadow.depthRange[1] != viewport.maxDepth) {
        g_gl.shadow.depthRange[0] = viewport.minDepth;
        g_gl.shadow.depthRange[1] = viewport.maxDepth;
        glDepthRangef(viewport.minDepth, viewport.maxDepth);
    }
}
