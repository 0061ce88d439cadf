// GL side of text: each font's atlas texture, vertex buffer and program, and the one draw per
// batch. Every piece of GL state touched here is put back, so the renderer's cached bindings hold.
#include <SDL.h>
#include <epoxy/gl.h>

#include <fstream>
#include <sstream>

#include "platform/font.h"

namespace {

std::string g_textShaderFile;

// Every GL state the text draw changes, as it was before.
struct SavedGlState {
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = 0, texture = 0, sampler = 0;
    GLint unpackAlignment = 0, unpackRowLength = 0;
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLint blendEquationRgb = 0, blendEquationAlpha = 0;
    GLint polygonMode[2] = {};
    GLboolean blend = 0, depthTest = 0, depthMask = 0, cullFace = 0, stencilTest = 0, scissorTest = 0;
};

SavedGlState SaveGlState() {
    SavedGlState s;
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    return s;
}

void SetEnabled(GLenum capability, GLboolean enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

void RestoreGlState(const SavedGlState& s) {
    glUseProgram(static_cast<GLuint>(s.program));
    glBindVertexArray(static_cast<GLuint>(s.vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    glBindSampler(0, static_cast<GLuint>(s.sampler));
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
    glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                        static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
    glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb),
                            static_cast<GLenum>(s.blendEquationAlpha));
    // Core profiles keep one polygon mode for both faces.
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(s.polygonMode[0]));
    SetEnabled(GL_BLEND, s.blend);
    SetEnabled(GL_DEPTH_TEST, s.depthTest);
    glDepthMask(s.depthMask);
    SetEnabled(GL_CULL_FACE, s.cullFace);
    SetEnabled(GL_STENCIL_TEST, s.stencilTest);
    SetEnabled(GL_SCISSOR_TEST, s.scissorTest);
}

GLuint CompileStage(GLenum stage, const std::string& source, const char* define, std::string* error) {
    const std::string full = std::string("#version 330 core\n#define ") + define + "\n#line 1\n" + source;
    const char* text = full.c_str();
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        *error = std::string(define) + ": " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Builds the text program from its GLSL file; 0 on failure with *error set.
GLuint BuildTextProgram(std::string* error) {
    std::ifstream file(g_textShaderFile, std::ios::binary);
    if (!file) {
        *error = "cannot read " + g_textShaderFile;
        return 0;
    }
    std::stringstream source;
    source << file.rdbuf();
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, source.str(), "VERTEX_SHADER", error);
    if (!vertex) return 0;
    GLuint pixel = CompileStage(GL_FRAGMENT_SHADER, source.str(), "PIXEL_SHADER", error);
    if (!pixel) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        *error = std::string("link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Makes the font's GL objects in the current context (objects of an earlier context are gone
// with it). False when the program cannot be built.
bool PrepareFontGraphics(FontFace* face, void* context, std::string* error) {
    // A context made at the address of a dead one would not know our names: check one of them too.
    if (face->glContext != context || (face->program && !glIsProgram(face->program))) {
        face->texture = face->vertexArray = face->vertexBuffer = face->program = 0;
        face->glContext = context;
        face->atlas.resized = true;
    }
    if (!face->program) {
        face->program = BuildTextProgram(error);
        if (!face->program) return false;
        face->screenLocation = glGetUniformLocation(face->program, "screen");
        face->atlasLocation = glGetUniformLocation(face->program, "atlas");
    }
    if (!face->texture) {
        glGenTextures(1, &face->texture);
        glBindTexture(GL_TEXTURE_2D, face->texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        face->atlas.resized = true;
    }
    if (!face->vertexArray) {
        glGenVertexArrays(1, &face->vertexArray);
        glGenBuffers(1, &face->vertexBuffer);
        glBindVertexArray(face->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, face->vertexBuffer);
        const GLsizei stride = sizeof(TextVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(TextVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(TextVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(TextVertex, colour)));
    }
    return true;
}

// Sends the atlas rows written since the last upload (all of it after a resize).
void UploadAtlas(FontFace* face) {
    GlyphAtlas& atlas = face->atlas;
    glBindTexture(GL_TEXTURE_2D, face->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (atlas.resized) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.pixels.data());
    } else if (atlas.dirtyBottom > atlas.dirtyTop) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, atlas.dirtyTop, atlas.width, atlas.dirtyBottom - atlas.dirtyTop,
                        GL_RED, GL_UNSIGNED_BYTE,
                        atlas.pixels.data() + static_cast<size_t>(atlas.dirtyTop) * atlas.width);
    }
    atlas.resized = false;
    atlas.dirtyTop = atlas.dirtyBottom = 0;
}

// +1 when the clip origin is GL's lower-left, -1 when the renderer turned it to upper-left.
float ClipOriginSign() {
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) return 1.0f;
    GLint origin = GL_LOWER_LEFT;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    return origin == GL_UPPER_LEFT ? -1.0f : 1.0f;
}

}  // namespace

void SetTextShaderFile(const std::string& path) {
    g_textShaderFile = path;
}

// One draw of all the batch's glyph quads, blended over what is there, without depth or culling.
bool DrawTextGeometry(FontFace* face, const TextGeometry& geometry, int32_t width, int32_t height,
                      std::string* error) {
    if (!face || geometry.glyphs.empty() || width <= 0 || height <= 0) return true;
    void* context = SDL_GL_GetCurrentContext();
    if (!context) return true;

    // Reused from frame to frame, so steady text allocates nothing here.
    static std::vector<TextVertex> vertices;
    BuildGlyphQuads(face, geometry, vertices);
    if (vertices.empty()) return true;

    const SavedGlState saved = SaveGlState();
    bool ok = PrepareFontGraphics(face, context, error);
    if (ok) {
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(0, 0);
        UploadAtlas(face);
        glUseProgram(face->program);
        glUniform3f(face->screenLocation, static_cast<float>(width), static_cast<float>(height),
                    ClipOriginSign());
        glUniform1i(face->atlasLocation, 0);
        glBindVertexArray(face->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, face->vertexBuffer);
        const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(TextVertex));
        // A fresh store each frame: the driver never waits on last frame's draw.
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    }
    RestoreGlState(saved);
    return ok;
}

// Deletes the font's GL objects when their context is the current one; otherwise they went
// with their context.
void ReleaseFontGraphics(FontFace* face) {
    if (!face) return;
    if (face->glContext && face->glContext == SDL_GL_GetCurrentContext()) {
        if (face->program) glDeleteProgram(face->program);
        if (face->texture) glDeleteTextures(1, &face->texture);
        if (face->vertexBuffer) glDeleteBuffers(1, &face->vertexBuffer);
        if (face->vertexArray) glDeleteVertexArrays(1, &face->vertexArray);
    }
    face->texture = face->vertexArray = face->vertexBuffer = face->program = 0;
    face->glContext = nullptr;
}
