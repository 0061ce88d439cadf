// F12 writes the presented frame to screenshots/ beside the executable. The file is named after
// the local time and the frame, so two presses never write the same file; the console says
// where it went, or why it could not be written.
#include "app/snapshot.h"

#include <ctime>

#include "core/log.h"
#include "core/run_state.h"
#include "input/input.h"
#include "render/renderer.h"

std::wstring SnapshotPath(int64_t when, uint64_t frameNumber) {
    const std::time_t seconds = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    wchar_t stamp[32] = {};
    std::wcsftime(stamp, 32, L"%Y-%m-%d_%H-%M-%S", &local);
    return g_moduleDirectory + L"/screenshots/brenlow_" + stamp + L"_" + std::to_wstring(frameNumber) +
           L".png";
}

void SaveSnapshotOnKey() {
    if (g_keyboard.keys[kSlotSnapshot].state != kButtonPressed) return;
    SaveScreenshot(SnapshotPath(static_cast<int64_t>(std::time(nullptr)), g_frameNumber));
}
