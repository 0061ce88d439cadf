// The test platform on Linux: fork and exec, waitpid, setenv.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_platform.h"

void SetTestEnvironment(const std::string& name, const std::string& value, bool keepExisting) {
    if (keepExisting && std::getenv(name.c_str()) != nullptr) return;
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

void UseHeadlessVideoDriver(bool replace) {
    // The flag is inverted: replace = false becomes keepExisting = true, so a driver already
    // chosen outside survives.
    SetTestEnvironment("SDL_VIDEODRIVER", "offscreen", !replace);
}

std::vector<std::pair<std::string, std::string>> HeadlessChildEnvironment() {
    return {{"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
}

ChildProgramEnd RunChildProgram(const ChildProgram& child) {
    ChildProgramEnd end;
    std::vector<std::string> all = {child.program.string()};
    all.insert(all.end(), child.arguments.begin(), child.arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of `all`, so it must not grow or change from here
    // until the exec.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = child.outputFile.empty() ? "/dev/null" : child.outputFile.string();
    const std::string errPath = child.errorFile.empty() ? "/dev/null" : child.errorFile.string();

    const pid_t pid = fork();
    if (pid == 0) {
        // _exit, unlike exit, skips the exit handlers and stdio buffers copied from the test
        // process. A failure here or at the exec still counts as started, with exit code 127.
        if (!child.workingDirectory.empty() && chdir(child.workingDirectory.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : child.environment) SetTestEnvironment(name, value);
        // Opened after the chdir, so a relative path lands in the child's working directory.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        int pipeEnds[2];
        // Made after the fork, the pipe has no reader outside this child; closing its read end
        // makes even the first write fail.
        if (child.closedOutput && pipe(pipeEnds) == 0) {
            close(pipeEnds[0]);
            dup2(pipeEnds[1], 1);
        }
        // An ignored signal stays ignored across exec, so the default is restored explicitly.
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test process does
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return end;
    end.started = true;
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(child.deadlineSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child; otherwise it would stay a zombie and NoChildProcessLeft
            // would report it.
            waitpid(pid, &status, 0);
            end.timedOut = true;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    return end;
}

bool NoChildProcessLeft() {
    // Zero means a child still runs, and a pid means one had ended and was reaped by this very
    // call; both give false.
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

std::string NativeLineEnds(const std::string& text) {
    return text;
}

const char* TestSystemName() {
    return "linux";
}

bool RunningUnderWine() {
    return false;
}
