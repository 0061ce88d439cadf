// The graphics adapter and its output as the hardware enumeration sees them: the adapter's
// name and video memory (from the GL driver) and the display modes of the first display (SDL).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gl_device.h"
#include "platform/win32.h"

// One display mode: seven 32-bit fields, 28 bytes.
struct DisplayMode {
    uint32_t width = 0, height = 0;
    uint32_t refreshNumerator = 0, refreshDenominator = 1;
    uint32_t format = 0;            // R8G8B8A8_UNORM (28) for every mode listed here
    uint32_t scanlineOrdering = 0;  // no preference
    uint32_t scaling = 0;           // no preference
};

// Number of modes of the first display; negative result when there is no display.
HResult GetDisplayModeCount(uint32_t* count);
// Fills at most *count modes and sets *count to the number written.
HResult GetDisplayModeList(DisplayMode* modes, uint32_t* count);
// The name and dedicated video memory of the adapter behind the window's GL context.
HResult GetAdapterDescription(WindowHandle window, GpuAdapterInfo* info);

// Tests replace the display's mode list (null restores the real one).
void SetDisplayModesForTests(const std::vector<DisplayMode>* modes);
