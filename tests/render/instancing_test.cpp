// Boxes drawn all at once with DrawBoxes give the same picture as DrawBox body by body: turned,
// stretched, overlapping and coloured boxes, filled and in wireframe, more than one draw holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

// Renders one list of boxes twice, through DrawBox with g_worldMatrix set per box and through
// DrawBoxes with the matrices inside the instances, and compares the two back buffers. The fixture
// sets the camera and depth state both ways share; each way clears the buffer and binds its own
// shader set before drawing. A last test checks that DrawBoxes leaves the cleared buffer untouched
// when the wrong set is bound or there are no boxes.
constexpr Float4 kTint{0.9f, 1, 0.8f, 1};

// A row-vector matrix turning by angle about a unit axis, then moving to p.
Matrix Turned(Float3 axis, float angle, Float3 p) {
    const Float4 q{axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2),
                   std::cos(angle / 2)};
    // With row vectors the left factor acts first; in the other order the turn would also swing p
    // around the origin.
    return MatrixMultiply(MatrixRotationQuaternion(q), MatrixTranslation(p.x, p.y, p.z));
}

// count boxes on a spiral around the origin, each turned its own way, some crossing others.
std::vector<BoxInstance> SomeBoxes(int count) {
    std::vector<BoxInstance> boxes;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i);
        // The radius grows from 0.2 to just under 2.7: box 6 of 12 lies at 0.2 + 2.5 * 6 / 12 =
        // 1.45.
        const float r = 0.2f + 2.5f * t / static_cast<float>(count);
        const Float3 axis{std::sin(t), std::cos(1.3f * t), 0.5f};
        // The fixed z of 0.5 keeps this length at 0.5 or more, so the divisions below never meet
        // zero.
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        boxes.push_back(
            {Turned({axis.x / length, axis.y / length, axis.z / length}, 0.7f * t,
                    {r * std::cos(2.1f * t), 0.3f * std::sin(0.7f * t), r * std::sin(2.1f * t)}),
             {0.05f + 0.3f * std::abs(std::sin(3 * t)), 0.1f + 0.02f * static_cast<float>(i % 7), 0.15f},
             {0.2f + 0.1f * static_cast<float>(i % 8), 0.5f, 1.0f - 0.1f * static_cast<float>(i % 5), 1}});
    }
    return boxes;
}

class InstancingTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(g_plain3DInstancedSet.loaded);
        GpuSetDepthState(g_context, &g_depthEnabledState);
        g_viewMatrix = MatrixLookAtLH({1.5f, 2.5f, -4}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        g_eyePosition = {1.5f, 2.5f, -4};
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed, when there may be no context. Solid
        // fill is restored because the wireframe case would otherwise carry over into later tests.
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
        g_worldMatrix = MatrixIdentity();
        g_eyePosition = {0, 0, -1};
    }

    static BackBufferImage OneByOne(const std::vector<BoxInstance>& boxes) {
        ClearBackBuffer(0, 0.2f, 0.4f, 1);
        BindShaderSet(g_plain3DSet2018);
        for (const BoxInstance& box : boxes) {
            g_worldMatrix = box.world;
            DrawBox(box.halfExtents, box.colour, kTint);
        }
        return ReadBackBuffer();
    }
    static BackBufferImage AllAtOnce(const std::vector<BoxInstance>& boxes) {
        // The same colour as in OneByOne, so uncovered pixels agree, and a freshly cleared depth
        // buffer, so the first picture's depths cannot hide this one.
        ClearBackBuffer(0, 0.2f, 0.4f, 1);
        BindShaderSet(g_plain3DInstancedSet);
        DrawBoxes(boxes.data(), static_cast<uint32_t>(boxes.size()), kTint);
        return ReadBackBuffer();
    }
};

// Pixels whose colour differs at all, and pixels not cleared (so an empty picture cannot pass).
struct Comparison {
    size_t different = 0, drawn = 0;
};

Comparison Compare(const BackBufferImage& a, const BackBufferImage& b) {
    Comparison result;
    for (size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
        if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
            a.pixels[i + 2] != b.pixels[i + 2]) {
            ++result.different;
        }
        // The clear colour in bytes: 0.2 * 255 = 51 and 0.4 * 255 = 102. Only a is looked at for
        // this count, and alpha is left out of both counts.
        if (a.pixels[i] != 0 || a.pixels[i + 1] != 51 || a.pixels[i + 2] != 102) ++result.drawn;
    }
    return result;
}

TEST_F(InstancingTest, DrawBoxesMatchesDrawBoxPixelForPixel) {
    struct Case {
        const char* name;
        int count;
        bool wireframe;
    } cases[] = {
        {"a few boxes", 12, false}, {"a crowd, over several draws", 9000, false}, {"wireframe", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuSetRasterState(g_context, c.wireframe ? &g_rasterWireframe : &g_rasterSolid);
        const std::vector<BoxInstance> boxes = SomeBoxes(c.count);
        const BackBufferImage single = OneByOne(boxes);
        const BackBufferImage instanced = AllAtOnce(boxes);
        // Compare indexes b by the length of a, so unequal sizes must stop the test here.
        ASSERT_EQ(single.pixels.size(), instanced.pixels.size());
        const Comparison comparison = Compare(single, instanced);
        EXPECT_GT(comparison.drawn, 2000u);
        EXPECT_EQ(comparison.different, 0u);
    }
}

TEST_F(InstancingTest, NothingIsDrawnWithoutTheInstancedSetOrWithoutBoxes) {
    const std::vector<BoxInstance> boxes = SomeBoxes(10);
    ClearBackBuffer(0, 0.2f, 0.4f, 1);
    BindShaderSet(g_plain3DSet2018);
    DrawBoxes(boxes.data(), 10, kTint);
    BindShaderSet(g_plain3DInstancedSet);
    DrawBoxes(boxes.data(), 0, kTint);
    // A null list with a count of 10 has to be turned away by its pointer, as the call before is
    // by its count.
    DrawBoxes(nullptr, 10, kTint);
    EXPECT_EQ(Compare(ReadBackBuffer(), ReadBackBuffer()).drawn, 0u);
}

}  // namespace
