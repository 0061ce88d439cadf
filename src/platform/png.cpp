// PNG writing and reading through libpng's simplified interface.
#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/system.h"

// Writes 8-bit RGBA. The file is opened by the system layer (UTF-16 names on Windows); a failed
// write leaves no partial file behind, and errno tells why.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::FILE* file = OpenFile(path, "wb");
    if (file == nullptr) return false;
    bool written = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    written = std::fflush(file) == 0 && written;
    const int reason = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(path), ignored);
        errno = reason;
    }
    return written;
}

// Reads and converts to 8-bit RGBA.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return false;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        std::fclose(file);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
    std::fclose(file);
    if (!read) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    return true;
}
