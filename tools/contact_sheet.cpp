// The contact sheet: layout of the grid, the stops file, box-filter downscaling of the screenshots and
// captions rasterised by the platform's font layer and blended on the CPU, written as one PNG.
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/font.h"
#include "platform/png.h"

namespace {

// Turns a list of stops into one PNG: MakeContactSheet reads the stops, loads the numbered
// screenshot of each and passes pictures and captions to ComposeContactSheet. That plans a grid
// from the first picture's proportions, fills the sheet, then scales each picture into its cell
// and draws its caption in the band below. Pictures, captions and cells are matched by index
// alone. Pixels are four bytes, stored row by row without padding. Failures return false with a
// message in *error, and the output is written only after all the earlier steps have succeeded.
constexpr int32_t kMargin = 8;
constexpr int32_t kCaptionHeight = 26;
constexpr float kCaptionSize = 15.0f;
// One value for red, green and blue, which makes a dark grey.
constexpr uint8_t kBackground = 0x24;

// UTF-8 to wide text; a byte that starts no valid sequence stands for itself.
std::wstring WideFromUtf8(const std::string& text) {
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte. For C3 A9 the lead gives length 2 and the bits
        // 3, and the next byte makes (3 << 6) | 0x29 = 0xE9.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // The length test catches a sequence cut off by the end of the text before its missing
        // bytes are read.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are decoded afresh: C3 followed by
        // 'A' gives U+00C3 and then 'A'.
        if (!valid) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(code));
        i += length;
    }
    return wide;
}

// Averages the source pixels under each destination pixel into the rectangle of the sheet.
void DrawScaled(const SheetImage& source, SheetImage& sheet, const SheetRect& rect) {
    // Empty sizes are left undrawn; they would lead to divisions by zero below.
    if (source.width <= 0 || source.height <= 0 || rect.width <= 0 || rect.height <= 0) return;
    // The smaller ratio keeps the whole picture inside the cell. A 1920 by 1080 picture in a 480
    // by 300 cell gets 0.25, becomes 480 by 270 and is centred with 15 rows of background above
    // and below.
    const double scale = std::min(static_cast<double>(rect.width) / source.width,
                                  static_cast<double>(rect.height) / source.height);
    const int32_t width = std::max(1, static_cast<int32_t>(std::lround(source.width * scale)));
    const int32_t height = std::max(1, static_cast<int32_t>(std::lround(source.height * scale)));
    const int32_t left = rect.x + (rect.width - width) / 2, top = rect.y + (rect.height - height) / 2;
    for (int32_t y = 0; y < height; ++y) {
        // Each row's end is the next row's start, so when shrinking no source row is skipped or
        // counted twice: 10 rows into 4 split at 0, 2, 5, 7, 10. The product is 64-bit so that it
        // cannot overflow.
        const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(y) * source.height / height);
        const int32_t y1 =
            std::max(y0 + 1, static_cast<int32_t>(static_cast<int64_t>(y + 1) * source.height / height));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(x) * source.width / width);
            // At least one source column, because enlarging gives empty ranges: 2 columns into 4
            // would start with 0 to 0, and the count divided by below would be 0.
            const int32_t x1 =
                std::max(x0 + 1, static_cast<int32_t>(static_cast<int64_t>(x + 1) * source.width / width));
            uint64_t sum[3] = {0, 0, 0};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += source.rgba[(static_cast<size_t>(sy) * source.width + sx) * 4 + c];
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            uint8_t* out = &sheet.rgba[(static_cast<size_t>(top + y) * sheet.width + left + x) * 4];
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3. The source's alpha is ignored and the result made opaque.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            out[3] = 255;
        }
    }
}

// Centres the caption in its band and blends its glyph coverage in white; nothing leaves the band.
void DrawCaption(FontFace* face, const std::string& caption, SheetImage& sheet, const SheetRect& rect) {
    TextLayout* layout = CreateTextLayout(face, WideFromUtf8(caption), kCaptionSize, false);
    // A caption that cannot be laid out is left blank; the sheet still counts as made.
    if (!layout) return;
    TextGeometry geometry;
    // Starts on a whole pixel. A caption wider than its band gets a negative offset, so it is cut
    // equally at both ends: 500 wide in 400 starts 50 to the left.
    const float x =
        std::round(static_cast<float>(rect.x) + (static_cast<float>(rect.width) - layout->width) * 0.5f);
    const float y =
        std::round(static_cast<float>(rect.y) + (static_cast<float>(rect.height) - layout->height) * 0.5f);
    AppendLayoutGlyphs(geometry, *layout, x, y, 0xFFFFFFFF, false);
    ReleaseTextLayout(layout);
    std::vector<TextVertex> vertices;
    BuildGlyphQuads(face, geometry, vertices);
    const GlyphAtlas& atlas = face->atlas;
    // Six vertices, two triangles, make one glyph's quad. Taking minima and maxima over them
    // avoids relying on their order.
    for (size_t quad = 0; quad + 6 <= vertices.size(); quad += 6) {
        float left = vertices[quad].x, right = left, top = vertices[quad].y, bottom = top;
        float u0 = vertices[quad].u, v0 = vertices[quad].v;
        for (size_t k = quad; k < quad + 6; ++k) {
            left = std::min(left, vertices[k].x), right = std::max(right, vertices[k].x);
            top = std::min(top, vertices[k].y), bottom = std::max(bottom, vertices[k].y);
            u0 = std::min(u0, vertices[k].u), v0 = std::min(v0, vertices[k].v);
        }
        // Texture coordinates are fractions of the atlas, so scaling by its size gives the glyph's
        // first texel. From there one texel is copied per sheet pixel, which is why the far corner
        // is not needed.
        const int32_t atlasX = static_cast<int32_t>(std::lround(u0 * static_cast<float>(atlas.width)));
        const int32_t atlasY = static_cast<int32_t>(std::lround(v0 * static_cast<float>(atlas.height)));
        const auto width = static_cast<int32_t>(std::lround(right - left));
        const auto height = static_cast<int32_t>(std::lround(bottom - top));
        const auto px = static_cast<int32_t>(std::lround(left)), py = static_cast<int32_t>(std::lround(top));
        for (int32_t gy = 0; gy < height; ++gy) {
            const int32_t sy = py + gy;
            // Keeps the writes inside the caption's band, and thus inside the sheet, and the reads
            // within the atlas.
            if (sy < rect.y || sy >= rect.y + rect.height || atlasY + gy >= atlas.height) continue;
            for (int32_t gx = 0; gx < width; ++gx) {
                const int32_t sx = px + gx;
                if (sx < rect.x || sx >= rect.x + rect.width || atlasX + gx >= atlas.width) continue;
                const uint32_t coverage =
                    atlas.pixels[static_cast<size_t>(atlasY + gy) * atlas.width + atlasX + gx];
                uint8_t* out = &sheet.rgba[(static_cast<size_t>(sy) * sheet.width + sx) * 4];
                // Moves each channel toward 255 in proportion to coverage, with 127 added for
                // rounding. Background 36 at coverage 128 becomes 36 + (219 * 128 + 127) / 255 =
                // 146; coverage 0 changes nothing.
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(out[c] + ((255u - out[c]) * coverage + 127) / 255);
            }
        }
    }
}

}  // namespace

SheetLayout PlanContactSheet(int32_t count, int32_t columns, int32_t pictureWidth, int32_t sourceWidth,
                             int32_t sourceHeight) {
    SheetLayout layout;
    layout.margin = kMargin;
    layout.captionHeight = kCaptionHeight;
    // Unusable sizes give a layout with just the margin and caption height set; the other fields
    // keep their defaults.
    if (count <= 0 || columns <= 0 || pictureWidth <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return layout;
    // Fewer pictures than columns narrow the sheet instead of leaving empty cells on the right.
    layout.columns = std::min(columns, count);
    // Rounds up so that a partly filled last row counts: 7 pictures in 3 columns need (7 + 2) / 3
    // = 3 rows.
    layout.rows = (count + layout.columns - 1) / layout.columns;
    layout.pictureWidth = pictureWidth;
    // Keeps the source's proportions, rounded to nearest and never below 1: width 480 from 1280 by
    // 720 gives 270.
    layout.pictureHeight = std::max<int32_t>(
        1, static_cast<int32_t>((static_cast<int64_t>(pictureWidth) * sourceHeight + sourceWidth / 2) /
                                sourceWidth));
    // One margin at the start and one after each cell: 3 columns of 480 give 8 + 3 * 488 = 1472,
    // and 3 rows of 270 give 8 + 3 * 304 = 920.
    layout.width = kMargin + layout.columns * (pictureWidth + kMargin);
    layout.height = kMargin + layout.rows * (layout.pictureHeight + kCaptionHeight + kMargin);
    return layout;
}

// Cells fill row by row. In that layout index 4 is column 1, row 1, at x = 496, y = 312. The max
// keeps a layout without columns from dividing by zero.
SheetRect SheetPictureRect(const SheetLayout& layout, int32_t index) {
    const int32_t column = index % std::max(1, layout.columns), row = index / std::max(1, layout.columns);
    return {layout.margin + column * (layout.pictureWidth + layout.margin),
            layout.margin + row * (layout.pictureHeight + layout.captionHeight + layout.margin),
            layout.pictureWidth, layout.pictureHeight};
}

// The band touches the picture's lower edge; for index 4 above it runs from y = 582 to 608, one
// margin before the next row at 616.
SheetRect SheetCaptionRect(const SheetLayout& layout, int32_t index) {
    const SheetRect picture = SheetPictureRect(layout, index);
    return {picture.x, picture.y + picture.height, picture.width, layout.captionHeight};
}

bool ReadSheetStops(const std::string& path, std::vector<SheetStop>* stops, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    // The directory test is separate because on some platforms opening a directory as a stream
    // succeeds.
    if (!file || std::filesystem::is_directory(path)) {
        *error = "cannot read the stops file " + path;
        return false;
    }
    stops->clear();
    std::string line;
    // Skipped lines are counted too, so the number in a message matches what a text editor shows.
    for (int64_t number = 1; std::getline(file, line); ++number) {
        // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // At most 18 digits are taken, which fits a 64-bit number. With a longer one the next
        // character is a digit instead of a space, and the line is refused before std::stoll could
        // throw.
        size_t digits = 0;
        while (digits < line.size() && digits < 18 && line[digits] >= '0' && line[digits] <= '9') ++digits;
        const size_t captionStart = line.find_first_not_of(' ', digits);
        // The order matters: a line without digits is refused before its empty number reaches
        // std::stoll. Frame numbers start at 1.
        if (digits == 0 || digits >= line.size() || line[digits] != ' ' ||
            captionStart == std::string::npos || std::stoll(line.substr(0, digits)) < 1) {
            *error = path + ", line " + std::to_string(number) + ": expected a frame number and a caption";
            return false;
        }
        stops->push_back({std::stoll(line.substr(0, digits)), line.substr(captionStart)});
    }
    return true;
}

bool ComposeContactSheet(const std::vector<SheetImage>& pictures, const std::vector<std::string>& captions,
                         int32_t columns, int32_t pictureWidth, SheetImage* sheet, std::string* error) {
    const auto count = static_cast<int32_t>(pictures.size());
    // The first picture's proportions set the cell for all of them; the empty case is split off so
    // that pictures[0] is not read.
    const SheetLayout layout =
        count == 0 ? SheetLayout{}
                   : PlanContactSheet(count, columns, pictureWidth, pictures[0].width, pictures[0].height);
    sheet->width = layout.width;
    sheet->height = layout.height;
    sheet->rgba.assign(static_cast<size_t>(layout.width) * layout.height * 4, kBackground);
    // The fill also wrote the grey value into alpha, so each fourth byte is set to opaque.
    for (size_t i = 3; i < sheet->rgba.size(); i += 4) sheet->rgba[i] = 255;
    // An empty sheet is a success and needs no font.
    if (count == 0) return true;

    FontFactory* factory = nullptr;
    FontFace* face = nullptr;
    if (CreateFontFactory(&factory) < 0 || CreateFontFace(factory, L"Arial", &face) < 0 || !face) {
        // The factory may exist even though the face failed, so it is released on this path as
        // well.
        if (factory) ReleaseFontFactoryObject(factory);
        *error = "no font could be opened for the captions";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        DrawScaled(pictures[static_cast<size_t>(i)], *sheet, SheetPictureRect(layout, i));
        // The caption list may be shorter than the picture list; the remaining pictures go without
        // one.
        if (static_cast<size_t>(i) < captions.size())
            DrawCaption(face, captions[static_cast<size_t>(i)], *sheet, SheetCaptionRect(layout, i));
    }
    // The face goes before the factory that made it.
    ReleaseFontFace(face);
    ReleaseFontFactoryObject(factory);
    return true;
}

bool MakeContactSheet(const std::string& stopsPath, const std::string& shotsDirectory,
                      const std::string& outputPath, std::string* error) {
    std::vector<SheetStop> stops;
    if (!ReadSheetStops(stopsPath, &stops, error)) return false;
    // Refused here because ComposeContactSheet would accept an empty list and give a sheet without
    // pictures.
    if (stops.empty()) {
        *error = "the stops file " + stopsPath + " lists no stop";
        return false;
    }
    std::vector<SheetImage> pictures(stops.size());
    std::vector<std::string> captions;
    for (size_t i = 0; i < stops.size(); ++i) {
        // The number is written without padding, so stop 120 expects frame_120.png.
        const std::string path = shotsDirectory + "/frame_" + std::to_string(stops[i].frame) + ".png";
        SheetImage& picture = pictures[i];
        // Checked before reading so that a missing screenshot is told apart from a damaged one,
        // and named with its caption.
        if (!std::filesystem::is_regular_file(path)) {
            *error = "missing screenshot " + path + " (\"" + stops[i].caption + "\")";
            return false;
        }
        if (!ReadPng(path, &picture.rgba, &picture.width, &picture.height) || picture.width <= 0 ||
            picture.height <= 0) {
            *error = "cannot read the screenshot " + path + " as a PNG";
            return false;
        }
        captions.push_back(stops[i].caption);
    }
    SheetImage sheet;
    if (!ComposeContactSheet(pictures, captions, kSheetColumns, kSheetPictureWidth, &sheet, error))
        return false;
    if (!WritePng(outputPath, sheet.rgba, sheet.width, sheet.height)) {
        *error = "cannot write " + outputPath;
        return false;
    }
    return true;
}
