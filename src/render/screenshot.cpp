// Screenshots: the back buffer of a finished frame, read before its present, written as a PNG file.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/log.h"
#include "platform/png.h"
#include "platform/system.h"
#include "render/device.h"
#include "render/renderer.h"

// Reads the back buffer and writes it; the folder is made when missing.
bool SaveScreenshot(const std::wstring& path) {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    const std::string file = WideToUtf8(path);
    std::error_code ignored;
    const std::filesystem::path parent = PathFromUtf8(file).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    const bool read = GpuReadBackBuffer(g_context, &pixels, &width, &height);
    // The window shows no alpha, so neither does its picture.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    errno = 0;
    if (!read || !WritePng(file, pixels, width, height)) {
        // The reason: the file system's word for it when it gave one.
        const std::wstring reason = !read        ? L"the back buffer could not be read"
                                    : errno != 0 ? Utf8ToWide(std::strerror(errno))
                                                 : L"the PNG file could not be written";
        LogMessage(L"Unable to save screenshot " + path + L": " + reason + L"\n", kConsoleError, true);
        return false;
    }
    LogMessage(L"Screenshot saved to " + path + L"\n", kConsoleInfo, true);
    return true;
}
