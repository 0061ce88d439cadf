// The run report (--report): the time to the first present, the frame times after warm-up (and the
// process's CPU time over them), resident memory after warm-up and at the end, the longest pass, and
// the first entity transform that is not a finite number.
#include "app/run_report.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/system.h"
#include "world/entity.h"

namespace {

// Counts of frame times in steps of a microsecond up to 100 ms (the last step takes all longer
// ones), for a median that costs the same memory however long the run: a long session must not
// see the report itself grow. Made at the first frame, well before the warm-up's memory reading.
class FrameTimeCounts {
public:
    void Make() { counts_.assign(kSteps, 0); }
    void Add(double ms) {
        const double step = ms * 1000.0;
        const size_t at = step <= 0 ? 0 : step >= kSteps - 1 ? kSteps - 1 : static_cast<size_t>(step);
        ++counts_[at];
        ++total_;
        sumMs_ += ms;
    }
    uint64_t Count() const { return total_; }
    double MeanMs() const { return total_ ? sumMs_ / static_cast<double>(total_) : 0; }
    // The middle time, to the microsecond step (the lower middle for an even count).
    double MedianMs() const {
        uint64_t seen = 0;
        for (size_t at = 0; at < counts_.size(); ++at) {
            seen += counts_[at];
            if (2 * seen >= total_ && seen > 0) return (static_cast<double>(at) + 0.5) / 1000.0;
        }
        return 0;
    }

private:
    static constexpr size_t kSteps = 100000;
    std::vector<uint32_t> counts_;
    uint64_t total_ = 0;
    double sumMs_ = 0;
};

std::chrono::steady_clock::time_point g_programStart = std::chrono::steady_clock::now();

// User and system CPU time of the whole process so far (every thread of it, the renderer's
// included), in milliseconds; 0 when the system cannot tell.
double ProcessCpuMs() {
    uint64_t kernel = 0, user = 0;  // 100 ns units
    if (!GetProcessTimes(&kernel, &user)) return 0;
    return static_cast<double>(kernel + user) / 10000.0;
}

// What the run report has seen so far.
struct RunReport {
    bool started = false;
    std::chrono::steady_clock::time_point lastPass;  // when the latest noted pass ended
    double lastCpuMs = 0;                            // the thread's CPU time then
    double lastProcessCpuMs = 0;                     // the process's CPU time then
    double firstPresentMs = 0;                       // from the program's start to the end of the first pass
    FrameTimeCounts frameMs, frameCpuMs;             // passes after warm-up, wall clock and CPU time
    double processCpuSumMs = 0;                      // the process's CPU time over those passes
    uint64_t firstFrame = 0, lastFrame = 0;
    bool warmedUp = false;
    uint64_t warmUpBytes = 0;   // resident memory at the end of the warm-up frame, heap trimmed
    uint64_t endBytes = 0;      // resident memory when the run ended, heap trimmed
    uint64_t largestBytes = 0;  // the largest after warm-up, as read (heap untrimmed)
    double longestMs = 0;       // the longest pass after warm-up
    uint64_t longestFrame = 0;
    double longestAnyMs = 0;  // the longest pass of the whole run
    uint64_t longestAnyFrame = 0;
    bool badTransform = false;  // an entity transform held NaN or infinity
    uint64_t badFrame = 0;
    size_t badEntity = 0;
};
RunReport g_runReport;

// The index of the first entity whose transform holds a value that is not finite, or -1.
int64_t FirstEntityNotFinite() {
    for (size_t i = 0; i < g_entities.size(); ++i) {
        const Matrix m = GetTransformMatrix(*g_entities[i]);
        for (const auto& row : m.m) {
            for (const float value : row) {
                if (!std::isfinite(value)) return static_cast<int64_t>(i);
            }
        }
    }
    return -1;
}

std::string Kib(uint64_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f ms", ms);
    return text;
}

}  // namespace

void NoteProgramStart() {
    g_programStart = std::chrono::steady_clock::now();
}

// A pass's time is the wall-clock time from the end of the pass before it to its own end (the
// first noted pass has none). The report's own work is left out of it: the next pass is timed
// from the end of this call. The clocks are read in mirror order at its start and its end, so the
// process's CPU time (a system call) is read outside the pass's wall-clock and CPU intervals, which
// then hold what a loop that reads both clocks once a frame holds.
void NoteFrameForReport(uint64_t frame) {
    RunReport& report = g_runReport;
    const auto now = std::chrono::steady_clock::now();
    const double cpuMs = ThreadCpuMs();
    const double processCpuMs = ProcessCpuMs();
    if (report.started) {
        const double ms = std::chrono::duration<double, std::milli>(now - report.lastPass).count();
        if (report.warmedUp) {
            report.frameMs.Add(ms);
            report.frameCpuMs.Add(cpuMs - report.lastCpuMs);
            report.processCpuSumMs += processCpuMs - report.lastProcessCpuMs;
        }
        if (ms > report.longestAnyMs) {
            report.longestAnyMs = ms;
            report.longestAnyFrame = frame;
        }
        if (report.warmedUp && ms > report.longestMs) {
            report.longestMs = ms;
            report.longestFrame = frame;
        }
    } else {
        report.started = true;
        report.firstFrame = frame;
        report.firstPresentMs = std::chrono::duration<double, std::milli>(now - g_programStart).count();
        report.frameMs.Make();
        report.frameCpuMs.Make();
    }
    report.lastFrame = frame;
    const uint64_t resident = GetWorkingSetBytes();
    if (report.warmedUp) report.largestBytes = std::max(report.largestBytes, resident);
    if (!report.warmedUp && frame >= g_automation.reportFrom) {
        report.warmedUp = true;
        report.largestBytes = resident;
        ReturnFreeHeapPages();
        report.warmUpBytes = GetWorkingSetBytes();
    }
    if (!report.badTransform) {
        const int64_t bad = FirstEntityNotFinite();
        if (bad >= 0) {
            report.badTransform = true;
            report.badFrame = frame;
            report.badEntity = static_cast<size_t>(bad);
        }
    }
    report.lastProcessCpuMs = ProcessCpuMs();
    report.lastPass = std::chrono::steady_clock::now();
    report.lastCpuMs = ThreadCpuMs();
}

void EndRunReport() {
    ReturnFreeHeapPages();
    g_runReport.endBytes = GetWorkingSetBytes();
}

std::string RunReportText() {
    const RunReport& report = g_runReport;
    if (!report.started) return "report: no frame was run\n";
    const std::string warmUp = "frame " + std::to_string(g_automation.reportFrom);
    std::string text = "report: frames " + std::to_string(report.firstFrame) + " to " +
                       std::to_string(report.lastFrame) + "\n";
    text += "report: first present after " + Ms(report.firstPresentMs) + "\n";
    if (report.frameMs.Count() > 0) {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "report: frames median %.4f ms, mean %.4f ms, cpu median %.4f ms over %" PRIu64
                      " frames after %" PRIu64 "\n",
                      report.frameMs.MedianMs(), report.frameMs.MeanMs(), report.frameCpuMs.MedianMs(),
                      report.frameMs.Count(), g_automation.reportFrom);
        text += line;
        // The process's CPU time (all its threads) by frame, over the same passes as the mean.
        std::snprintf(line, sizeof(line), "report: process cpu mean %.4f ms over %" PRIu64 " frames\n",
                      report.processCpuSumMs / static_cast<double>(report.frameMs.Count()),
                      report.frameMs.Count());
        text += line;
    }
    text += "report: resident memory after warm-up (" + warmUp +
            "): " + (report.warmedUp ? Kib(report.warmUpBytes) : std::string("not reached")) + "\n";
    text += "report: resident memory at the end (frame " + std::to_string(report.lastFrame) +
            "): " + Kib(report.endBytes) + "\n";
    if (report.warmedUp) {
        text += "report: largest resident memory after warm-up: " + Kib(report.largestBytes) + "\n";
        text += "report: longest frame after warm-up: " + Ms(report.longestMs) + " (frame " +
                std::to_string(report.longestFrame) + ")\n";
    }
    text += "report: longest frame of the run: " + Ms(report.longestAnyMs) + " (frame " +
            std::to_string(report.longestAnyFrame) + ")\n";
    text += report.badTransform ? "report: entity transforms: entity " + std::to_string(report.badEntity) +
                                      " not finite at frame " + std::to_string(report.badFrame) + "\n"
                                : std::string("report: entity transforms: all finite\n");
    return text;
}

void ResetRunReport() {
    g_runReport = RunReport{};
}
