// The run report of --report.
#pragma once

#include <cstdint>
#include <string>

// The run report (--report): the time from the program's start to the first present, the median and mean
// frame after warm-up (wall clock and the main thread's CPU time) and the whole process's mean CPU time by
// frame over the same frames (every thread, a software renderer's included), resident memory at the end of
// warm-up and at the end, the longest pass on the wall clock, and the first entity transform that is not a
// finite number. The two memory figures are read after the heap's free pages went back to the system, so they
// count what the program holds rather than what the allocator keeps for reuse. Marks the program's start;
// called first thing in the run.
void NoteProgramStart();
// Called once per pass, after the frame is presented.
void NoteFrameForReport(uint64_t frame);
// Takes the memory figure of the end; called once when the main loop has ended.
void EndRunReport();
// The report's text so far (lines starting with "report: ").
std::string RunReportText();
// Forgets what the report has seen.
void ResetRunReport();
