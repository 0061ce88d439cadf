// Frame timer, FPS figures, CPU usage sampler and memory figures.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

struct FrameTimer {
    double previous[512] = {};  // per point: clock of the mark before the last (ms)
    double current[512] = {};   // per point: clock of the last mark (ms)
    double delta[512] = {};     // per point: seconds between its last two marks
    double ticksPerSecond = 1000.0;
    int32_t framesThisSecond = 0;
    float fps = 0.0f;
    float maxFps = -1.0f;
    std::deque<double> frameTimes = std::deque<double>(100, 0.0);  // ms, oldest first
};

extern FrameTimer g_frameTimer;

extern int16_t g_cpuUsage;
extern int16_t g_cpuUsageShown;
extern std::deque<int16_t> g_cpuHistory;
extern uint8_t g_cpuHistoryLength;
extern uint32_t g_workingSetBytes;

// Records the time of frame point p; point 0 also feeds dt, the FPS figures and the history.
void MarkFrameTime(uint16_t point);
// From now on every frame (point 0) lasts exactly seconds, whatever the clock says; 0 or less
// measures the clock again. The FPS figures still follow the clock.
void SetFixedFrameTime(double seconds);
// The CPU sampler and the memory figures of the statistics page.
int16_t SampleCpuUsage();
void ResetCpuHistory();
void SampleMemory();

// Where the CPU sampler reads its clock and times; tests put their own figures here.
struct CpuSampleSource {
    uint64_t (*tickCount)();
    bool (*systemTimes)(uint64_t* idle, uint64_t* kernel, uint64_t* user);
    bool (*processTimes)(uint64_t* kernel, uint64_t* user);
};

// Start the timer or the sampler over as at load (tests). A null source means the platform's.
void ResetFrameTimer();
void ResetCpuSampler(const CpuSampleSource* source);
// Where SampleMemory reads the working set in bytes; null means the platform's (tests).
void ResetMemorySampler(uint64_t (*source)());
