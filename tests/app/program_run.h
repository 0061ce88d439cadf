// Runs the whole program as a child process from a private copy, headless, in a working folder of
// its own, and the replay lines of a key press.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/scratch_dir.h"
#include "platform/fbx.h"
#include "support/test_platform.h"

struct RunResult {
    int exitCode = -1;  // -1: killed after the time limit or did not start
    std::string out, err;
};

// A copy of the program with its data folders beside it, and a working folder with config.ini.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path executable = BRENLOW_EXECUTABLE;
        ASSERT_TRUE(std::filesystem::exists(executable)) << executable;
        program = bin.path / executable.filename();
        std::filesystem::copy_file(executable, program);
        // The model reader the program starts for its model, beside it as it is shipped (with the
        // same executable suffix, if the system has one).
        const std::string readerName = kFbxReaderProgram + executable.extension().string();
        const std::filesystem::path reader = executable.parent_path() / readerName;
        if (std::filesystem::exists(reader)) std::filesystem::copy_file(reader, bin.path / readerName);
        for (const char* folder : {"Shaders", "Models"}) {
            if (std::filesystem::exists(executable.parent_path() / folder)) {
                std::filesystem::copy(executable.parent_path() / folder, bin.path / folder,
                                      std::filesystem::copy_options::recursive);
            }
        }
    }

    void WriteConfig(bool debug, int width = 320, int height = 240) const {
        work.Write("config.ini", "[display]\nWindowWidth=" + std::to_string(width) +
                                     "\nWindowHeight=" + std::to_string(height) +
                                     "\n[game]\nDebug=" + (debug ? "1" : "0") + "\n");
    }

    // Runs the copy in the working folder, headless; kills it after 60 s so a hang fails the test.
    // closedOutput: standard output is a pipe whose reader has gone, as in "brenlow | head -n 1".
    // environment: variables set for the run (an empty value removes the variable).
    RunResult Run(const std::vector<std::string>& args, bool closedOutput = false,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
        RunResult result;
        ChildProgram child;
        child.program = program;
        child.arguments = args;
        child.workingDirectory = work.path;
        child.environment = HeadlessChildEnvironment();
        child.environment.insert(child.environment.end(), environment.begin(), environment.end());
        child.outputFile = work.path / "stdout.txt";
        child.errorFile = work.path / "stderr.txt";
        child.closedOutput = closedOutput;
        child.deadlineSeconds = 60;
        const ChildProgramEnd end = RunChildProgram(child);
        if (end.timedOut) {
            ADD_FAILURE() << "the program did not end within 60 s";
            return result;
        }
        if (!end.started) return result;
        result.exitCode = end.exitCode;
        result.out = work.ReadText("stdout.txt");
        result.err = work.ReadText("stderr.txt");
        return result;
    }

    std::string Log() const { return bin.ReadText("log.txt"); }

    ScratchDir bin, work;
    std::filesystem::path program;
};

// A key pressed and released on two frames; character is what the platform queues behind the
// key-down for a key that types one (0: none).
inline std::string KeyPress(int downFrame, int upFrame, int virtualKey, int character = 0) {
    const std::string down = std::to_string(downFrame), up = std::to_string(upFrame);
    const std::string key = std::to_string(virtualKey);
    std::string lines =
        down + " WM_INPUT keyboard " + key + " WM_KEYDOWN\n" + down + " WM_KEYDOWN " + key + "\n";
    if (character != 0) lines += down + " WM_CHAR " + std::to_string(character) + "\n";
    return lines + up + " WM_INPUT keyboard " + key + " WM_KEYUP\n" + up + " WM_KEYUP " + key + "\n";
}

// A run's figure of the whole process's CPU time by frame, held against the same frames' median main-thread
// CPU time and mean wall-clock time: no less than the main thread's (a median of times that are never
// negative is at most twice their mean) and no more than every core could give in those frames. Windows
// counts process times in whole scheduler ticks (15.6 ms, 10 ms under Wine), so there the lower bound
// cannot be read and the upper one allows a tick a frame.
#ifdef _WIN32
constexpr bool kProcessTimesInTicks = true;
#else
constexpr bool kProcessTimesInTicks = false;
#endif

inline void ExpectProcessCpuWithinBounds(double processMs, double threadMedianMs, double wallMeanMs) {
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    const double tickMs = kProcessTimesInTicks ? 16 : 0.01;
    if (!kProcessTimesInTicks) {
        EXPECT_GE(processMs, threadMedianMs / 2 - tickMs) << "main thread's median " << threadMedianMs << " ms";
    }
    EXPECT_LE(processMs, wallMeanMs * cores * 1.25 + tickMs)
        << "mean frame " << wallMeanMs << " ms on " << cores << " cores";
}
