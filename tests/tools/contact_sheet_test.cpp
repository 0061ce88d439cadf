// The demo tour's contact sheet: the grid, each picture in its cell with its caption right under it,
// the stops file, and a missing screenshot refused by name.
#include "contact_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scratch_dir.h"

namespace {

struct GridCase {
    int32_t count, columns;
    int32_t wantColumns, wantRows;
};

// The sheet holds every picture once, row by row, and a caption band lies under each picture,
// as wide as it, clear of the next row and inside the sheet.
TEST(ContactSheetTest, GridPlacesEachCaptionUnderItsPicture) {
    const GridCase cases[] = {{11, 4, 4, 3}, {8, 4, 4, 2}, {3, 4, 3, 1}, {1, 4, 1, 1}, {5, 2, 2, 3}};
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " pictures, " + std::to_string(c.columns) + " columns");
        const SheetLayout layout = PlanContactSheet(c.count, c.columns, 320, 1280, 720);
        EXPECT_EQ(layout.columns, c.wantColumns);
        EXPECT_EQ(layout.rows, c.wantRows);
        EXPECT_EQ(layout.pictureHeight, 180);
        for (int32_t i = 0; i < c.count; ++i) {
            const SheetRect picture = SheetPictureRect(layout, i);
            const SheetRect caption = SheetCaptionRect(layout, i);
            EXPECT_EQ(picture.x, layout.margin + (i % c.wantColumns) * (320 + layout.margin)) << i;
            EXPECT_EQ(caption.x, picture.x) << i;
            EXPECT_EQ(caption.width, picture.width) << i;
            EXPECT_EQ(caption.y, picture.y + picture.height) << i;
            EXPECT_GT(caption.height, 0) << i;
            if (i + c.wantColumns < c.count) {
                EXPECT_LT(caption.y + caption.height, SheetPictureRect(layout, i + c.wantColumns).y) << i;
            }
            EXPECT_LE(picture.x + picture.width + layout.margin, layout.width) << i;
            EXPECT_LE(caption.y + caption.height + layout.margin, layout.height) << i;
        }
        const SheetRect last = SheetCaptionRect(layout, c.count - 1);
        EXPECT_EQ(layout.height, last.y + last.height + layout.margin);
    }
    EXPECT_EQ(PlanContactSheet(0, 4, 320, 1280, 720).width, 0);
}

SheetImage Solid(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    SheetImage image{width, height, {}};
    for (int32_t i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

const uint8_t* PixelAt(const SheetImage& image, int32_t x, int32_t y) {
    return &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
}

// Each picture fills its own cell, scaled; its caption's ink lies in the band under it, centred
// below the picture, and never on a picture. Any font that has Latin letters will do.
TEST(ContactSheetTest, PicturesFillTheirCellsAndCaptionsLandUnderThem) {
    const std::vector<SheetImage> pictures = {Solid(320, 180, 200, 0, 0), Solid(320, 180, 0, 200, 0),
                                              Solid(320, 180, 0, 0, 200)};
    const std::vector<std::string> captions = {"Walking", "Sprinting", "Paused"};
    SheetImage sheet;
    std::string error;
    ASSERT_TRUE(ComposeContactSheet(pictures, captions, 2, 160, &sheet, &error)) << error;
    const SheetLayout layout = PlanContactSheet(3, 2, 160, 320, 180);
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(captions[static_cast<size_t>(i)]);
        const SheetRect picture = SheetPictureRect(layout, i);
        for (int32_t y = picture.y; y < picture.y + picture.height; ++y)
            for (int32_t x = picture.x; x < picture.x + picture.width; ++x)
                ASSERT_EQ(PixelAt(sheet, x, y)[i], 200) << x << "," << y;
        const SheetRect band = SheetCaptionRect(layout, i);
        int64_t inked = 0, sumX = 0;
        for (int32_t y = band.y; y < band.y + band.height; ++y)
            for (int32_t x = band.x; x < band.x + band.width; ++x)
                if (PixelAt(sheet, x, y)[0] > 0x80) {
                    ++inked;
                    sumX += x;
                }
        ASSERT_GT(inked, 20);
        EXPECT_NEAR(static_cast<double>(sumX) / static_cast<double>(inked), picture.x + picture.width / 2.0,
                    8.0);
    }
}

// Comments, blank lines and CRLF line ends pass; a line without a caption is refused by file and line.
TEST(ContactSheetTest, StopsFileIsReadAndBadLinesNamed) {
    ScratchDir dir;
    dir.Write("good.stops", "# frame caption\r\n50 Walking\r\n\r\n135 Riding the spinning platform\n");
    std::vector<SheetStop> stops;
    std::string error;
    ASSERT_TRUE(ReadSheetStops((dir.path / "good.stops").string(), &stops, &error)) << error;
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1].frame, 135);
    EXPECT_EQ(stops[1].caption, "Riding the spinning platform");
    for (const char* bad : {"50\n", "50 \n", "Walking\n", "0 Start\n", "5x Walking\n"}) {
        dir.Write("bad.stops", std::string("10 Fine\n") + bad);
        EXPECT_FALSE(ReadSheetStops((dir.path / "bad.stops").string(), &stops, &error)) << bad;
        EXPECT_NE(error.find("bad.stops, line 2"), std::string::npos) << error;
    }
}

// A stop whose screenshot is missing ends the tool with the file's name, and no sheet is written.
TEST(ContactSheetTest, MissingScreenshotIsNamed) {
    ScratchDir dir;
    dir.Write("tour.stops", "7 Walking\n");
    std::string error;
    EXPECT_FALSE(MakeContactSheet((dir.path / "tour.stops").string(), dir.path.string(),
                                  (dir.path / "sheet.png").string(), &error));
    EXPECT_NE(error.find("frame_7.png"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "sheet.png"));
}

}  // namespace
