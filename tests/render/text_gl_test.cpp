// Text drawn into a GL back buffer: glyphs appear at their place in their colour, and the flush
// leaves every GL state as it found it. Needs a GL 3.3 context (SDL's offscreen driver serves).
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/font.h"
#include "platform/png.h"
#include "render/text.h"

namespace {

// Size of the framebuffer the tests draw into. CountPixels uses kWidth as its row stride and
// checks no bounds, so each test region has to stay inside 320 by 120.
constexpr int kWidth = 320, kHeight = 120;

// Every test gets its own window, context, framebuffer and batch; only the font factory and the
// resolution globals outlive it.
class TextDrawTest : public ::testing::Test {
protected:
    // GTEST_SKIP and a failed ASSERT return from here at once, but TearDown still runs, so a
    // member is set only once its resource exists.
    void SetUp() override {
        // The final 0 keeps a value already in the environment, so another video driver can be
        // chosen from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        videoStarted = true;
        // SDL applies these attributes when the window and context are created, so they must be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // The hidden window only carries the context. Drawing goes to the framebuffer below, so 64
        // by 64 is enough.
        window = SDL_CreateWindow("text", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) GTEST_SKIP() << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        if (!context) GTEST_SKIP() << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);

        // The back buffer the renderer draws into: an RGBA8 framebuffer of the configured size.
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        // Stays bound for the whole test, because ReadBack reads whichever framebuffer is bound.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        // A new context's viewport has the window's size, which would squeeze the drawing into 64
        // by 64 pixels.
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        g_resolutionX = kWidth;
        g_resolutionY = kHeight;

        // The factory is global and is not released in TearDown, so later tests reuse it.
        if (!g_fontFactory) {
            ASSERT_GE(CreateFontFactory(&g_fontFactory), 0);
        }
        SetTextShaderFile(BRENLOW_SOURCE_DIR "/Shaders/text.glsl");
        ASSERT_EQ(InitTextBatch(batch, L"Consolas"), 0);
    }
    // Also runs after a skipped SetUp, hence the guards. GL objects go before the context, and the
    // context before its window.
    void TearDown() override {
        ReleaseTextBatch(batch);  // while the context is current, so its GL objects go too
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (colour) glDeleteTextures(1, &colour);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The back buffer as RGBA rows from the top down.
    std::vector<uint8_t> ReadBack() {
        // GL returns the bottom row first, so row y is copied from row kHeight - 1 - y: the top
        // row, y = 0, comes from row 119.
        std::vector<uint8_t> bottomUp(kWidth * kHeight * 4), topDown(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&bottomUp[(kHeight - 1 - y) * kWidth * 4], kWidth * 4, &topDown[y * kWidth * 4]);
        // Each call writes to the same path, so the image of the last ReadBack remains.
        if (const char* path = std::getenv("BRENLOW_TEXT_SCREENSHOT"))
            WritePng(path, topDown, kWidth, kHeight);
        return topDown;
    }
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint colour = 0, framebuffer = 0;
    TextBatch batch;
};

// Pixel bounds counted from the top left, with right and bottom excluded: {20, 10, 120, 50} covers
// 100 by 40 pixels.
struct Region {
    int left, top, right, bottom;
};

// Pixels in the region whose channels pass the test.
template <typename Test>
int CountPixels(const std::vector<uint8_t>& rgba, Region r, Test test) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) count += test(&rgba[(y * kWidth + x) * 4]) ? 1 : 0;
    return count;
}

TEST_F(TextDrawTest, QueuedTextShowsAtItsPlaceInItsColour) {
    BeginTextFrame(batch);
    QueueText(batch, L"Hello", 30, 20, 10, 0xFFFFFFFF, 0);           // opaque white
    QueueText(batch, L"Red", 30, 20, 60, 0xFF0000FF, kTextAliased);  // 0xAABBGGRR: red
    QueueText(batch, L"faint", 30, 200, 60, 0x00FFFFFF, 0);          // alpha 0: invisible
    FlushText(batch);
    const std::vector<uint8_t> pixels = ReadBack();

    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    auto lit = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; };
    // Demanding exactly zero green and blue also catches swapped colour channels, which a
    // brightness test would miss.
    auto redOnly = [](const uint8_t* p) { return p[0] > 200 && p[1] == 0 && p[2] == 0; };
    EXPECT_GT(CountPixels(pixels, {20, 10, 120, 50}, white), 100);
    EXPECT_GT(CountPixels(pixels, {20, 60, 90, 100}, redOnly), 60);
    // Aliased glyphs have no partly covered edges, so every lit pixel here must be full red. A
    // smoothed edge would give a darker red and be counted.
    EXPECT_EQ(CountPixels(pixels, {20, 60, 90, 100}, [&](const uint8_t* p) { return lit(p) && !redOnly(p); }),
              0);
    EXPECT_EQ(CountPixels(pixels, {0, 0, 18, kHeight}, lit), 0) << "nothing left of the text";
    EXPECT_EQ(CountPixels(pixels, {190, 0, kWidth, kHeight}, lit), 0) << "transparent text draws nothing";
}

TEST_F(TextDrawTest, FlushLeavesTheGlStateAsItFoundIt) {
    // A state unlike the one text needs, with objects of the renderer's bound.
    GLuint vertexArray = 0, buffer = 0, texture = 0;
    glGenVertexArrays(1, &vertexArray);
    // The element buffer binding below is stored in the bound vertex array, so this has to come
    // first.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // Sets both the indexed binding 0 and the general uniform binding; the snapshot reads each of
    // them.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffer);
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unit 3 is active while the texture sits on unit 0, so a flush that restores only one of the
    // two is noticed.
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    struct Query {
        GLenum name;
        const char* label;
    };
    const Query queries[] = {
        {GL_CURRENT_PROGRAM, "program"},           {GL_VERTEX_ARRAY_BINDING, "vertex array"},
        {GL_ARRAY_BUFFER_BINDING, "array buffer"}, {GL_ELEMENT_ARRAY_BUFFER_BINDING, "element buffer"},
        {GL_UNIFORM_BUFFER_BINDING, "uniform"},    {GL_ACTIVE_TEXTURE, "active texture"},
        {GL_BLEND_SRC_RGB, "blend src"},           {GL_BLEND_DST_RGB, "blend dst"},
        {GL_BLEND_SRC_ALPHA, "blend src alpha"},   {GL_BLEND_DST_ALPHA, "blend dst alpha"},
        {GL_POLYGON_MODE, "polygon mode"},         {GL_DEPTH_WRITEMASK, "depth mask"},
        {GL_UNPACK_ALIGNMENT, "unpack alignment"},
    };
    // Collects the 13 queried values, then the unit 0 texture, the uniform binding at index 0 and
    // five switches, 20 in all and in a fixed order.
    auto snapshot = [&] {
        std::vector<GLint> values;
        for (const Query& q : queries) {
            // Two elements, because the polygon mode query may write a front and a back value.
            // Only the first is kept.
            GLint value[2] = {};
            glGetIntegerv(q.name, value);
            values.push_back(value[0]);
        }
        GLint unit0 = 0, active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // The texture binding query answers for the active unit, so unit 0 is selected briefly and
        // the old unit put back, or the snapshot would itself change the state.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
        glActiveTexture(static_cast<GLenum>(active));
        GLint uniform0 = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &uniform0);
        values.push_back(unit0);
        values.push_back(uniform0);
        for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST})
            values.push_back(glIsEnabled(capability));
        return values;
    };
    const std::vector<GLint> before = snapshot();

    BeginTextFrame(batch);
    QueueText(batch, L"state", 20, 10, 10, 0xFFFFFFFF, 0);
    FlushText(batch);
    // GL keeps an error flag until it is read, so an unread error from the setup above would show
    // here too.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<GLint> after = snapshot();
    ASSERT_EQ(before.size(), after.size());
    // Values from index 13 on have no entry in queries and share one general label.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]) << (i < std::size(queries) ? queries[i].label : "binding or switch");

    // The text was drawn regardless of the wireframe, depth and culling left by the renderer.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Read before the clean-up below; the framebuffer is still the one bound in SetUp.
    const std::vector<uint8_t> pixels = ReadBack();
    EXPECT_GT(CountPixels(pixels, {10, 10, 80, 40}, [](const uint8_t* p) { return p[0] > 200; }), 30);

    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}

}  // namespace
