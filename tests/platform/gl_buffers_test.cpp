// Dynamic buffers of the GL device layer: a constant block or a vertex piece equal to one GL
// already holds is not sent again, and every draw still reads the content filled last.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/gl_call_counter.h"
#include "platform/gl_device_fixture.h"

using GlBuffersTest = GlDeviceFixture;

TEST_F(GlBuffersTest, ConstantBlockLikeTheOneHeldIsNotSentAgain) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &vertices), 0);
    GpuBuffer* constants = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
    // A white triangle over the whole target, identity matrices: the pixels show the block's colour.
    const float triangle[3][7] = {
        {-1, -1, 0.5f, 1, 1, 1, 1}, {-1, 3, 0.5f, 1, 1, 1, 1}, {3, -1, 0.5f, 1, 1, 1, 1}};
    float block[72];
    FillIdentityBlock(block, 0, 0, 0, 0);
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
    GlCallCounter counter;
    fillAndDraw(1, 0);
    fillAndDraw(1, 0);
    EXPECT_EQ(counter.Counts().uploads, 1) << "the same block again stays where it is";
    EXPECT_EQ(CentreColour(), (std::vector<uint8_t>{255, 0, 0}));
    // Only the colour at the end of the block differs: it must still reach the draw.
    fillAndDraw(0, 1);
    EXPECT_EQ(counter.Counts().uploads, 2);
    EXPECT_EQ(CentreColour(), (std::vector<uint8_t>{0, 255, 0}));
    GpuRelease(constants);
}

// Cells of 4 x 4 pixels on the 64 x 64 target, 16 a side, each drawn as a unit square placed and
// coloured by a block of its own.
class GlConstantRingTest : public GlBuffersTest {
protected:
    static constexpr int kCells = 16;  // per side

    static std::vector<uint8_t> CellColour(int cell) {
        return {static_cast<uint8_t>(cell), static_cast<uint8_t>(255 - cell),
                static_cast<uint8_t>(cell * 7 % 256)};
    }
    // The square's vertices, the constant buffer and the pipeline; the target cleared to black.
    void SetUpCells() {
        Build("plain", kColourElements, 2);
        ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 6 * 28, &vertices), 0);
        ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
        const float square[6][7] = {{0, 0, 0.5f, 1, 1, 1, 1}, {1, 0, 0.5f, 1, 1, 1, 1},
                                    {0, 1, 0.5f, 1, 1, 1, 1}, {1, 0, 0.5f, 1, 1, 1, 1},
                                    {1, 1, 0.5f, 1, 1, 1, 1}, {0, 1, 0.5f, 1, 1, 1, 1}};
        Fill(vertices, square, sizeof(square));
        BindPipeline({false, false, GpuComparison::kAlways}, {false, GpuCull::kNone, true, true}, {});
        GpuSetConstantBuffer(context, 0, constants);
        GpuSetTopology(context, GpuTopology::kTriangleList);
        ClearCells();
    }
    void TearDown() override {
        GpuRelease(constants);
        constants = nullptr;
        GlBuffersTest::TearDown();
    }
    static void ClearCells() {
        const float black[4] = {0, 0, 0, 1};
        GpuClearRenderTarget(context, target, black);
    }
    // Fills the cell's block and draws its square.
    void DrawCell(int cell) {
        const std::vector<uint8_t> rgb = CellColour(cell);
        float block[72];
        FillIdentityBlock(block, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1);
        block[0] = block[5] = 2.0f / kCells;                                // the square's size
        block[3] = -1 + 2.0f * static_cast<float>(cell % kCells) / kCells;  // its left
        block[7] = -1 + 2.0f * static_cast<float>(cell / kCells) / kCells;  // and bottom edge
        Fill(constants, block, sizeof(block));
        GpuDraw(context, 6, 0);
    }
    // The colour at the centre of each cell.
    static std::vector<std::vector<uint8_t>> ReadCells() {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(GpuReadBackBuffer(context, &pixels, &width, &height));
        EXPECT_EQ(width, 64);
        std::vector<std::vector<uint8_t>> cells;
        for (int cell = 0; cell < kCells * kCells && width == 64; ++cell) {
            const int x = cell % kCells * 4 + 2, y = 63 - (cell / kCells * 4 + 2);  // rows from the top
            const size_t at = (static_cast<size_t>(y) * width + x) * 4;
            cells.emplace_back(pixels.begin() + at, pixels.begin() + at + 3);
        }
        return cells;
    }
    // Every cell of `drawn` shows its colour and every other cell is black; the first few
    // mismatches are reported.
    static void ExpectCells(const std::vector<int>& drawn) {
        const std::vector<std::vector<uint8_t>> cells = ReadCells();
        std::vector<bool> isDrawn(kCells * kCells, false);
        for (int cell : drawn) isDrawn[static_cast<size_t>(cell)] = true;
        int wrong = 0;
        for (size_t cell = 0; cell < cells.size() && wrong < 5; ++cell) {
            const std::vector<uint8_t> expected =
                isDrawn[cell] ? CellColour(static_cast<int>(cell)) : std::vector<uint8_t>{0, 0, 0};
            if (cells[cell] != expected) {
                ADD_FAILURE() << "cell " << cell << ": " << int(cells[cell][0]) << "," << int(cells[cell][1])
                              << "," << int(cells[cell][2]);
                ++wrong;
            }
        }
    }

    GpuBuffer* constants = nullptr;
};

// Each new block goes to the next place in the constant buffer, and the draw after it must read it
// there, also across the renewal of the buffer's storage when its places run out: 256 cells of the
// target in one frame, each drawn with a block of its own colour and place.
TEST_F(GlConstantRingTest, EveryDrawOfAFrameReadsItsOwnBlockWhenBlocksOutnumberTheBuffersRoom) {
    SetUpCells();
    std::vector<int> all;
    GlCallCounter counter;
    for (int cell = 0; cell < kCells * kCells; ++cell) {
        DrawCell(cell);
        all.push_back(cell);
    }
    EXPECT_EQ(counter.Counts().uploads, kCells * kCells) << "one upload a block";
    ExpectCells(all);
}

// A still camera gives every draw the block of the frame before: such a block is bound where it
// was written, not sent again, and each draw still reads its own.
TEST_F(GlConstantRingTest, BlocksOfTheFrameBeforeAreBoundAgainNotSent) {
    SetUpCells();
    const std::vector<int> frame = {3, 40, 41, 77, 128, 200, 201, 255};
    GlCallCounter counter;
    for (int repeat = 0; repeat < 3; ++repeat) {
        SCOPED_TRACE(repeat);
        ClearCells();
        for (int cell : frame) DrawCell(cell);
        ExpectCells(frame);
    }
    EXPECT_EQ(counter.Counts().uploads, static_cast<int>(frame.size())) << "each block sent once";
}

// Once the storage is renewed, what was written before is gone: a block like one written then is
// sent again, never bound where the new storage holds another block. The ring holds 128 blocks:
// cells 0..127 fill it, and 128..255 fill the renewed storage, each where one of 0..127 lay.
TEST_F(GlConstantRingTest, BlocksWrittenBeforeTheStorageWasRenewedAreSentAgain) {
    SetUpCells();
    for (int cell = 0; cell < kCells * kCells; ++cell) DrawCell(cell);
    ClearCells();
    std::vector<int> first;
    for (int cell = 0; cell < kCells * kCells / 2; ++cell) {
        DrawCell(cell);
        first.push_back(cell);
    }
    ExpectCells(first);
}

// The frame refills one vertex buffer with a few pieces in turn (the model, then the ground):
// a piece GL already holds is not sent again, and each draw still reads the piece filled last.
TEST_F(GlBuffersTest, VerticesLikeThoseHeldAreNotSentAgainAndDrawsReadTheLastFill) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 6 * 28, &vertices), 0);
    GpuBuffer* constants = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
    float block[72];
    FillIdentityBlock(block, 1, 1, 1, 1);  // white tint: the vertex colours show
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
    // Filled through the mapped memory, or written straight from the caller's bytes.
    auto fillAndDraw = [&](const std::vector<float>& v, bool straight = false) {
        const auto bytes = static_cast<uint32_t>(v.size() * sizeof(float));
        if (straight) {
            EXPECT_EQ(GpuWriteBuffer(context, vertices, v.data(), bytes), 0);
        } else {
            void* written = nullptr;
            EXPECT_EQ(GpuMapDiscard(context, vertices, &written), 0);
            if (written) std::memcpy(written, v.data(), bytes);
            GpuUnmap(context, vertices, bytes);
        }
        GpuDraw(context, static_cast<uint32_t>(v.size() / 7), 0);
        return CentreColour();
    };
    GlCallCounter counter;
    EXPECT_EQ(fillAndDraw(red), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(fillAndDraw(green), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(counter.Counts().uploads, 2);
    for (int frame = 0; frame < 3; ++frame) {
        const bool straight = frame % 2 == 1;
        EXPECT_EQ(fillAndDraw(red, straight), (std::vector<uint8_t>{255, 0, 0})) << "frame " << frame;
        EXPECT_EQ(fillAndDraw(green, straight), (std::vector<uint8_t>{0, 255, 0})) << "frame " << frame;
    }
    EXPECT_EQ(counter.Counts().uploads, 2) << "pieces GL holds are not sent again";
    // A new piece is sent, and the ones held before it still draw as they were.
    EXPECT_EQ(fillAndDraw(blue, true), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(counter.Counts().uploads, 3);
    EXPECT_EQ(fillAndDraw(red), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(counter.Counts().uploads, 3);

    // A write the buffer cannot take sends nothing and leaves the last content drawn.
    const std::vector<float> tooMany(6 * 7 + 7, 0.0f);
    EXPECT_EQ(GpuWriteBuffer(context, vertices, tooMany.data(), 7 * 28), kGpuErrorInvalidArg);
    EXPECT_EQ(GpuWriteBuffer(nullptr, vertices, red.data(), 3 * 28), kGpuErrorPointer);
    EXPECT_EQ(GpuWriteBuffer(context, nullptr, red.data(), 3 * 28), kGpuErrorPointer);
    EXPECT_EQ(counter.Counts().uploads, 3);
    GpuDraw(context, 3, 0);
    EXPECT_EQ(CentreColour(), (std::vector<uint8_t>{255, 0, 0}));
    GpuRelease(constants);
}
