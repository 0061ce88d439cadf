// Frame timer (frame time, FPS figures, frame-time history), the CPU usage sampler with its
// re-entry guard, and the memory figures of the statistics page.
#include "core/frame_timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/system.h"

FrameTimer g_frameTimer;

int16_t g_cpuUsage = -1;
int16_t g_cpuUsageShown = 0;
std::deque<int16_t> g_cpuHistory(100, 0);
uint8_t g_cpuHistoryLength = 100;
uint32_t g_workingSetBytes = 0;

namespace {

constexpr size_t kFramePoints = sizeof(FrameTimer::current) / sizeof(double);
constexpr double kFpsWindowMs = 200.0;
constexpr uint64_t kCpuSampleIntervalMs = 200;

// Values kept between marks.
struct FrameWindows {
    bool firstMark = true;       // no point marked yet in this run
    bool firstFrameMark = true;  // point 0 not marked yet
    double secondStart = 0;      // ms, start of the one-second window
    double fpsWindowStart = 0;   // ms, start of the 200 ms FPS window
    int32_t fpsFrames = 0;       // frames begun in the FPS window
    double fixedDelta = 0;       // seconds; above 0, every frame's delta is exactly this
};

// The sampler's memory of its last sample.
struct CpuSampler {
    uint64_t systemKernel = 0, systemUser = 0, processKernel = 0, processUser = 0;  // 100 ns
    uint64_t lastSampleTick = 0;   // ms; 0 means no sample yet
    std::atomic<int32_t> busy{0};  // re-entry guard: a second caller never measures
};

FrameWindows g_frameWindows;
CpuSampler g_cpuSampler;

// The process's kernel and user times, as the sampler's source takes them.
bool PlatformProcessTimes(uint64_t* kernel, uint64_t* user) {
    return GetProcessTimes(kernel, user);
}

// Samples are spaced in real time, never by the virtual clock of a fixed frame time: that clock
// would call for a sample every 12 frames, however short the frames are.
uint64_t RealTickCount() {
    return MonotonicNanoseconds() / 1000000;
}

const CpuSampleSource kPlatformCpuSource{RealTickCount, GetSystemTimes, PlatformProcessTimes};
const CpuSampleSource* g_cpuSource = &kPlatformCpuSource;
uint64_t (*g_workingSetSource)() = GetWorkingSetBytes;

}  // namespace

// Records the time of frame point p; point 0 also feeds dt, the FPS figures and the history.
void MarkFrameTime(uint16_t point) {
    if (point >= kFramePoints) return;  // no such seam: never write past the tables
    FrameTimer& timer = g_frameTimer;
    FrameWindows& windows = g_frameWindows;

    // The clock is read in whole milliseconds, so each delta is whole too and nothing is lost
    // between frames: a frame's fraction of a millisecond counts in the next one's reading.
    timer.previous[point] = timer.current[point];
    timer.current[point] = static_cast<double>(GetTickCount64());
    const double cur = timer.current[point];
    timer.delta[point] = point == 0 && windows.fixedDelta > 0.0
                             ? windows.fixedDelta
                             : std::fabs(cur - timer.previous[point]) / timer.ticksPerSecond;

    if (windows.firstMark) {
        windows.firstMark = false;
        windows.secondStart = cur - timer.ticksPerSecond;
    }
    if (point != 0) return;

    // The second window moves by whole seconds, so after a long stall it catches up one per frame.
    timer.framesThisSecond += 1;
    if (cur >= windows.secondStart + timer.ticksPerSecond) {
        timer.framesThisSecond = 0;
        windows.secondStart += timer.ticksPerSecond;
    }

    if (windows.firstFrameMark) {
        windows.firstFrameMark = false;
        windows.fpsWindowStart = cur - kFpsWindowMs;
    }
    windows.fpsFrames += 1;
    if (cur >= windows.fpsWindowStart + kFpsWindowMs) {
        timer.fps =
            static_cast<float>(windows.fpsFrames / (cur - windows.fpsWindowStart) * timer.ticksPerSecond);
        if (timer.fps > timer.maxFps) timer.maxFps = timer.fps;
        windows.fpsWindowStart = cur;
        windows.fpsFrames = 0;
    }

    timer.frameTimes.push_back(std::clamp(timer.delta[0] * 1000.0, 0.0, 100.0));
    if (timer.frameTimes.size() > 100) timer.frameTimes.pop_front();
}

// Every frame lasts exactly seconds from now on (runs with a fixed frame time); 0 or less measures
// the clock again.
void SetFixedFrameTime(double seconds) {
    g_frameWindows.fixedDelta = seconds > 0.0 ? seconds : 0.0;
}

// Takes a CPU sample at most every 200 ms and returns the raw usage. A sample, or a call that finds
// another caller measuring, adds the clamped value to the history; a call too soon adds nothing.
int16_t SampleCpuUsage() {
    CpuSampler& sampler = g_cpuSampler;
    int16_t value = g_cpuUsage;
    if (sampler.busy.fetch_add(1) != 0) {
        // Someone is measuring: only record the current value.
        sampler.busy.fetch_sub(1);
    } else {
        const uint64_t now = g_cpuSource->tickCount();
        if (now <= sampler.lastSampleTick + kCpuSampleIntervalMs) {
            sampler.busy.fetch_sub(1);
            return value;
        }
        uint64_t idle = 0, systemKernel = 0, systemUser = 0, processKernel = 0, processUser = 0;
        if (!g_cpuSource->systemTimes(&idle, &systemKernel, &systemUser) ||
            !g_cpuSource->processTimes(&processKernel, &processUser)) {
            sampler.busy.fetch_sub(1);
            return value;
        }
        if (sampler.lastSampleTick != 0) {
            // The system kernel time includes idle time: the share is of the whole machine.
            const uint64_t system = (systemUser - sampler.systemUser) + (systemKernel - sampler.systemKernel);
            if (system != 0) {
                const uint64_t process =
                    (processUser - sampler.processUser) + (processKernel - sampler.processKernel);
                const double percent =
                    std::trunc(static_cast<double>(process) * 100.0 / static_cast<double>(system));
                g_cpuUsage = static_cast<int16_t>(std::clamp(percent, 0.0, 32767.0));
            }
        }
        sampler.systemKernel = systemKernel;
        sampler.systemUser = systemUser;
        sampler.processKernel = processKernel;
        sampler.processUser = processUser;
        sampler.lastSampleTick = g_cpuSource->tickCount();
        value = g_cpuUsage;
        sampler.busy.fetch_sub(1);
    }
    g_cpuUsageShown = std::clamp<int16_t>(value, 0, 100);
    g_cpuHistory.push_back(g_cpuUsageShown);
    while (g_cpuHistory.size() > g_cpuHistoryLength) g_cpuHistory.pop_front();
    return value;
}

// Refills the CPU history with 100 zero samples.
void ResetCpuHistory() {
    g_cpuHistoryLength = 100;
    g_cpuHistory.insert(g_cpuHistory.end(), 99, 0);
    while (g_cpuHistory.size() > g_cpuHistoryLength) g_cpuHistory.pop_front();
}

// Takes the working set for the statistics page.
void SampleMemory() {
    const uint64_t bytes = g_workingSetSource();
    g_workingSetBytes =
        static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

// Starts the frame timer over as at load (tests).
void ResetFrameTimer() {
    g_frameTimer = FrameTimer{};
    g_frameWindows = FrameWindows{};
}

// Starts the CPU sampler over as at load, drawing on source (null: the platform's figures).
void ResetCpuSampler(const CpuSampleSource* source) {
    g_cpuSource = source != nullptr ? source : &kPlatformCpuSource;
    g_cpuSampler.systemKernel = g_cpuSampler.systemUser = 0;
    g_cpuSampler.processKernel = g_cpuSampler.processUser = 0;
    g_cpuSampler.lastSampleTick = 0;
    g_cpuSampler.busy.store(0);
    g_cpuUsage = -1;
    g_cpuUsageShown = 0;
    g_cpuHistory.assign(100, 0);
    g_cpuHistoryLength = 100;
}

// Makes SampleMemory read the working set from source (null: the platform's figure).
void ResetMemorySampler(uint64_t (*source)()) {
    g_workingSetSource = source != nullptr ? source : GetWorkingSetBytes;
    g_workingSetBytes = 0;
}
