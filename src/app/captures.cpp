// Captures of a run: the screenshots the automation options ask for, F12's snapshots beside the
// executable, and the entity dump written when the run ends.
#include "app/captures.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/options.h"
#include "core/log.h"
#include "core/run_state.h"
#include "input/input.h"
#include "platform/system.h"
#include "render/renderer.h"
#include "world/entity.h"

// Frames listed by the automation options are saved once they have been presented; a screenshot
// that cannot be saved is said on standard error too.
void SaveRequestedScreenshot(uint64_t frameNumber) {
    const std::vector<uint64_t>& frames = g_automation.screenshotAt;
    if (std::find(frames.begin(), frames.end(), frameNumber) == frames.end()) return;
    const std::wstring directory =
        Utf8ToWide(g_automation.screenshotDir.empty() ? "." : g_automation.screenshotDir);
    const std::wstring path = directory + L"/frame_" + std::to_wstring(frameNumber) + L".png";
    if (!SaveScreenshot(path))
        std::fprintf(stderr, "brenlow: unable to save screenshot %s\n", WideToUtf8(path).c_str());
}

// F12 writes the finished frame to screenshots/ beside the executable. The file is named after
// the local time and the frame, so two presses never write the same file; the log and console
// say where it went, or why it could not be written.
std::wstring SnapshotPath(int64_t when, uint64_t frameNumber) {
    const std::time_t seconds = static_cast<std::time_t>(when);
    std::tm local{};
    LocalCalendarTime(seconds, &local);
    wchar_t stamp[32] = {};
    std::wcsftime(stamp, 32, L"%Y-%m-%d_%H-%M-%S", &local);
    return g_moduleDirectory + L"/screenshots/brenlow_" + stamp + L"_" + std::to_wstring(frameNumber) +
           L".png";
}

void SaveSnapshotOnKey() {
    if (g_keyboard.keys[kSlotSnapshot].state != kButtonPressed) return;
    SaveScreenshot(SnapshotPath(static_cast<int64_t>(std::time(nullptr)), g_frameNumber));
}

// "<index> <body type> <x> <y> <z> <16 hex words>" per entity, in list order.
bool WriteEntityDump(const std::string& path) {
    std::FILE* file = OpenFile(path, "wb");
    if (file == nullptr) return false;
    std::fputs(
        "# Brenlow entities: <index> <body type> <x> <y> <z> <transform matrix as 16 float bit patterns>\n",
        file);
    for (size_t i = 0; i < g_entities.size(); ++i) {
        const Matrix m = GetTransformMatrix(*g_entities[i]);
        std::fprintf(file, "%zu %d %.6f %.6f %.6f", i, g_entities[i]->bodyType,
                     static_cast<double>(m.m[3][0]), static_cast<double>(m.m[3][1]),
                     static_cast<double>(m.m[3][2]));
        for (const auto& row : m.m) {
            for (const float value : row) {
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof(bits));
                std::fprintf(file, " %08" PRIX32, bits);
            }
        }
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}
