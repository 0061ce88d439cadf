// Runs the whole program as a child process from a private copy, headless, in a working folder of
// its own, and the replay lines of a key press.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/scratch_dir.h"
#include "platform/fbx.h"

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
        program = bin.path / "brenlow";
        std::filesystem::copy_file(executable, program);
        // The model reader the program starts for its model, beside it as it is shipped.
        const std::filesystem::path reader = executable.parent_path() / kFbxReaderProgram;
        if (std::filesystem::exists(reader)) std::filesystem::copy_file(reader, bin.path / kFbxReaderProgram);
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
        const std::filesystem::path outPath = work.path / "stdout.txt", errPath = work.path / "stderr.txt";
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(work.path.c_str()) != 0) _exit(127);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            for (const auto& [name, value] : environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            int pipeEnds[2];
            if (closedOutput && pipe(pipeEnds) == 0) {
                close(pipeEnds[0]);
                dup2(pipeEnds[1], 1);
            }
            signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test process does
            std::vector<std::string> all = {program.string()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& arg : all) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (child < 0) return result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the program did not end within 60 s";
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.out = work.Read("stdout.txt");
        result.err = work.Read("stderr.txt");
        return result;
    }

    std::string Log() const { return bin.Read("log.txt"); }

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
