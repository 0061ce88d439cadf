// The contact sheet of a demo run: the screenshots of its stops, downscaled into a grid with each
// caption drawn under its picture, in one PNG. Reads the stops file ("<frame> <caption>" a line) and
// the screenshots frame_<frame>.png through the platform's PNG and font layers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stop of the tour: the frame after which its screenshot was taken, and what it shows.
struct SheetStop {
    int64_t frame = 0;
    std::string caption;  // UTF-8
};

// An 8-bit RGBA image, rows from the top down.
struct SheetImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct SheetRect {
    int32_t x = 0, y = 0, width = 0, height = 0;  // pixels from the sheet's top-left
};

// Where everything goes: cells of one picture with its caption band under it, row by row.
struct SheetLayout {
    int32_t columns = 0, rows = 0;
    int32_t pictureWidth = 0, pictureHeight = 0;
    int32_t captionHeight = 0;
    int32_t margin = 0;  // around the sheet and between cells
    int32_t width = 0, height = 0;
};

constexpr int32_t kSheetColumns = 4;
constexpr int32_t kSheetPictureWidth = 320;

// Plans a sheet of `count` pictures of the given source size, `columns` wide (fewer when there are
// fewer pictures), each scaled to `pictureWidth` with its aspect kept. Zero counts give an empty sheet.
SheetLayout PlanContactSheet(int32_t count, int32_t columns, int32_t pictureWidth, int32_t sourceWidth,
                             int32_t sourceHeight);
SheetRect SheetPictureRect(const SheetLayout& layout, int32_t index);
SheetRect SheetCaptionRect(const SheetLayout& layout, int32_t index);

// Reads a stops file; false with the reason (file and line) in *error when it cannot be read or a
// line is not a frame number followed by a caption.
bool ReadSheetStops(const std::string& path, std::vector<SheetStop>* stops, std::string* error);

// Downscales the pictures into their cells and draws the captions under them (the "Arial" family,
// white on the sheet's dark grey). All pictures take the first one's cell size. False with the
// reason when no font can be opened for the captions.
bool ComposeContactSheet(const std::vector<SheetImage>& pictures, const std::vector<std::string>& captions,
                         int32_t columns, int32_t pictureWidth, SheetImage* sheet, std::string* error);

// The whole tool: stops file, folder of screenshots, output PNG. False with the reason (a missing or
// unreadable screenshot names its file).
bool MakeContactSheet(const std::string& stopsPath, const std::string& shotsDirectory,
                      const std::string& outputPath, std::string* error);
