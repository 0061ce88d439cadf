// What the tests need from the operating system where Linux and Windows differ: a private folder,
// environment variables, the headless video driver, a child program run with a deadline and its
// streams in files, and whether any child is still running. Each system has its own file beside
// this one (test_platform_posix.cpp, test_platform_windows.cpp), chosen by CMake.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Creates a new, empty folder in the system's temporary folder, its name `prefix` and a part no
// other folder there has. Empty when none could be made.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

// Sets a variable of this process's environment; an empty value removes it. With keepExisting, a
// variable already set is left as it is.
void SetTestEnvironment(const std::string& name, const std::string& value, bool keepExisting = false);

// Has SDL start without a display: its offscreen driver where the system has one (a setting made
// outside is kept unless `replace`). Windows has no such driver: there the window stays hidden on
// whatever display the run was given.
void UseHeadlessVideoDriver(bool replace);

// What a child program's environment needs to run headless on Mesa's software renderer. Nothing
// on Windows: there is no offscreen driver, and under Wine the renderer is chosen by the
// environment Wine itself was started with.
std::vector<std::pair<std::string, std::string>> HeadlessChildEnvironment();

// A program to run as a child of the test.
struct ChildProgram {
    std::filesystem::path program;  // a bare name is looked up in PATH
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;                        // empty: the test's own
    std::vector<std::pair<std::string, std::string>> environment;  // set for the child; "" removes
    std::filesystem::path outputFile, errorFile;                   // its streams' files; empty: discarded
    bool closedOutput = false;  // standard output is a pipe whose reader has gone ("| head -n 1")
    double deadlineSeconds = 60;
};

struct ChildProgramEnd {
    bool started = false;
    bool timedOut = false;  // killed at its deadline
    int exitCode = -1;      // -1: did not start, was killed, or ended by a signal
};

// A text file's content as this system's text mode writes it: "\n" as "\r\n" on Windows.
std::string NativeLineEnds(const std::string& text);

// The system the tests run on: "linux" or "windows".
const char* TestSystemName();
// True when a Windows build runs under Wine, whose few differences from Windows some tests allow.
bool RunningUnderWine();

// Runs the program and waits for it; past the deadline it is killed, and nothing is left behind.
ChildProgramEnd RunChildProgram(const ChildProgram& child);

// True when no child of this process is running (or, where the system keeps them, waiting to be
// reaped).
bool NoChildProcessLeft();
