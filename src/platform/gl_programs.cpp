// GLSL programs of the GL device layer: one stage compiled from its source files, both stages
// linked once into the drawing program with its uniform blocks and samplers bound to their slots,
// and the input layouts that check a vertex format against the program's inputs.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/gl_internal.h"
#include "platform/system.h"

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

namespace {

// The info log of a shader or program, without the trailing zeros and line breaks.
std::string InfoLog(GLuint object, PFNGLGETSHADERIVPROC getLength, PFNGLGETSHADERINFOLOGPROC getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) getLog(object, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string ProgramLog(GLuint program) {
    return InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

std::string ShaderLog(GLuint shader) {
    return InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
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

// One source file split into its opening #version line (empty when it has none) and the rest.
struct SourcePiece {
    std::string version;
    std::string body;
    int firstBodyLine = 1;  // the number the body's first line has in the file
};

SourcePiece SplitVersionLine(const std::string& source) {
    SourcePiece piece{{}, source, 1};
    const size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
        const size_t end = source.find('\n', start);
        piece.version = source.substr(0, end == std::string::npos ? source.size() : end + 1);
        if (piece.version.back() != '\n') piece.version += '\n';
        piece.body = end == std::string::npos ? std::string() : source.substr(end + 1);
        for (char c : piece.version) piece.firstBodyLine += c == '\n' ? 1 : 0;
    }
    return piece;
}

}  // namespace

// Builds "#version" + the stage's define + the files + a main that calls the entry point, so a
// missing entry point is a compile error like any other. A #line before each file keeps its
// lines' own numbers, with the program's file as source 0 so its errors read as when it stood
// alone.
HResult GpuCompileShaderFromFiles(const std::vector<std::string>& paths, GpuStage stage,
                                  const char* entryPoint, GpuShader** shader, std::string* log) {
    *shader = nullptr;
    log->clear();
    if (!ContextAlive()) return kGpuErrorPointer;
    if (paths.empty()) return kGpuErrorInvalidArg;
    std::string version;
    std::string bodies;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string source;
        const HResult read = ReadSource(paths[i], &source);
        if (read < 0) {
            *log = paths[i] + ": " + std::strerror(static_cast<int>(read & 0xFFFF));
            return read;
        }
        const SourcePiece piece = SplitVersionLine(source);
        if (version.empty()) version = piece.version;
        const bool programFile = i + 1 == paths.size();
        const size_t sourceNumber = programFile ? 0 : i + 1;
        bodies += "#line " + std::to_string(piece.firstBodyLine) + " " + std::to_string(sourceNumber) + "\n" +
                  piece.body;
        if (!programFile && !piece.body.empty() && piece.body.back() != '\n') bodies += '\n';
    }
    if (version.empty()) version = "#version 330 core\n";
    const char* define =
        stage == GpuStage::kVertex ? "#define VERTEX_SHADER 1\n" : "#define PIXEL_SHADER 1\n";
    const std::string full = version + define + bodies + "\nvoid main() { " + entryPoint + "(); }\n";

    auto* created = new GpuShader;
    created->stage = stage;
    created->shader = glCreateShader(stage == GpuStage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = full.c_str();
    glShaderSource(created->shader, 1, &text, nullptr);
    glCompileShader(created->shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(created->shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        *log = paths.back() + ": " + ShaderLog(created->shader);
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
    *layout = created;  // its vertex arrays come with the draws
    return 0;
}

void GpuRelease(GpuShader* shader) {
    if (!shader || --shader->references > 0) return;
    if (OwnContextAlive(shader->generation)) {
        if (shader->program) {
            // A program in use is only marked for deletion: make sure the next use binds again.
            if (g_gl.shadow.program == shader->program) g_gl.shadow.program = kUnknownName;
            glDeleteProgram(shader->program);
        }
        if (shader->shader) glDeleteShader(shader->shader);
    }
    delete shader;
}

void GpuRelease(GpuInputLayout* layout) {
    if (!layout || --layout->references > 0) return;
    if (OwnContextAlive(layout->generation)) {
        for (const GlVertexArray& array : layout->arrays) {
            if (g_gl.shadow.vertexArray == array.id) g_gl.shadow.vertexArray = 0;
            glDeleteVertexArrays(1, &array.id);
        }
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

void GpuSetInputLayout(GpuContext* context, GpuInputLayout* layout) {
    context->layout = layout;
}

// The linked program lives with the pixel stage.
void GpuSetShaders(GpuContext*, GpuShader*, GpuShader* pixelShader) {
    if (!ContextAlive()) return;
    UseProgram(pixelShader && OwnContextAlive(pixelShader->generation) ? pixelShader->program : 0);
}
