// The GL device layer on a window of its own: states and bindings set twice reach GL once, a
// draw asks GL nothing, a program is linked once, and sampled textures take their pixels.
#include "platform/gl_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_call_counter.h"
#include "platform/win32.h"
#include "support/test_platform.h"

namespace {

const GpuInputElement kColourElements[2] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"COLOR", 0, GpuFormat::kFloat4, 0, kGpuAppendAligned},
};
const GpuInputElement kLitElements[3] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"NORMAL", 0, GpuFormat::kFloat3, 0, kGpuAppendAligned},
    {"TEXCOORD", 0, GpuFormat::kFloat2, 0, kGpuAppendAligned},
};

std::string ShaderFile(const char* name) {
    return std::string(BRENLOW_SOURCE_DIR) + "/Shaders/" + name + ".glsl";
}

// One window and device for the suite: a context takes long to make on a software renderer.
class GlDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseHeadlessVideoDriver(false);
        SetHeadless(true);
        if (!PlatformInit()) return;
        WindowDesc desc;
        desc.title = L"Brenlow device test";
        desc.width = 64;
        desc.height = 64;
        desc.procedure = DefWindowProc;
        window = CreatePlatformWindow(desc);
        GpuSwapChainDesc swapDesc;
        swapDesc.window = window;
        swapDesc.width = 64;
        swapDesc.height = 64;
        GpuTexture* backBuffer = nullptr;
        if (!window || GpuCreateDeviceAndSwapChain(swapDesc, &swapChain, &device, &context) < 0 ||
            GpuGetBackBuffer(swapChain, &backBuffer) < 0 ||
            GpuCreateRenderTarget(device, backBuffer, &target) < 0) {
            return;
        }
        GpuSetRenderTarget(context, target, nullptr);
        GpuViewport viewport;
        viewport.width = viewport.height = 64;
        GpuSetViewport(context, viewport);
    }
    static void TearDownTestSuite() {
        GpuRelease(target);
        GpuRelease(swapChain);
        GpuRelease(context);
        GpuRelease(device);  // ends the context; the renderer tests make theirs again
        if (window) DestroyPlatformWindow(window);
        target = nullptr;
        swapChain = nullptr;
        context = nullptr;
        device = nullptr;
        window = nullptr;
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no video driver for a window here";
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(GpuOpenContext(window), 0);
    }
    void TearDown() override {
        GpuRelease(vertexShader);
        GpuRelease(pixelShader);
        GpuRelease(layout);
        GpuRelease(vertices);
    }
    // Compiles, links and lays out a shipped program; the counts of the build come back.
    void Build(const char* name, const GpuInputElement* elements, uint32_t count) {
        std::string log;
        ASSERT_EQ(
            GpuCompileShaderFromFile(ShaderFile(name), GpuStage::kVertex, "VShader", &vertexShader, &log), 0)
            << log;
        ASSERT_EQ(GpuCompileShaderFromFile(ShaderFile(name), GpuStage::kPixel, "PShader", &pixelShader, &log),
                  0)
            << log;
        ASSERT_EQ(GpuCreatePixelShader(device, pixelShader, vertexShader, &log), 0) << log;
        ASSERT_EQ(GpuCreateInputLayout(device, elements, count, vertexShader, pixelShader, &layout), 0);
    }
    // Binds the states, the built program and its layout, and the vertex buffer of "plain" vertices.
    void BindPipeline(const GpuDepthState& depth, const GpuRasterState& raster, const GpuBlendState& blend) {
        GpuSetDepthState(context, &depth);
        GpuSetRasterState(context, &raster);
        GpuSetBlendState(context, &blend);
        GpuSetShaders(context, vertexShader, pixelShader);
        GpuSetInputLayout(context, layout);
        GpuSetVertexBuffer(context, vertices, 28, 0);
    }

    static inline WindowHandle window = nullptr;
    static inline GpuDevice* device = nullptr;
    static inline GpuContext* context = nullptr;
    static inline GpuSwapChain* swapChain = nullptr;
    static inline GpuRenderTarget* target = nullptr;
    GpuShader* vertexShader = nullptr;
    GpuShader* pixelShader = nullptr;
    GpuInputLayout* layout = nullptr;
    GpuBuffer* vertices = nullptr;
};

}  // namespace

TEST_F(GlDeviceTest, EachProgramIsCompiledPerStageAndLinkedOnce) {
    {
        GlCallCounter counter;
        Build("plain", kColourElements, 2);
        EXPECT_EQ(counter.Counts().compiles, 2);
        EXPECT_EQ(counter.Counts().links, 1);
    }
    GpuRelease(layout);
    GpuRelease(pixelShader);
    GpuRelease(vertexShader);
    layout = nullptr;
    pixelShader = vertexShader = nullptr;
    // "plain_3D" carries its texture coordinate without reading it: the linked program drops
    // that input, so the vertex stage alone is asked whether it declares it.
    GlCallCounter counter;
    Build("plain_3D", kLitElements, 3);
    EXPECT_EQ(counter.Counts().compiles, 2);
    EXPECT_EQ(counter.Counts().links, 2);
}

TEST_F(GlDeviceTest, SettingWhatIsSetReachesGlOnceAndDrawsAskGlNothing) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &vertices), 0);
    const float triangle[3][7] = {
        {-1, -1, 0.5f, 1, 0, 0, 1}, {0, 1, 0.5f, 1, 0, 0, 1}, {1, -1, 0.5f, 1, 0, 0, 1}};
    const GpuDepthState depth{true, true, GpuComparison::kLess};
    const GpuRasterState raster{false, GpuCull::kNone, true, false};
    const GpuBlendState blend{true,           GpuBlend::kSrcAlpha, GpuBlend::kInvSrcAlpha,
                              GpuBlend::kOne, GpuBlend::kZero,     0x0F};
    const float clear[4] = {0, 0, 0, 1};
    auto frame = [&] {
        GpuClearRenderTarget(context, target, clear);
        BindPipeline(depth, raster, blend);
        void* mapped = nullptr;
        ASSERT_EQ(GpuMapDiscard(context, vertices, &mapped), 0);
        std::memcpy(mapped, triangle, sizeof(triangle));
        GpuUnmap(context, vertices, sizeof(triangle));
        GpuSetTopology(context, GpuTopology::kTriangleList);
        GpuDraw(context, 3, 0);
        GpuPresent(swapChain, 0);
    };
    frame();  // GL learns every state once
    GlCallCounter counter;
    frame();
    EXPECT_EQ(counter.Counts().queries, 0);
    // Only what the present moves away comes back: the framebuffer binding (read and draw) and
    // the upload buffer.
    EXPECT_LE(counter.Counts().stateChanges, 2);

    const GpuDepthState other{false, true, GpuComparison::kLess};
    GpuSetDepthState(context, &other);
    EXPECT_EQ(counter.Counts().stateChanges, 3) << "a real change still reaches GL";
}

TEST_F(GlDeviceTest, TextureSizesOutsideTheDeviceAreRefused) {
    for (const auto& size : {std::pair{0, 8}, {8, -1}, {1 << 20, 8}}) {
        GpuTexture* texture = nullptr;
        EXPECT_LT(
            GpuCreateTexture2D(device, size.first, size.second, GpuTextureFormat::kR8, nullptr, &texture), 0);
        EXPECT_EQ(texture, nullptr);
    }
    GpuTexture* texture = nullptr;
    const std::vector<uint8_t> pixels(16 * 8, 7);
    ASSERT_EQ(GpuCreateTexture2D(device, 16, 8, GpuTextureFormat::kR8, pixels.data(), &texture), 0);
    GpuRelease(texture);
}

TEST_F(GlDeviceTest, ConstantBlockLikeTheOneHeldIsNotSentAgain) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &vertices), 0);
    GpuBuffer* constants = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
    // A white triangle over the whole target, identity matrices: the pixels show the block's colour.
    const float triangle[3][7] = {
        {-1, -1, 0.5f, 1, 1, 1, 1}, {-1, 3, 0.5f, 1, 1, 1, 1}, {3, -1, 0.5f, 1, 1, 1, 1}};
    float block[72] = {};
    for (int matrix = 0; matrix < 4; ++matrix) {
        for (int i = 0; i < 4; ++i) block[matrix * 16 + i * 5] = 1;
    }
    const GpuDepthState depth{false, false, GpuComparison::kAlways};
    const GpuRasterState raster{false, GpuCull::kNone, true, true};
    const GpuBlendState blend{};
    BindPipeline(depth, raster, blend);
    GpuSetConstantBuffer(context, 0, constants);
    GpuSetTopology(context, GpuTopology::kTriangleList);
    void* mapped = nullptr;
    ASSERT_EQ(GpuMapDiscard(context, vertices, &mapped), 0);
    std::memcpy(mapped, triangle, sizeof(triangle));
    GpuUnmap(context, vertices, sizeof(triangle));
    auto fillAndDraw = [&](float red, float green) {
        block[64] = red;
        block[65] = green;
        block[66] = 0;
        block[67] = 1;
        void* written = nullptr;
        ASSERT_EQ(GpuMapDiscard(context, constants, &written), 0);
        std::memcpy(written, block, sizeof(block));
        GpuUnmap(context, constants, sizeof(block));
        GpuDraw(context, 3, 0);
    };
    auto centre = [&] {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(GpuReadBackBuffer(context, &pixels, &width, &height));
        const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 3);
    };
    GlCallCounter counter;
    fillAndDraw(1, 0);
    fillAndDraw(1, 0);
    EXPECT_EQ(counter.Counts().uploads, 1) << "the same block again stays where it is";
    EXPECT_EQ(centre(), (std::vector<uint8_t>{255, 0, 0}));
    // Only the colour at the end of the block differs: it must still reach the draw.
    fillAndDraw(0, 1);
    EXPECT_EQ(counter.Counts().uploads, 2);
    EXPECT_EQ(centre(), (std::vector<uint8_t>{0, 255, 0}));
    GpuRelease(constants);
}

// The frame refills one vertex buffer with a few pieces in turn (the model, then the ground):
// a piece GL already holds is not sent again, and each draw still reads the piece filled last.
TEST_F(GlDeviceTest, VerticesLikeThoseHeldAreNotSentAgainAndDrawsReadTheLastFill) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 6 * 28, &vertices), 0);
    GpuBuffer* constants = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
    float block[72] = {};
    for (int matrix = 0; matrix < 4; ++matrix) {
        for (int i = 0; i < 4; ++i) block[matrix * 16 + i * 5] = 1;
    }
    for (int i = 64; i < 68; ++i) block[i] = 1;  // white tint: the vertex colours show
    void* mapped = nullptr;
    ASSERT_EQ(GpuMapDiscard(context, constants, &mapped), 0);
    std::memcpy(mapped, block, sizeof(block));
    GpuUnmap(context, constants, sizeof(block));
    BindPipeline({false, false, GpuComparison::kAlways}, {false, GpuCull::kNone, true, true}, {});
    GpuSetConstantBuffer(context, 0, constants);
    GpuSetTopology(context, GpuTopology::kTriangleList);

    // Triangles over the whole target in one colour; the green one is two triangles, so the
    // pieces differ in size as well as in content.
    auto piece = [](float r, float g, float b, int triangles) {
        std::vector<float> v;
        for (int t = 0; t < triangles; ++t) {
            for (const auto& corner : {std::pair{-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}}) {
                v.insert(v.end(), {corner.first, corner.second, 0.5f, r, g, b, 1});
            }
        }
        return v;
    };
    const std::vector<float> red = piece(1, 0, 0, 1), green = piece(0, 1, 0, 2), blue = piece(0, 0, 1, 1);
    auto fillAndDraw = [&](const std::vector<float>& v) {
        void* written = nullptr;
        EXPECT_EQ(GpuMapDiscard(context, vertices, &written), 0);
        if (written) std::memcpy(written, v.data(), v.size() * sizeof(float));
        GpuUnmap(context, vertices, static_cast<uint32_t>(v.size() * sizeof(float)));
        GpuDraw(context, static_cast<uint32_t>(v.size() / 7), 0);
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(GpuReadBackBuffer(context, &pixels, &width, &height));
        const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 3);
    };
    GlCallCounter counter;
    EXPECT_EQ(fillAndDraw(red), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(fillAndDraw(green), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(counter.Counts().uploads, 2);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(fillAndDraw(red), (std::vector<uint8_t>{255, 0, 0})) << "frame " << frame;
        EXPECT_EQ(fillAndDraw(green), (std::vector<uint8_t>{0, 255, 0})) << "frame " << frame;
    }
    EXPECT_EQ(counter.Counts().uploads, 2) << "pieces GL holds are not sent again";
    // A new piece is sent, and the ones held before it still draw as they were.
    EXPECT_EQ(fillAndDraw(blue), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(counter.Counts().uploads, 3);
    EXPECT_EQ(fillAndDraw(red), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(counter.Counts().uploads, 3);
    GpuRelease(constants);
}
