// The reference's drawing: everything is set up once (programs, one constant buffer holding every
// draw's block, the static vertices and indices, the glyph atlas of the joint names), and a frame
// is one clear, one upload per buffer that changes and eight draws: the boxes instanced, the wolf, the
// ground, the grid, the joint squares, the bone lines, the grid's marker and the joint names.
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <sstream>

#include "reference.h"

namespace reference {

namespace {

// The shaders' constant block, matrices transposed so GLSL reads them as row-vector matrices.
struct Constants {
    // Each member is a whole number of four-float rows, so the struct has no padding: four
    // matrices of 64 bytes and two vectors of 16 make 288 bytes. The raw bytes go straight to the
    // GPU, so a change here has to be matched in the shaders' FrameConstants block.
    float world[4][4], view[4][4], projection[4][4], normal[4][4];
    float colour[4];
    float eye[4];
};

// Per box: world and normal matrix transposed, colour, half extents.
struct BoxRecord {
    float world[4][4];
    float normal[3][4];
    float colour[4];
    float halfExtents[4];
};
// The instance attributes are set at fixed 16-byte steps, nine of them, and 9 * 16 is 144. Padding
// or a new field would shift them without any other warning.
static_assert(sizeof(BoxRecord) == 144);

struct ColourVertex {
    float x, y, z, r, g, b, a;
};

// 20 bytes: position at 0, texture coordinates at 8, colour at 16. InitDrawing spells out these
// offsets as numbers, so a reordered field must be changed there too.
struct TextVertex {
    float x, y, u, v;
    uint32_t colour;  // bytes R, G, B, A
};

// The place of a glyph's bitmap in the atlas, in pixels, and its offset from the pen: bearingX to
// the right, bearingY up from the baseline. y stays 0 because the atlas is a single row. A width
// or height of 0 marks a glyph with nothing to draw.
struct GlyphSlot {
    int x = 0, y = 0, width = 0, height = 0, bearingX = 0, bearingY = 0;
};

struct PlacedGlyph {
    float x;  // pen offset from the label's point
    // An index into Renderer::slots, not a font glyph index.
    int slot;
};

struct Label {
    std::vector<PlacedGlyph> glyphs;
};

// Blocks of the constant buffer: three rewritten every frame, two fixed.
enum Block { kBlockWorld, kBlockWolf, kBlockGround, kBlockScreen, kBlockText, kBlockCount };

constexpr uint32_t kTextColour = 0xFFFF8080u;  // 0xAABBGGRR: a light blue
// Pixels per em, since the face is sized at 72 dots per inch, where a point is a pixel.
constexpr float kLabelSize = 12.0f;
// The box has 12 triangles. The ground quad has 4, the same two in both windings. Both counts also
// serve as offsets into the shared index buffer, so they must agree with the list in InitDrawing.
constexpr int kBoxIndexCount = 36, kPlaneIndexCount = 12;

// InitDrawing fills this once and DrawFrame reuses it. The per-frame vectors are cleared rather
// than freed, so they keep the capacity reserved at start.
struct Renderer {
    int width = 0, height = 0;
    GLuint lit = 0, litInstanced = 0, plain = 0, text = 0;  // programs
    GLuint constants = 0;
    GLsizeiptr blockStride = 0;
    GLuint litArray = 0, colourArray = 0, textArray = 0;
    GLuint instanceBuffer = 0, colourBuffer = 0, textBuffer = 0;
    GLsizei wolfIndexCount = 0;
    Mat4 screenView, screenProjection;
    // A copy of the whole constant buffer, including the two fixed blocks. Upload discards the
    // buffer's old content, so the fixed blocks have to be sent again along with the others.
    std::vector<uint8_t> frameBlocks;  // the blocks rewritten every frame, at their offsets
    std::vector<BoxRecord> boxes;
    std::vector<ColourVertex> squares, lines;
    // The first 14 entries are the grid and stay in place; each frame cuts the vector back to them
    // and appends the rest.
    std::vector<ColourVertex> colour;  // what the colour buffer holds: the grid, squares, lines
    std::vector<TextVertex> glyphQuads;
    // Filled by EvaluateBones, then turned in place from parent-relative to global by
    // BuildSkeleton.
    std::vector<Mat4> bones;
    std::vector<Label> labels;  // per bone
    std::vector<GlyphSlot> slots;
    float ascent = 0;
    int atlasWidth = 0, atlasHeight = 0;
};

// BuildLabels appends to slots and labels without clearing them, so InitDrawing expects this
// object in its initial state and is meant to run once.
Renderer g_renderer;

// Mat4 keeps its translation in row 3; after this it is in the fourth element of rows 0 to 2. That
// is why a box's normal matrix fits in three rows of four.
void Transpose(const Mat4& m, float out[4][4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r][c] = m.m[c][r];
    }
}

// glm stores columns one after another with the translation in the last; Mat4 stores rows with the
// translation in the last. The two have the same memory layout, so a plain copy converts between
// them without a transpose.
Mat4 FromGlm(const glm::mat4& matrix) {
    Mat4 result;
    std::memcpy(result.m, &matrix[0][0], sizeof(result.m));
    return result;
}

// The rotation inside a matrix of uniform scale: its rows made unit length.
Mat4 RotationOf(const Mat4& m) {
    Mat4 rotation;
    for (int r = 0; r < 3; ++r) {
        // For the wolf, scaled by 0.2, each row has length 0.2 and is divided back to 1. With
        // uniform scale this rotation is all that normals need. A zero row gives zeros instead of
        // a division by zero.
        const float length = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
        for (int c = 0; c < 3; ++c) rotation.m[r][c] = length > 0 ? m.m[r][c] / length : 0;
    }
    return rotation;
}

// Every field is written, so one Constants object can be refilled for several draws without
// carrying anything over. The colour is white for all of them.
void FillBlock(Constants* block, const Mat4& world, const Mat4& view, const Mat4& projection,
               const Mat4& normal, Vec3 eye) {
    Transpose(world, block->world);
    Transpose(view, block->view);
    Transpose(projection, block->projection);
    Transpose(normal, block->normal);
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(block->colour, white, sizeof(white));
    block->eye[0] = eye.x, block->eye[1] = eye.y, block->eye[2] = eye.z, block->eye[3] = 0;
}

// The whole text of a file, appended to *text; false when it cannot be read or is empty.
bool AppendFile(const std::string& path, std::string* text) {
    std::ifstream file(path);
    std::stringstream read;
    read << file.rdbuf();
    *text += read.str();
    // Reading through rdbuf() leaves the state of the file stream itself alone, so a failed open
    // shows in file, while a read that yielded nothing shows only in the empty text.
    return file && !read.str().empty();
}

// A program's file comes after the shared prelude (whose first line is the version) and, for the
// lit programs, the shared lighting, all beside it.
bool Compile(const std::string& path, const char* define, const char* entry, GLenum stage, GLuint* shader,
             std::string* error) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the folder becomes empty and
    // the path is relative.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // plain_3D and plain_3D_instanced get the lighting text; plain and text get an empty name
    // here, which the loop skips.
    const bool lit = path.find("_3D") != std::string::npos;
    std::string source;
    for (const std::string& file :
         {folder + "prelude.glsl", lit ? folder + "lighting.glsl" : std::string(), path}) {
        if (!file.empty() && !AppendFile(file, &source)) {
            *error = "cannot read " + file;
            return false;
        }
    }
    // GLSL wants the version directive before anything else, so the define goes in after the first
    // line. For a vertex shader the result is the version line, "#define VERTEX_SHADER 1", the
    // remaining text, then a main that calls VShader. This lets one file hold both stages.
    const size_t lineEnd = source.find('\n');
    const std::string full = source.substr(0, lineEnd + 1) + define + source.substr(lineEnd + 1) +
                             "\nvoid main() { " + entry + "(); }\n";
    *shader = glCreateShader(stage);
    const char* text = full.c_str();
    // The null length array means the text is read up to its terminating zero. GL copies it, so
    // the local string may go away afterwards.
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return true;
    char log[2048] = {};
    glGetShaderInfoLog(*shader, sizeof(log), nullptr, log);
    *error = path + ": " + log;
    return false;
}

// Both stages of Shaders/<name>.glsl, the attributes at the given locations, the block at 0.
GLuint BuildProgram(const std::string& folder, const std::string& name,
                    std::initializer_list<const char*> attributes, std::string* error) {
    const std::string path = folder + "Shaders/" + name + ".glsl";
    GLuint vertex = 0, pixel = 0;
    // The pixel stage is compiled only if the vertex stage succeeded, so *error holds the message
    // of the first failure. A return of 0, which is no valid program name, tells InitDrawing to
    // stop.
    if (!Compile(path, "#define VERTEX_SHADER 1\n", "VShader", GL_VERTEX_SHADER, &vertex, error) ||
        !Compile(path, "#define PIXEL_SHADER 1\n", "PShader", GL_FRAGMENT_SHADER, &pixel, error)) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    GLuint location = 0;
    // Locations follow the order of the list and take effect at the link, so this has to come
    // before glLinkProgram. They must match the Attribute calls of the vertex array the program is
    // drawn with. The instance inputs at 3 to 11 are not named here, so this loop does not decide
    // their places.
    for (const char* attribute : attributes) glBindAttribLocation(program, location++, attribute);
    glBindFragDataLocation(program, 0, "outColour");
    glLinkProgram(program);
    // A shader still attached to a program is only flagged here; GL frees it when the program
    // goes.
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        *error = path + ": " + log;
        return 0;
    }
    // Binding point 0 is the one DrawFrame's useBlock attaches its ranges to, so all four programs
    // read whichever block was chosen last.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "FrameConstants"), 0);
    return program;
}

// Replaces the whole content of the buffer bound to target; the storage made at start is kept.
void Upload(GLenum target, size_t bytes, const void* data) {
    // Mapping an empty range is a GL error, and a frame may well have no boxes to send.
    if (bytes == 0) return;
    // Invalidating lets the driver hand out fresh memory instead of waiting for draws that still
    // read the old data. The price is that everything not written now is undefined, so callers
    // must pass all that the coming draws will read. The size must stay within the storage
    // allocated in InitDrawing.
    void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped) std::memcpy(mapped, data, bytes);
    glUnmapBuffer(target);
}

// Records into the bound vertex array and takes its data from the buffer bound to GL_ARRAY_BUFFER
// at this moment, so both must be bound first. The offset is in bytes.
void Attribute(GLuint location, GLint components, GLenum type, GLboolean normalised, GLsizei stride,
               size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, type, normalised, stride,
                          reinterpret_cast<const void*>(offset));
}

// --- Joint names ---

// Lays out every joint name with unhinted advances and kerning, rasterises each glyph once into
// one atlas, and uploads it to texture unit 0.
bool BuildLabels(const Model& model, std::string* error) {
    Renderer& r = g_renderer;
    const std::string path = FindFontFile("DejaVu Sans Mono", "Consolas");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (path.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        *error = "cannot open a font for the joint names";
        return false;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // FreeType sizes are in 1/64 of a point: 12 * 64 = 768.
    const FT_F26Dot6 sizeKey = static_cast<FT_F26Dot6>(std::round(kLabelSize * 64.0));
    // A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, sizeKey, 72, 72);
    // Turns font units into pixels. With 2048 units per em it is 12 / 2048, so an ascender of 1900
    // would give about 11.13 pixels, kept unrounded.
    const float scale = (static_cast<float>(sizeKey) / 64.0f) / static_cast<float>(face->units_per_EM);
    r.ascent = static_cast<float>(face->ascender) * scale;

    // slotGlyph, bitmaps and r.slots grow together: entry s in each describes the same glyph.
    std::vector<FT_UInt> slotGlyph;
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const Bone& bone : model.bones) {
        Label label;
        float pen = 0;
        FT_UInt previous = 0;
        for (const char c : bone.name) {
            // The cast keeps bytes above 127 from turning negative and then into huge character
            // codes. A character the font lacks gives index 0, which still gets a slot and an
            // advance but no kerning.
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
            if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kerning) == 0)
                    pen += static_cast<float>(kerning.x) / 64.0f;
            }
            auto found = std::find(slotGlyph.begin(), slotGlyph.end(), index);
            if (found == slotGlyph.end()) {
                GlyphSlot slot;
                std::vector<uint8_t> pixels;
                // If loading fails, the slot keeps its zero size and is still stored, so the glyph
                // is skipped when drawn while the indices stay in step.
                if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
                    const FT_Bitmap& bitmap = face->glyph->bitmap;
                    slot.width = static_cast<int>(bitmap.width);
                    slot.height = static_cast<int>(bitmap.rows);
                    slot.bearingX = face->glyph->bitmap_left;
                    slot.bearingY = face->glyph->bitmap_top;
                    for (int row = 0; row < slot.height; ++row) {
                        // Rows are pitch bytes apart, which can be more than the width. The pixels
                        // are copied out because the face reuses this bitmap for the next glyph it
                        // loads.
                        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
                        for (int column = 0; column < slot.width; ++column) {
                            pixels.push_back(bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? source[column] : 0);
                        }
                    }
                }
                slotGlyph.push_back(index);
                r.slots.push_back(slot);
                bitmaps.push_back(std::move(pixels));
                found = slotGlyph.end() - 1;
            }
            // The pen is stored after the kerning with the previous glyph and before this glyph's
            // own advance.
            label.glyphs.push_back({pen, static_cast<int>(found - slotGlyph.begin())});
            // Advances come in 1/65536 of a pixel: 475136 is 7.25. Left unhinted, they keep their
            // fractions, so rounding errors do not add up along a name.
            FT_Fixed advance = 0;
            if (FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &advance) == 0)
                pen += static_cast<float>(advance) / 65536.0f;
            previous = index;
        }
        // A bone with an empty name gets a label too, so that labels[b] belongs to model.bones[b].
        r.labels.push_back(std::move(label));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // One row of glyphs with a blank pixel between them.
    r.atlasWidth = 1;
    // Starting both sizes at 1 keeps the texture from being empty when there are no glyphs.
    r.atlasHeight = 1;
    for (GlyphSlot& slot : r.slots) {
        // With widths 7 and 5 the first slot starts at 0 and the atlas grows to 9; the second
        // starts at 8 and it grows to 15. Column 7 stays blank between them.
        slot.x = r.atlasWidth - 1;
        r.atlasWidth += slot.width + 1;
        r.atlasHeight = std::max(r.atlasHeight, slot.height + 1);
    }
    std::vector<uint8_t> atlas(static_cast<size_t>(r.atlasWidth) * static_cast<size_t>(r.atlasHeight), 0);
    for (size_t s = 0; s < r.slots.size(); ++s) {
        const GlyphSlot& slot = r.slots[s];
        for (int row = 0; row < slot.height; ++row) {
            std::copy_n(&bitmaps[s][static_cast<size_t>(row * slot.width)], slot.width,
                        &atlas[static_cast<size_t>(row * r.atlasWidth + slot.x)]);
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The texture stays bound to unit 0 from here on; DrawFrame relies on that and does not bind
    // it again.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Glyph quads lie on whole pixels at the bitmap's own size, so each texel lands on one pixel
    // and needs no filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Atlas rows are packed without padding. At the default alignment of 4, a width of 15 would be
    // read as 16 bytes per row and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, r.atlasWidth, r.atlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.data());
    return true;
}

// The point's pixel from the centre, y down, divided by its projected depth; z is that depth.
Vec3 Project(const Mat4& viewProjection, Vec3 p) {
    float v[4];
    TransformPoint(viewProjection, p, v);
    // With a 1280 by 720 view and v = (1, 0.5, 2), x is 640 / 2 = 320. For y, (1 - 1.25) * 720 =
    // -180, then -180 / 2 = -90, which is above the centre. The divisor is v[2]; v[3] is not used.
    const float x = v[0] * static_cast<float>(g_renderer.width) * 0.5f;
    const float y = (1 - (v[1] + 2) * 0.5f) * static_cast<float>(g_renderer.height);
    // Avoids dividing by zero; the callers draw a point only if its z is above 0, so this result
    // is dropped.
    if (v[2] == 0) return {};
    return {x / v[2], y / v[2], v[2]};
}

// Row 3 is where the matrix sends the point (0, 0, 0).
Vec3 Origin(const Mat4& m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// A 4 x 4 pixel square centred on the point, as two triangles in screen units (y up).
void AddSquare(std::vector<ColourVertex>& out, float x, float y, const float colour[4]) {
    // Project's y points down and the screen block's y points up, hence the sign. For x = 100, y =
    // 50 the square covers 98 to 102 across and -52 to -48 in height.
    const float left = x - 2, bottom = -(y + 2);
    const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // Both triangles run clockwise with y up, which is the front face set in InitDrawing; the
    // other order would be culled.
    for (const int i : {0, 2, 1, 0, 3, 2}) {
        out.push_back(
            {corners[i][0] + left, corners[i][1] + bottom, 0, colour[0], colour[1], colour[2], colour[3]});
    }
}

// The joint squares, bone lines and names of the first root's tree at the wolf's place.
void BuildSkeleton(const Model& model, const Player& player, const Mat4& world, const Mat4& viewProjection) {
    Renderer& r = g_renderer;
    static const float kBlue[4] = {0, 0, 1, 1}, kGreen[4] = {0, 1, 0, 1};
    if (model.bones.empty()) return;
    EvaluateBones(model, player.clip, player.time, &r.bones);
    const Vec3 origin = Project(viewProjection, Origin(world));
    // This square marks the wolf's own place and is separate from the bones' squares, so it counts
    // towards the reserve in InitDrawing.
    if (origin.z > 0) AddSquare(r.squares, origin.x, origin.y, kBlue);
    // Bone transforms are in centimetres.
    const Mat4 boneToWorld = Multiply(Scaling(0.01f * 0.2f, 0.01f * 0.2f, 0.01f * 0.2f), world);
    for (size_t b = 0; b < model.bones.size(); ++b) {
        const Bone& bone = model.bones[b];
        const Mat4 parent = bone.parent < 0 ? Mat4{} : r.bones[static_cast<size_t>(bone.parent)];
        // The product replaces the local transform in place, so a parent has to come before its
        // children in model.bones: its entry must already be global when they read it.
        if (bone.parent >= 0) r.bones[b] = Multiply(r.bones[b], parent);
        const Mat4& global = r.bones[b];
        const Vec3 joint = Project(viewProjection, Origin(Multiply(global, boneToWorld)));
        // Written as a negation so that a NaN depth is dropped as well. The global transform is
        // already stored by now, so the children of a hidden joint still come out right.
        if (!(joint.z > 0)) continue;
        if (bone.leaf) {
            AddSquare(r.squares, joint.x, joint.y, kGreen);
        } else {
            AddSquare(r.squares, joint.x, joint.y, kBlue);
            // The label's point is 0.1 along the bone's own y axis; the offset is applied before
            // the bone's transform and therefore turns with it.
            const Vec3 tip = Project(
                viewProjection, Origin(Multiply(Multiply(Translation(0, 0.1f, 0), global), boneToWorld)));
            if (tip.z > 0) {
                // Moves from pixels around the centre to pixels from the top-left corner. Adding
                // the ascent to y puts the baseline below the point, so the name hangs under it.
                const float x = tip.x + static_cast<float>(r.width) * 0.5f + 1;
                const float y = tip.y + static_cast<float>(r.height) * 0.5f + 1 + r.ascent;
                for (const PlacedGlyph& glyph : r.labels[b].glyphs) {
                    const GlyphSlot& slot = r.slots[static_cast<size_t>(glyph.slot)];
                    // A space, for instance, has no pixels; its advance is already part of the
                    // next glyph's pen offset.
                    if (slot.width == 0 || slot.height == 0) continue;
                    // Only the final position is rounded, not the pen, which keeps the glyph on
                    // whole pixels for the nearest filter. y points down here, so the top is the
                    // baseline minus bearingY.
                    const float left = std::round(x + glyph.x) + static_cast<float>(slot.bearingX);
                    const float top = std::round(y) - static_cast<float>(slot.bearingY);
                    const float right = left + static_cast<float>(slot.width);
                    const float bottom = top + static_cast<float>(slot.height);
                    const float u0 = static_cast<float>(slot.x) / static_cast<float>(r.atlasWidth);
                    const float u1 =
                        static_cast<float>(slot.x + slot.width) / static_cast<float>(r.atlasWidth);
                    const float v1 = static_cast<float>(slot.height) / static_cast<float>(r.atlasHeight);
                    // Both triangles are clockwise as seen on screen, as culling stays on for
                    // text. The v coordinate starts at 0 because all glyphs sit at the atlas's top
                    // edge.
                    r.glyphQuads.insert(r.glyphQuads.end(), {{left, top, u0, 0, kTextColour},
                                                             {right, top, u1, 0, kTextColour},
                                                             {left, bottom, u0, v1, kTextColour},
                                                             {right, top, u1, 0, kTextColour},
                                                             {right, bottom, u1, v1, kTextColour},
                                                             {left, bottom, u0, v1, kTextColour}});
                }
            }
        }
        if (bone.parent >= 0) {
            const Vec3 parentJoint = Project(viewProjection, Origin(Multiply(parent, boneToWorld)));
            // The line needs both ends in front of the view, since a projected point behind it
            // would land somewhere meaningless. The joint itself passed the same test above.
            if (parentJoint.z > 0) {
                r.lines.push_back({parentJoint.x, -parentJoint.y, 0, kBlue[0], kBlue[1], kBlue[2], kBlue[3]});
                r.lines.push_back({joint.x, -joint.y, 0, kBlue[0], kBlue[1], kBlue[2], kBlue[3]});
            }
        }
    }
}

// The box colour by body type, and for the others by activation state.
void BoxColour(const Body& body, float out[4]) {
    float colour[4] = {0.6f, 0.6f, 0.6f, 1};
    if (body.kind == kWall) {
        colour[0] = colour[1] = colour[2] = 0.3f;
    } else if (body.kind == kPlatform) {
        colour[0] = 0.6f, colour[1] = colour[2] = 0;
    } else {
        // The rigid body is read just for kinds other than wall and platform, and must exist for
        // them. States not listed keep the light grey set at the top.
        switch (body.rigid->getActivationState()) {
            case ACTIVE_TAG:
                colour[0] = 0.25f, colour[1] = 0.4f, colour[2] = 0.6f;
                break;
            case ISLAND_SLEEPING:
                colour[0] = colour[1] = colour[2] = 0.4f;
                break;
            case WANTS_DEACTIVATION:
                colour[0] = 0.3f, colour[1] = colour[2] = 0.1f;
                break;
            default:
                break;
        }
    }
    std::memcpy(out, colour, sizeof(colour));
}

}  // namespace

// Needs a current GL context. laterBodies is the number of bodies that may be added after this
// call; it sizes the instance buffer, which does not grow. On false, *error says what failed.
bool InitDrawing(const std::string& dataFolder, const Model& model, const World& world, size_t laterBodies,
                 int width, int height, std::string* error) {
    Renderer& r = g_renderer;
    r.width = width;
    r.height = height;
    // Each program is built only if the one before it succeeded, so a non-zero r.text proves that
    // all four exist.
    r.lit = BuildProgram(dataFolder, "plain_3D", {"POSITION", "NORMAL", "TEXCOORD"}, error);
    if (r.lit)
        r.litInstanced =
            BuildProgram(dataFolder, "plain_3D_instanced", {"POSITION", "NORMAL", "TEXCOORD"}, error);
    if (r.litInstanced) r.plain = BuildProgram(dataFolder, "plain", {"POSITION", "COLOR"}, error);
    if (r.plain) r.text = BuildProgram(dataFolder, "text", {"POSITION", "TEXCOORD", "COLOR"}, error);
    if (!r.text || !BuildLabels(model, error)) return false;
    // glUniform1i writes to the program in use, so the text program must be current before its
    // sampler is pointed at unit 0.
    glUseProgram(r.text);
    glUniform1i(glGetUniformLocation(r.text, "atlas"), 0);

    // The constant blocks, each at an offset the device accepts.
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Rounds the size up to a multiple of the alignment: for 288 bytes and 256 it is 543 / 256 =
    // 2, times 256 = 512. The five blocks then start at 0, 512, 1024, 1536 and 2048.
    r.blockStride = (static_cast<GLsizeiptr>(sizeof(Constants)) + alignment - 1) / alignment * alignment;
    glGenBuffers(1, &r.constants);
    glBindBuffer(GL_UNIFORM_BUFFER, r.constants);
    glBufferData(GL_UNIFORM_BUFFER, r.blockStride * kBlockCount, nullptr, GL_DYNAMIC_DRAW);
    r.frameBlocks.assign(static_cast<size_t>(r.blockStride * kBlockCount), 0);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    r.screenView = FromGlm(glm::lookAtLH(glm::vec3(0, 0, -1), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    // One unit is one pixel with the origin in the centre. Geometry at z = 0 is 1 away from the
    // eye at z = -1, giving a depth of about 0.0001, so squares and lines pass the depth test
    // against nearly all of the world.
    r.screenProjection = FromGlm(glm::orthoLH_ZO(-w / 2, w / 2, -h / 2, h / 2, 0.001f, 10000.0f));
    Constants fixed[2];
    FillBlock(&fixed[0], Mat4{}, r.screenView, r.screenProjection, Mat4{}, {0, 0, -1});
    // Text is placed in pixels from the top-left corner, y down.
    FillBlock(&fixed[1], Multiply(Scaling(1, -1, 1), Translation(-w / 2, h / 2, 0)), r.screenView,
              r.screenProjection, Mat4{}, {0, 0, -1});
    // The fixed blocks are written into the copy once and go out with each frame's upload. In a
    // 1280 by 720 view the text block's world matrix takes pixel (10, 20) to (-630, 340).
    std::memcpy(&r.frameBlocks[static_cast<size_t>(r.blockStride * kBlockScreen)], &fixed[0],
                sizeof(Constants));
    std::memcpy(&r.frameBlocks[static_cast<size_t>(r.blockStride * kBlockText)], &fixed[1],
                sizeof(Constants));

    // Lit vertices: the unit box (normals along the diagonals), the ground quad, the wolf.
    const float k = 0.57735026f;
    // Eight floats per vertex: position, normal, texture coordinates. The box takes vertices 0 to
    // 7 and the ground 8 to 11, so the wolf starts at 12; the draws pass 8 and 12 as base
    // vertices.
    std::vector<float> vertices = {
        -1, -1, -1,  -k, -k, -k, 0, 0, 1,  -1, -1, k,  -k, -k, 0, 0, 1,   1,  -1,  k, k,  -k, 0, 0,
        -1, 1,  -1,  -k, k,  -k, 0, 0, -1, -1, 1,  -k, -k, k,  0, 0, 1,   -1, 1,   k, -k, k,  0, 0,
        1,  1,  1,   k,  k,  k,  0, 0, -1, 1,  1,  -k, k,  k,  0, 0, -25, 0,  -25, 0, 1,  0,  0, 0,
        25, 0,  -25, 0,  1,  0,  0, 1, 25, 0,  25, 0,  1,  0,  1, 1, -25, 0,  25,  0, 1,  0,  1, 0};
    vertices.insert(vertices.end(), model.vertices.begin(), model.vertices.end());
    // The first 36 are the box and the next 12 the ground. Each part counts from its own first
    // vertex. The ground's two triangles appear in both windings, so culling leaves it visible
    // from above and below.
    std::vector<uint32_t> indices = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4, 6, 2, 3, 6, 3, 7,
                                     6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7, 0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    indices.insert(indices.end(), model.indices.begin(), model.indices.end());
    r.wolfIndexCount = static_cast<GLsizei>(model.indices.size());

    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glGenVertexArrays(1, &r.litArray);
    glBindVertexArray(r.litArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // The element buffer binding is stored in the bound vertex array, so litArray must be bound
    // before this. DrawFrame then gets the indices back by binding the array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    Attribute(0, 3, GL_FLOAT, GL_FALSE, 32, 0);
    Attribute(1, 3, GL_FLOAT, GL_FALSE, 32, 12);
    Attribute(2, 2, GL_FLOAT, GL_FALSE, 32, 24);
    // Every body but the ground and the character is a box, however many are spawned later.
    const size_t bodyCapacity = world.bodies.size() + laterBodies;
    r.boxes.reserve(bodyCapacity);
    glGenBuffers(1, &r.instanceBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bodyCapacity * sizeof(BoxRecord)), nullptr,
                 GL_STREAM_DRAW);
    // Locations 3 to 6 are the world matrix, 7 to 9 the normal matrix, 10 the colour at byte 112
    // and 11 the half extents at byte 128. The divisor of 1 makes them advance per box instead of
    // per vertex.
    for (GLuint location = 3; location <= 11; ++location) {
        Attribute(location, 4, GL_FLOAT, GL_FALSE, sizeof(BoxRecord), (location - 3) * 16);
        glVertexAttribDivisor(location, 1);
    }

    // Coloured vertices: the grid's fixed lines first, then each frame's squares and lines.
    static const float kGrid[7][2][3] = {{{-2, 0, -2}, {-2, 0, 2}}, {{0, 0, -2}, {0, 0, 2}},
                                         {{2, 0, -2}, {2, 0, 2}},   {{-2, 0, -2}, {2, 0, -2}},
                                         {{-2, 0, 0}, {2, 0, 0}},   {{-2, 0, 2}, {2, 0, 2}},
                                         {{0, 0, 0}, {0, 0.5f, 0}}};
    // Seven lines of two points give 14 vertices, the number DrawFrame uses as the end of the
    // grid. Adding a line here means changing it there.
    std::vector<ColourVertex> grid;
    for (const auto& line : kGrid) {
        for (const auto& p : line) grid.push_back({p[0], p[1], p[2], 0, 0, 0, 1});
    }
    const size_t bones = model.bones.size();
    // One square per bone, one for the wolf's place and one for the marker, at six vertices each.
    // Each bone adds at most one line, to its parent.
    r.squares.reserve(6 * (bones + 2));
    r.lines.reserve(2 * bones);
    r.colour = grid;
    // The GL buffer is sized from this capacity, so it must cover the grid and the fullest
    // possible squares and lines.
    r.colour.reserve(grid.size() + r.squares.capacity() + r.lines.capacity());
    glGenVertexArrays(1, &r.colourArray);
    glBindVertexArray(r.colourArray);
    glGenBuffers(1, &r.colourBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, r.colourBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.colour.capacity() * sizeof(ColourVertex)),
                 nullptr, GL_STREAM_DRAW);
    Attribute(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColourVertex), 0);
    Attribute(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColourVertex), 12);

    size_t glyphs = 0;
    for (const Label& label : r.labels) glyphs += label.glyphs.size();
    r.glyphQuads.reserve(6 * glyphs);
    glGenVertexArrays(1, &r.textArray);
    glBindVertexArray(r.textArray);
    glGenBuffers(1, &r.textBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, r.textBuffer);
    // At least one vertex is allocated, so the storage is not empty even when no bone has a name.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(std::max<size_t>(1, 6 * glyphs) * sizeof(TextVertex)), nullptr,
                 GL_STREAM_DRAW);
    Attribute(0, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), 0);
    Attribute(1, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), 8);
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    Attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TextVertex), 16);

    // Fixed state: clockwise front faces, back faces culled, depth 0..1 and unclipped, the text's blend.
    glClearColor(0.0f, 0.2f, 0.4f, 0.0f);
    glClearDepthf(1.0f);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // Geometry beyond the near or far plane is kept, with its depth clamped to the range.
    glEnable(GL_DEPTH_CLAMP);
    // Depth runs from 0 to 1 in clip space, as the ZO projection above produces, instead of GL's
    // default of -1 to 1.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Colour is mixed by the glyph's alpha, while the target's alpha is replaced. Blending is
    // switched on just for the names.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glViewport(0, 0, width, height);
    // GL keeps an error flag until it is asked, so one check here covers the calls above.
    if (glGetError() == GL_NO_ERROR) return true;
    *error = "the GL set-up failed";
    return false;
}

// Works out all blocks, boxes and skeleton vertices first, then uploads and draws. Needs a
// successful InitDrawing, the same model, and no more bodies than were allowed for there.
void DrawFrame(const World& world, const Model& model, const Player& player, const FrameView& view) {
    Renderer& r = g_renderer;
    const Mat4 viewProjection = Multiply(view.view, view.projection);

    // The wolf stands on the body's bottom, its Z-up file turned onto Y up.
    const Mat4 placed = Multiply(BodyMatrix(world.bodies[kCharacterIndex]), Translation(0, -0.3f, 0));
    // With row vectors this sends (x, y, z) to (x, z, -y), so the file's up, (0, 0, 1), becomes
    // (0, 1, 0).
    static const Mat4 kZUpToYUp = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    // Products apply from left to right: scale, turn, then place in the world.
    const Mat4 wolf = Multiply(Multiply(Scaling(0.2f, 0.2f, 0.2f), kZUpToYUp), placed);
    Constants block;
    FillBlock(&block, Mat4{}, view.view, view.projection, Mat4{}, view.eye);
    std::memcpy(&r.frameBlocks[static_cast<size_t>(r.blockStride * kBlockWorld)], &block, sizeof(block));
    FillBlock(&block, wolf, view.view, view.projection, RotationOf(wolf), view.eye);
    std::memcpy(&r.frameBlocks[static_cast<size_t>(r.blockStride * kBlockWolf)], &block, sizeof(block));
    // The ground is lowered by 0.01 so that the grid at y = 0 does not fight it for the same
    // depth.
    FillBlock(&block, Translation(0, -0.01f, 0), view.view, view.projection, Mat4{}, view.eye);
    std::memcpy(&r.frameBlocks[static_cast<size_t>(r.blockStride * kBlockGround)], &block, sizeof(block));

    r.boxes.clear();
    for (const Body& body : world.bodies) {
        // These two have their own meshes and blocks, so they are not drawn as instances.
        if (body.kind == kGround || body.kind == kCharacter) continue;
        BoxRecord record;
        const Mat4 transform = BodyMatrix(body);
        Transpose(transform, record.world);
        float normal[4][4];
        Transpose(RotationOf(transform), normal);
        std::memcpy(record.normal, normal, sizeof(record.normal));
        BoxColour(body, record.colour);
        record.halfExtents[0] = body.halfExtents.x;
        record.halfExtents[1] = body.halfExtents.y;
        record.halfExtents[2] = body.halfExtents.z;
        record.halfExtents[3] = 0;
        r.boxes.push_back(record);
    }

    r.squares.clear();
    r.lines.clear();
    r.glyphQuads.clear();
    // Takes the placement without the mesh's scale and turn, because the skeleton applies its own
    // scale.
    BuildSkeleton(model, player, placed, viewProjection);
    // Noted before the marker is added, so the marker's six vertices can be drawn apart from the
    // skeleton's squares.
    const size_t skeletonSquares = r.squares.size();
    const Vec3 marker = Project(viewProjection, {1, 1, 1});
    static const float kWhite[4] = {1, 1, 1, 1};
    if (marker.z > 0) AddSquare(r.squares, marker.x, marker.y, kWhite);

    // The names drawn at the end of a frame leave depth testing off and blending on, so both are
    // set back here.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindBuffer(GL_UNIFORM_BUFFER, r.constants);
    Upload(GL_UNIFORM_BUFFER, r.frameBlocks.size(), r.frameBlocks.data());
    auto useBlock = [&r](Block which) {
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, r.constants, r.blockStride * which, sizeof(Constants));
    };

    // The world: boxes, wolf and ground, opaque and depth tested.
    glBindVertexArray(r.litArray);
    // The GL_ARRAY_BUFFER binding is not part of a vertex array, so each upload has to bind its
    // own buffer first.
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
    Upload(GL_ARRAY_BUFFER, r.boxes.size() * sizeof(BoxRecord), r.boxes.data());
    useBlock(kBlockWorld);
    glUseProgram(r.litInstanced);
    glDrawElementsInstanced(GL_TRIANGLES, kBoxIndexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(r.boxes.size()));
    glUseProgram(r.lit);
    if (r.wolfIndexCount > 0) {
        useBlock(kBlockWolf);
        // The offset is in bytes: (36 + 12) * 4 = 192, just past the box and ground indices. Base
        // vertex 12 skips their vertices.
        glDrawElementsBaseVertex(GL_TRIANGLES, r.wolfIndexCount, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>((kBoxIndexCount + kPlaneIndexCount) * 4), 12);
    }
    useBlock(kBlockGround);
    // Starts at byte 144; base vertex 8 turns indices 0 to 3 into vertices 8 to 11.
    glDrawElementsBaseVertex(GL_TRIANGLES, kPlaneIndexCount, GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(kBoxIndexCount * 4), 8);

    // The grid, then the skeleton view and the marker in screen units. Squares go before lines and
    // the marker last, so where they meet at one depth the earlier keeps the pixel.
    const auto squares = static_cast<GLsizei>(r.squares.size()), lines = static_cast<GLsizei>(r.lines.size());
    // Drops last frame's squares and lines and keeps the 14 grid vertices.
    r.colour.resize(14);
    r.colour.insert(r.colour.end(), r.squares.begin(), r.squares.end());
    r.colour.insert(r.colour.end(), r.lines.begin(), r.lines.end());
    glBindVertexArray(r.colourArray);
    glBindBuffer(GL_ARRAY_BUFFER, r.colourBuffer);
    Upload(GL_ARRAY_BUFFER, r.colour.size() * sizeof(ColourVertex), r.colour.data());
    glUseProgram(r.plain);
    useBlock(kBlockWorld);
    glDrawArrays(GL_LINES, 0, 14);
    useBlock(kBlockScreen);
    // The buffer holds grid, skeleton squares, marker, lines. With 18 skeleton vertices and 6 for
    // the marker, the squares start at 14, the marker at 32 and the lines at 38. The draw order
    // therefore differs from the storage order.
    glDrawArrays(GL_TRIANGLES, 14, static_cast<GLsizei>(skeletonSquares));
    glDrawArrays(GL_LINES, 14 + squares, lines);
    glDrawArrays(GL_TRIANGLES, 14 + static_cast<GLsizei>(skeletonSquares),
                 squares - static_cast<GLsizei>(skeletonSquares));

    // The joint names over everything, blended.
    if (!r.glyphQuads.empty()) {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBindVertexArray(r.textArray);
        glBindBuffer(GL_ARRAY_BUFFER, r.textBuffer);
        Upload(GL_ARRAY_BUFFER, r.glyphQuads.size() * sizeof(TextVertex), r.glyphQuads.data());
        glUseProgram(r.text);
        useBlock(kBlockText);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(r.glyphQuads.size()));
    }
}

}  // namespace reference
