// Sampled 2D textures of the GL device layer: one 8-bit channel, point filtering, clamped edges,
// bound to the pixel stage's texture slots through the shadow state cache.
#include "platform/gl_internal.h"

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
    SetPixelStore(GL_UNPACK_ALIGNMENT, g_gl.shadow.unpackAlignment, 1);
    SetPixelStore(GL_UNPACK_ROW_LENGTH, g_gl.shadow.unpackRowLength, 0);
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
    SetPixelStore(GL_UNPACK_ALIGNMENT, g_gl.shadow.unpackAlignment, 1);
    SetPixelStore(GL_UNPACK_ROW_LENGTH, g_gl.shadow.unpackRowLength, static_cast<GLint>(rowPitch));
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
}

void GpuSetTexture(GpuContext*, uint32_t slot, GpuTexture* texture) {
    if (!ContextAlive()) return;
    const bool live = texture && texture->texture && OwnContextAlive(texture->generation);
    BindTexture(slot, live ? texture->texture : 0);
}

// Back-buffer storage (a renderbuffer) and sampled textures alike.
void GpuRelease(GpuTexture* texture) {
    if (!texture) return;
    ForgetStorage(texture);
    if (OwnContextAlive(texture->generation)) {
        if (texture->renderbuffer) glDeleteRenderbuffers(1, &texture->renderbuffer);
        if (texture->texture) {
            for (GLuint& bound : g_gl.shadow.textures) {
                if (bound == texture->texture) bound = 0;
            }
            glDeleteTextures(1, &texture->texture);
        }
    }
    delete texture;
}
