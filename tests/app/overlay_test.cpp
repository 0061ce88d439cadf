// The debug overlay, read back from the real back buffer and the text batch: the switches, the
// statistics texts, the frame-rate and CPU bars, the message squares, the body markers and
// velocity lines of the debug view and the player's contact normals.
#include "app/overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "app/overlay_fixture.h"
#include "platform/gl_call_counter.h"
#include "render/draw_routines.h"
#include "render/shaders.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The statistics block stands on the bottom-right corner: x = 640, y = 360 in centred pixels.
constexpr float kRight = kTestWidth / 2.0f;
constexpr float kBottom = kTestHeight / 2.0f;

Rgb PixelAt(const BackBufferImage& image, int x, int y) {
    const uint8_t* p = image.At(kTestWidth / 2 + x, kTestHeight / 2 + y);
    return {p[0], p[1], p[2]};
}

void ExpectPixel(const BackBufferImage& image, int x, int y, Rgb expected, const std::string& what) {
    const Rgb p = PixelAt(image, x, y);
    EXPECT_NEAR(p.r, expected.r, 1) << what << " at " << x << ", " << y;
    EXPECT_NEAR(p.g, expected.g, 1) << what << " at " << x << ", " << y;
    EXPECT_NEAR(p.b, expected.b, 1) << what << " at " << x << ", " << y;
}

bool AllBlack(const BackBufferImage& image) {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] || image.pixels[i + 1] || image.pixels[i + 2]) return false;
    }
    return true;
}

class DebugOverlayTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ClearBackBuffer(0, 0, 0, 1);
        // A camera at (0, 0, -5) looking at the origin, as for the debug view.
        g_viewMatrix = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    }

    // A body of the test world standing for an entity, moving as given.
    Entity* MovingEntity(const btVector3& position, const btVector3& linear, const btVector3& angular) {
        btRigidBody* body = Physics().AddBody(new btBoxShape(btVector3(0.1f, 0.1f, 0.1f)), 1, position);
        body->setLinearVelocity(linear);
        body->setAngularVelocity(angular);
        return AddEntity(body, 4, 1, {0.1f, 0.1f, 0.1f});
    }

    static void DrawStatisticsAlone() {
        GpuSetDepthState(g_context, &g_depthDisabledState);
        BindShaderSet(g_plainSet512);
        DrawStatistics(kRight, kBottom);
    }
};

}  // namespace

TEST_F(DebugOverlayTest, WithBothSwitchesOffNothingIsDrawnOrQueued) {
    MovingEntity(btVector3(0, 0, 0), btVector3(10, 0, 0), btVector3(0, 10, 0));  // would show if drawn
    DrawDebugOverlay();
    EXPECT_TRUE(AllBlack(ReadBackBuffer()));
    EXPECT_EQ(g_consolasText.count, 0u);
}

TEST_F(DebugOverlayTest, StatisticsTextsShowTheFigures) {
    g_entities.assign(3, nullptr);
    g_cpuUsageShown = 37;
    DrawStatisticsAlone();
    const std::vector<std::wstring> expected = {L"Total entities: 3",
                                                L"FPS: 59.88 (60)",
                                                L"Max: 61.35",
                                                L"CPU usage: 37%",
                                                L"RAM usage: 0.92%",
                                                L"Alloc.: 150.000 MB / 16.000 GB",
                                                L"M/I/K:"};
    EXPECT_EQ(QueuedTexts(), expected);
}

TEST_F(DebugOverlayTest, UnknownTotalMemoryShowsNoRamShare) {
    g_totalPhysicalMemory = 0;
    DrawStatisticsAlone();
    const std::vector<std::wstring> texts = QueuedTexts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[4], L"RAM usage: 0.00%");
    EXPECT_EQ(texts[5], L"Alloc.: 150.000 MB / 0.000 GB");
}

// The bar fills 0.7843 pixels per frame of the second from x = 380, in the colour of the count.
// Rows 176 .. 185 hold it; columns at the ticks (387, 403, 427, 458, 536) are cyan.
TEST_F(DebugOverlayTest, FrameRateBarGrowsAndChangesColourWithTheFrameCount) {
    const struct {
        int frames;
        int lastColumn;  // last pixel column of the bar; the next but one is past its end
        Rgb colour;
    } cases[] = {
        {1, 380, {254, 1, 0}},     // under a pixel: nothing but the frame's own edge
        {60, 426, {195, 60, 0}},   // reaches the third tick at 427
        {255, 578, {0, 255, 0}},   // green at 255
        {300, 578, {0, 210, 45}},  // full length (to the frame at 580), turning blue
    };
    for (const auto& c : cases) {
        ClearBackBuffer(0, 0, 0, 1);
        g_frameTimer.framesThisSecond = c.frames;
        DrawStatisticsAlone();
        const BackBufferImage image = ReadBackBuffer();
        const std::string what = std::to_string(c.frames) + " frames";
        if (c.lastColumn > 381) {
            ExpectPixel(image, 382, 181, c.colour, what);
            ExpectPixel(image, c.lastColumn, 181, c.colour, what);
        }
        if (c.lastColumn + 2 < 579)
            ExpectPixel(image, c.lastColumn + 2, 181, {0, 0, 0}, what + ", past the end");
    }
}

// The CPU bar runs from x = 380 to 382 + 1.945 pixels per percent, rows 267 .. 276.
TEST_F(DebugOverlayTest, CpuBarIsTwoPixelsAtZeroAndGrowsWithTheUsage) {
    const Rgb magenta{255, 15, 153};
    for (const auto& [usage, lastColumn] : {std::pair{0, 381}, std::pair{50, 478}, std::pair{100, 575}}) {
        ClearBackBuffer(0, 0, 0, 1);
        g_cpuUsageShown = static_cast<int16_t>(usage);
        DrawStatisticsAlone();
        const BackBufferImage image = ReadBackBuffer();
        const std::string what = std::to_string(usage) + " %";
        ExpectPixel(image, lastColumn, 272, magenta, what);
        ExpectPixel(image, lastColumn + 2, 272, {0, 0, 0}, what + ", past the end");
    }
}

// Squares of 10 pixels at x = 420, 435 and 450, rows 327 .. 336: opaque when set, black when not.
TEST_F(DebugOverlayTest, MessageSquaresShowTheFlagsOpaque) {
    ClearBackBuffer(0.5f, 0.5f, 0.5f, 1);
    g_frameHadMessage = true;
    g_frameHadRawInput = true;
    g_frameHadKeyDown = false;
    DrawStatisticsAlone();
    BackBufferImage image = ReadBackBuffer();
    ExpectPixel(image, 425, 332, {255, 0, 0}, "message");
    ExpectPixel(image, 440, 332, {0, 255, 0}, "raw input");
    ExpectPixel(image, 455, 332, {0, 0, 0}, "key down");

    g_frameHadMessage = false;
    g_frameHadRawInput = false;
    g_frameHadKeyDown = true;
    DrawStatisticsAlone();
    image = ReadBackBuffer();
    ExpectPixel(image, 425, 332, {0, 0, 0}, "message");
    ExpectPixel(image, 440, 332, {0, 0, 0}, "raw input");
    ExpectPixel(image, 455, 332, {0, 0, 255}, "key down");
}

// Every shape of the block goes out with one constant block: a software rasteriser copies the
// whole pipeline state for each new one. Triangles, the graphs' lines, triangles again.
TEST_F(DebugOverlayTest, StatisticsShapesTakeThreeDrawsAndOneConstantBlock) {
    DrawStatisticsAlone();
    GlCallCounter counter;
    DrawStatisticsAlone();
    EXPECT_EQ(counter.Counts().draws, 3);
    EXPECT_LE(counter.Counts().uploads, 4) << "three vertex fills and at most one constant block";
}

// At 5 m, a tenth of a 10 m/s velocity (1 m) spans about 174 pixels on this camera.
TEST_F(DebugOverlayTest, DebugViewDrawsVelocitiesAndACentreSquarePerBody) {
    MovingEntity(btVector3(0, 0, 0), btVector3(10, 0, 0), btVector3(0, 10, 0));
    g_debugView = true;
    DrawDebugOverlay();
    const BackBufferImage image = ReadBackBuffer();
    // The square: 10 pixels centred on the body's centre.
    ExpectPixel(image, -5, -5, {255, 0, 0}, "square");
    ExpectPixel(image, 4, 4, {255, 0, 0}, "square");
    ExpectPixel(image, -7, 0, {0, 0, 0}, "beside the square");
    // Linear velocity to the right, green; angular velocity about y, red and upwards.
    int green = 0, red = 0;
    for (int d = 10; d < 170; ++d) {
        for (int across = -1; across <= 0; ++across) {
            const Rgb right = PixelAt(image, d, across);
            green += right.g > 200 && right.r < 50 ? 1 : 0;
            const Rgb up = PixelAt(image, across, -d);
            red += up.r > 200 && up.g < 50 ? 1 : 0;
        }
    }
    EXPECT_GE(green, 155);
    EXPECT_GE(red, 155);
    ExpectPixel(image, 185, 0, {0, 0, 0}, "past the velocity line");
}

TEST_F(DebugOverlayTest, BodyBehindTheEyeGetsNoSquare) {
    // Behind the camera; its projection would land on the screen if the depth were not checked.
    MovingEntity(btVector3(0.3f, 0.2f, -10), btVector3(0, 0, 0), btVector3(0, 0, 0));
    g_debugView = true;
    DrawDebugOverlay();
    EXPECT_TRUE(AllBlack(ReadBackBuffer()));
}

TEST_F(DebugOverlayTest, ContactNormalsOfThePlayerRunFromBlackToRed) {
    Entity* player =
        MovingEntity(btVector3(0, -30, 0), btVector3(0, 0, 0), btVector3(0, 0, 0));  // off screen
    Entity* other = MovingEntity(btVector3(0, 30, 0), btVector3(0, 0, 0), btVector3(0, 0, 0));
    g_controlledEntity = player;
    btManifoldPoint playerPoint(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), 0);
    playerPoint.m_positionWorldOnB = btVector3(-1, 0.31f, 0);
    playerPoint.m_normalWorldOnB = btVector3(10, 0, 0);  // a long normal: one metre drawn
    btManifoldPoint otherPoint = playerPoint;
    otherPoint.m_positionWorldOnB = btVector3(-1, -0.69f, 0);
    g_contactPoints[player->body] = {&playerPoint};
    g_contactPoints[other->body] = {&otherPoint};
    g_debugView = true;
    DrawDebugOverlay();
    const BackBufferImage image = ReadBackBuffer();

    // From (-1, 0.31, 0) to (0, 0.31, 0): about -174 .. 0 pixels across, 54 pixels up.
    int nearStartRed = 0, nearEndRed = 0, otherLit = 0;
    for (int dy = -57; dy <= -51; ++dy) {
        nearStartRed = std::max(nearStartRed, PixelAt(image, -170, dy).r);
        nearEndRed = std::max(nearEndRed, PixelAt(image, -4, dy).r);
    }
    for (int dy = 117; dy <= 123; ++dy) otherLit = std::max(otherLit, PixelAt(image, -87, dy).r);
    EXPECT_LT(nearStartRed, 30);
    EXPECT_GT(nearEndRed, 225);
    EXPECT_EQ(otherLit, 0) << "another body's contacts are not the player's";
}
