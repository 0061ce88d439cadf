// What the frame passes draw, read back from the real back buffer.
#include "app/passes.h"

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "render/render_fixture.h"

namespace {

class PassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        GpuSetRasterState(g_context, &g_rasterSolid);
    }
    void TearDown() override { g_gameState = kGameStatePlaying; }
};

}  // namespace

TEST_F(PassesTest, QuitVeilDarkensTheWholeScreen) {
    ClearBackBuffer(1, 1, 1, 1);
    g_gameState = kGameStateQuitPending;
    DrawHudPass();
    const BackBufferImage image = ReadBackBuffer();
    for (const auto& p : {std::pair{0, 0},
                          {kTestWidth - 1, 0},
                          {0, kTestHeight - 1},
                          {kTestWidth - 1, kTestHeight - 1},
                          {kTestWidth / 2, kTestHeight / 2}}) {
        const uint8_t* pixel = image.At(p.first, p.second);
        EXPECT_NEAR(pixel[0], 191, 1) << p.first << ", " << p.second;  // three quarters of white
    }
}
