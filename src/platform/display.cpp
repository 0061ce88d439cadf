// Display modes from SDL's first display and the adapter's name and video memory from the GL
// driver: Mesa's renderer query, NVIDIA's or AMD's memory info where the driver offers them.
#include "platform/display.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/desktop.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kFormatR8G8B8A8Unorm = 28;
const std::vector<DisplayMode>* g_modesForTests = nullptr;

#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif
#ifndef GL_TEXTURE_FREE_MEMORY_ATI
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#endif

uint64_t VideoMemoryBytes() {
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kilobytes = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kilobytes);
        return static_cast<uint64_t>(kilobytes > 0 ? kilobytes : 0) << 10;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        GLint free[4] = {};  // the driver tells only what is free; the best figure there is
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, free);
        return static_cast<uint64_t>(free[0] > 0 ? free[0] : 0) << 10;
    }
    return WindowSystemVideoMemory();
}

}  // namespace

void SetDisplayModesForTests(const std::vector<DisplayMode>* modes) {
    g_modesForTests = modes;
}

// Counts the modes of display 0.
HResult GetDisplayModeCount(uint32_t* count) {
    *count = 0;
    if (g_modesForTests) {
        *count = static_cast<uint32_t>(g_modesForTests->size());
        return 0;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetNumVideoDisplays() < 1) return kGpuErrorNotFound;
    const int modes = SDL_GetNumDisplayModes(0);
    if (modes < 0) return kGpuErrorFail;
    *count = static_cast<uint32_t>(modes);
    return 0;
}

// Lists the modes of display 0; a whole-hertz refresh rate r is r / 1.
HResult GetDisplayModeList(DisplayMode* modes, uint32_t* count) {
    if (!modes && *count > 0) return kGpuErrorPointer;
    if (g_modesForTests) {
        const uint32_t n = std::min(*count, static_cast<uint32_t>(g_modesForTests->size()));
        for (uint32_t i = 0; i < n; ++i) modes[i] = (*g_modesForTests)[i];
        *count = n;
        return 0;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetNumVideoDisplays() < 1) return kGpuErrorNotFound;
    const int available = SDL_GetNumDisplayModes(0);
    if (available < 0) return kGpuErrorFail;
    const uint32_t n = std::min(*count, static_cast<uint32_t>(available));
    for (uint32_t i = 0; i < n; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, static_cast<int>(i), &mode) != 0) return kGpuErrorFail;
        DisplayMode& out = modes[i];
        out = DisplayMode{};
        out.width = static_cast<uint32_t>(mode.w);
        out.height = static_cast<uint32_t>(mode.h);
        out.refreshNumerator = static_cast<uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0);
        out.refreshDenominator = 1;
        out.format = kFormatR8G8B8A8Unorm;
    }
    *count = n;
    return 0;
}

// The GL renderer string names the adapter.
HResult GetAdapterDescription(WindowHandle window, GpuAdapterInfo* info) {
    *info = GpuAdapterInfo{};
    const HResult opened = GpuOpenContext(window);
    if (opened < 0) return opened;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return kGpuErrorFail;
    std::wstring name = Utf8ToWide(renderer);
    if (name.size() > 127) name.resize(127);  // the description holds 128 characters with its end
    info->description = name;
    info->videoMemory = VideoMemoryBytes();
    return 0;
}
