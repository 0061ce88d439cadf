// Dynamic vertex, index and constant buffers of the GL device layer. A fill is staged in memory
// and sent at the unmap (or sent straight from the caller's bytes). A vertex or index fill goes to
// one of a few GL buffer objects, orphaning its old storage, and a fill equal to the bytes a buffer
// object already holds sends nothing and makes that buffer object current. A constant fill goes to
// the next block of a ring in the buffer's one object, and the slots it is set to follow it.
#include <cstring>
#include <new>

#include "platform/gl_internal.h"

namespace {

// Blocks in a constant buffer's ring: a frame fills about ten, so the storage is orphaned every
// dozen frames or so rather than at every fill.
constexpr uint32_t kConstantRingBlocks = 128;

}  // namespace

// A buffer of fixed capacity whose whole content is replaced by every fill. GL storage comes with
// the fills (each one orphans the buffer object it goes to), so none is made here: a 4 MB buffer costs
// nothing until it is used, and then only what a fill sends.
HResult GpuCreateBuffer(GpuDevice* device, GpuBufferKind kind, uint32_t byteWidth, GpuBuffer** buffer) {
    *buffer = nullptr;
    if (!device) return kGpuErrorPointer;
    if (byteWidth == 0) return kGpuErrorInvalidArg;
    if (g_gl.refuseBuffers) return kGpuErrorOutOfMemory;
    auto* created = new GpuBuffer;
    created->kind = kind;
    created->byteWidth = byteWidth;
    created->staging.reset(new (std::nothrow) uint8_t[byteWidth]);
    if (!created->staging) {
        delete created;
        return kGpuErrorOutOfMemory;
    }
    ClearGlErrors();
    created->objects.emplace_back();
    GlBufferObject& first = created->objects.front();
    glGenBuffers(1, &first.id);
    first.serial = ++g_gl.bufferSerial;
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
    if (kind == GpuBufferKind::kConstant) {
        // Blocks start where the driver allows a range to be bound; the ring's storage is made at
        // its first fill.
        GLint alignment = 0;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        const auto align = static_cast<uint32_t>(alignment > 0 ? alignment : 256);
        created->blockStride = (byteWidth + align - 1) / align * align;
        created->ringBytes = created->blockStride * kConstantRingBlocks;
        created->ringUsed = created->ringBytes;
        created->ringBlocks.resize(GpuBuffer::kRingBlocksRemembered);
    }
    *buffer = created;
    return 0;
}

void GpuRefuseBuffersForTests(bool refuse) {
    g_gl.refuseBuffers = refuse;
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

// Vertex and index buffers keep a few buffer objects, enough for every piece a frame draws through one
// of them.
constexpr size_t kObjectsPerBuffer = 8;

// The buffer object that takes a new content: a fresh one while there is room, else the one whose last
// fill is the oldest.
GlBufferObject& ObjectForNewContent(GpuBuffer* buffer) {
    GlBufferObject* oldest = &buffer->objects.front();
    for (GlBufferObject& object : buffer->objects) {
        if (object.lastUse < oldest->lastUse) oldest = &object;
    }
    if (oldest->lastUse == 0 || buffer->objects.size() >= kObjectsPerBuffer) return *oldest;
    GlBufferObject& added = buffer->objects.emplace_back();
    glGenBuffers(1, &added.id);
    added.serial = ++g_gl.bufferSerial;
    return added;
}

}  // namespace

namespace {

// Uploads the bytes to the buffer object that takes them, orphaning its old storage, so small
// fills of big buffers stay cheap and never wait for draws still reading the old content. Bytes
// equal to those a buffer object already holds are not sent again: that buffer object becomes current.
void SendContent(GpuBuffer* buffer, const uint8_t* bytes, uint32_t usedBytes) {
    const uint64_t fill = ++buffer->fills;
    GlBufferObject* chosen = nullptr;
    for (GlBufferObject& object : buffer->objects) {
        if (object.held.size() == usedBytes && std::memcmp(object.held.data(), bytes, usedBytes) == 0) {
            chosen = &object;
            break;
        }
    }
    const bool held = chosen != nullptr;
    if (!held) chosen = &ObjectForNewContent(buffer);
    chosen->lastUse = fill;
    buffer->id = chosen->id;
    buffer->serial = chosen->serial;
    if (held) return;
    chosen->held.assign(bytes, bytes + usedBytes);
    BindCopyWriteBuffer(chosen->id);
    glBufferData(GL_COPY_WRITE_BUFFER, usedBytes, bytes, GL_STREAM_DRAW);
}

// The slots a constant buffer is set to, bound to its current block.
void BindConstantSlots(const GpuBuffer* buffer) {
    for (uint32_t slot = 0; slot < kConstantSlots; ++slot) {
        if (g_gl.shadow.uniformBuffers[slot] != buffer->id) continue;
        g_gl.shadow.uniformOffsets[slot] = buffer->blockOffset;
        glBindBufferRange(GL_UNIFORM_BUFFER, slot, buffer->id, buffer->blockOffset, buffer->byteWidth);
    }
}

// A checksum of a block's bytes, eight at a time: tells blocks apart before they are compared.
uint64_t BlockChecksum(const uint8_t* bytes, uint32_t count) {
    uint64_t sum = count;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof(word));
        sum = (sum ^ word) * 0x100000001B3ull;
    }
    for (; i < count; ++i) sum = (sum ^ bytes[i]) * 0x100000001B3ull;
    return sum ^ (sum >> 29);
}

// A constant block goes to the next block of the ring. The storage is orphaned when the ring is
// used up, so a block is never written while a draw may still read it, and the write need not wait:
// one small mapped copy instead of a new driver allocation per fill. The same bytes as the current
// block send nothing; the same bytes as a block written since the last orphaning bind that block.
void SendConstants(GpuBuffer* buffer, const uint8_t* bytes, uint32_t usedBytes) {
    GlBufferObject& object = buffer->objects.front();
    if (object.held.size() == usedBytes && std::memcmp(object.held.data(), bytes, usedBytes) == 0) return;
    const uint64_t checksum = BlockChecksum(bytes, usedBytes);
    GpuBuffer::RingBlock& remembered = buffer->ringBlocks[checksum % GpuBuffer::kRingBlocksRemembered];
    if (remembered.ringGeneration == buffer->ringGeneration && remembered.checksum == checksum &&
        remembered.bytes.size() == usedBytes && std::memcmp(remembered.bytes.data(), bytes, usedBytes) == 0) {
        buffer->blockOffset = remembered.offset;
        object.held.assign(bytes, bytes + usedBytes);
        BindConstantSlots(buffer);
        return;
    }
    BindCopyWriteBuffer(object.id);
    if (buffer->ringUsed + buffer->blockStride > buffer->ringBytes) {
        glBufferData(GL_COPY_WRITE_BUFFER, buffer->ringBytes, nullptr, GL_STREAM_DRAW);
        buffer->ringUsed = 0;
        ++buffer->ringGeneration;  // every block remembered lay in the storage just dropped
    }
    const uint32_t offset = buffer->ringUsed;
    void* mapped = glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, usedBytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (mapped) {
        std::memcpy(mapped, bytes, usedBytes);
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, offset, usedBytes, bytes);  // the driver maps no ranges
    }
    buffer->ringUsed = offset + buffer->blockStride;
    buffer->blockOffset = offset;
    object.held.assign(bytes, bytes + usedBytes);
    remembered.checksum = checksum;
    remembered.ringGeneration = buffer->ringGeneration;
    remembered.offset = offset;
    remembered.bytes.assign(bytes, bytes + usedBytes);
    BindConstantSlots(buffer);
}

void Send(GpuBuffer* buffer, const uint8_t* bytes, uint32_t usedBytes) {
    if (buffer->kind == GpuBufferKind::kConstant) {
        SendConstants(buffer, bytes, usedBytes);
    } else {
        SendContent(buffer, bytes, usedBytes);
    }
}

}  // namespace

// Sends the first usedBytes of the staging memory.
void GpuUnmap(GpuContext*, GpuBuffer* buffer, uint32_t usedBytes) {
    if (!buffer || usedBytes == 0 || !OwnContextAlive(buffer->generation)) return;
    if (usedBytes > buffer->byteWidth) usedBytes = buffer->byteWidth;
    Send(buffer, buffer->staging.get(), usedBytes);
}

// As a map, a copy into the staging memory and an unmap, without the copy.
HResult GpuWriteBuffer(GpuContext* context, GpuBuffer* buffer, const void* data, uint32_t byteCount) {
    if (!context || !buffer || !OwnContextAlive(buffer->generation)) return kGpuErrorPointer;
    if (byteCount > buffer->byteWidth) return kGpuErrorInvalidArg;
    if (byteCount > 0 && data) Send(buffer, static_cast<const uint8_t*>(data), byteCount);
    return 0;
}

void GpuRelease(GpuBuffer* buffer) {
    if (!buffer) return;
    if (OwnContextAlive(buffer->generation)) {
        for (GlBufferObject& object : buffer->objects) {
            ForgetBuffer(object.id);
            glDeleteBuffers(1, &object.id);
        }
    }
    delete buffer;
}

bool GpuIsLive(const GpuBuffer* buffer) {
    return buffer && OwnContextAlive(buffer->generation);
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
    const bool live = buffer && OwnContextAlive(buffer->generation);
    const GLuint id = live ? buffer->id : 0;
    // A constant buffer is bound to its current block once it has storage; anything else whole.
    const bool block =
        live && buffer->kind == GpuBufferKind::kConstant && !buffer->objects.front().held.empty();
    const GLintptr offset = block ? buffer->blockOffset : 0;
    if (g_gl.shadow.uniformBuffers[slot] == id && g_gl.shadow.uniformOffsets[slot] == offset) return;
    g_gl.shadow.uniformBuffers[slot] = id;
    g_gl.shadow.uniformOffsets[slot] = offset;
    if (block) {
        glBindBufferRange(GL_UNIFORM_BUFFER, slot, id, offset, buffer->byteWidth);
    } else {
        glBindBufferBase(GL_UNIFORM_BUFFER, slot, id);
    }
}
