// Start-up look at the graphics hardware: the adapter's name and video memory, the refresh
// rate of the display mode that matches the desktop, and the system's physical memory.
#include <cerrno>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/display.h"
#include "platform/system.h"
#include "render/device.h"
#include "render/renderer.h"

uint32_t g_refreshNumerator = 0;
uint32_t g_refreshDenominator = 0;
MemoryStatus g_memoryStatus;
uint64_t g_totalPhysicalMemory = 0;

namespace {

// The window step leaves g_mainWindow null when the window could not be made, most often for a
// size the system refuses. The graphics steps then fail on it, and their reports alone would
// not say why.
void LogMissingWindow() {
    LogMessage(L"The window of " + std::to_wstring(g_windowWidth) + L" x " + std::to_wstring(g_windowHeight) +
                   L" could not be created\n",
               kConsoleError, true);
}

}  // namespace

// Logs the adapter, its memory and the desktop mode's refresh rates; keeps the last rate.
HResult EnumerateHardware() {
    LogMessage(L"Enumerating hardware...\n", kConsoleText, true);
    if (!g_mainWindow) LogMissingWindow();

    if (Failed(GpuOpenContext(g_mainWindow), L"Unable to create DirectX graphics interface factory."))
        return g_lastResult;
    GpuAdapterInfo adapter;
    if (Failed(GetAdapterDescription(g_mainWindow, &adapter), L"Unable to enumerate graphic adapter."))
        return g_lastResult;

    uint32_t modeCount = 0;
    const HResult counted = GetDisplayModeCount(&modeCount);
    if (counted == kGpuErrorNotFound && Failed(counted, L"Unable to enumerate output device."))
        return g_lastResult;
    if (Failed(counted, L"Unable to enumerate output modes count.")) return g_lastResult;
    std::vector<DisplayMode> modes(modeCount);
    uint32_t filled = modeCount;
    if (Failed(GetDisplayModeList(modes.data(), &filled), L"Unable to fill output modes list."))
        return g_lastResult;
    modes.resize(filled);

    const Rect desktop = GetDesktopRect();

    if (adapter.description.empty() && Failed(kGpuErrorFail, L"Unable to get GPU description."))
        return g_lastResult;
    LogMessage(L"> " + adapter.description + L"\n", kConsoleInfo, true);
    LogMessage(L"> " + std::to_wstring(adapter.videoMemory >> 20) + L"MB / ", kConsoleInfo, true);

    for (const DisplayMode& mode : modes) {
        if (static_cast<int64_t>(mode.width) != desktop.right ||
            static_cast<int64_t>(mode.height) != desktop.bottom) {
            continue;
        }
        g_refreshNumerator = mode.refreshNumerator;
        g_refreshDenominator = mode.refreshDenominator;
        // A driver never lists a zero denominator; should one appear, it shows as 0 Hz.
        const uint32_t hertz =
            mode.refreshDenominator == 0 ? 0 : mode.refreshNumerator / mode.refreshDenominator;
        LogMessage(std::to_wstring(hertz) + L"Hz\n", kConsoleInfo, false);
    }

    g_memoryStatus = MemoryStatus{};
    g_memoryStatus.length = 64;
    errno = 0;
    g_memoryStatus.totalPhysical = GetTotalPhysicalMemory();
    if (g_memoryStatus.totalPhysical == 0 &&
        Failed(HResultFromErrno(errno ? errno : EIO), L"Unable to get memory info.")) {
        return g_lastResult;
    }
    g_totalPhysicalMemory = g_memoryStatus.totalPhysical;

    LogMessage(L"done!\n", kConsoleSuccess, true);
    return 0;
}
