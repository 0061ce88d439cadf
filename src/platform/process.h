// Child processes with a deadline: a program started afresh (never a copy of this one), fed
// nothing, its standard output gathered up to a limit and the last lines of its error stream kept,
// killed when it runs past its deadline. The model reader runs this way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How a child run ended, and what it wrote.
struct ChildRun {
    bool started = false;  // false: the program could not be started (startError says why)
    std::string startError;
    bool timedOut = false;        // killed at its deadline
    bool outputTooLarge = false;  // killed for writing more than the limit
    bool exited = false;          // ended by itself through exit; exitCode holds the status
    int exitCode = -1;
    std::string signalName;              // ended by a signal (or an unhandled fault): its name
    std::string output;                  // all of its standard output (up to the limit)
    std::vector<std::string> errorTail;  // its last lines of standard error, control characters made '?'
};

constexpr size_t kChildErrorTailLines = 5;
constexpr size_t kChildErrorLineBytes = 240;  // a longer line keeps its end

// Runs `program` with `arguments` and waits for it at most `deadlineSeconds`. No process is left
// behind whatever happens: past the deadline or the output limit the child is killed and reaped.
ChildRun RunChildProcess(const std::string& utf8Program, const std::vector<std::string>& utf8Arguments,
                         double deadlineSeconds, size_t maxOutputBytes);

// CPU time (user and kernel) of every child this process has started and reaped, in milliseconds.
double ReapedChildrenCpuMs();

// The full path (UTF-8) of a program in the running executable's folder, given its name without
// the system's executable suffix.
std::string ProgramBesideExecutable(const std::string& name);

// Puts standard output into binary mode (a no-op where there is no text mode) and writes all of
// the bytes to it. False when the write failed.
bool WriteAllToStandardOutput(const std::string& bytes);
