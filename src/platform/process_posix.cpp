// Child processes on POSIX systems: posix_spawn with the child's standard output and error on
// pipes, both drained by poll until the child closes them, then a wait; a deadline bounds it all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/line_tail.h"
#include "platform/process.h"
#include "platform/system.h"

// POSIX leaves the declaration to the program; the child is handed this environment unchanged.
extern char** environ;

namespace {

// Takes the descriptor by reference and leaves -1 in it, so a second call does nothing and the
// drain loop can read -1 as a finished stream.
void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Waits for a killed child, retrying on interruptions.
void Reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Runs in three steps: spawn, drain both pipes in one poll loop, then collect the exit status.
// Both streams must be drained together, since a child blocked on a full error pipe would never
// finish its output.
ChildRun RunChildProcess(const std::string& utf8Program, const std::vector<std::string>& utf8Arguments,
                         double deadlineSeconds, size_t maxOutputBytes) {
    ChildRun run;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of children spawned by other threads; a stray copy of a
    // write end would hold back end of file here.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        // The error text is taken before the closes below, which may change errno.
        run.startError = std::string("no pipe: ") + std::strerror(errno);
        for (int& fd : outPipe) CloseIfOpen(fd);
        return run;
    }

    // The child: standard input from /dev/null, its two output streams on the pipes, every other
    // descriptor closed, default signal handling and no blocked signals.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // File actions run in the order they were added, so this must follow the dup2 calls, which
    // still need the original pipe ends.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    // The actions of SIGKILL and SIGSTOP cannot be changed, so they are kept out of the set to
    // reset.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(utf8Program.c_str()));
    for (const std::string& argument : utf8Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // No PATH search takes place, and a failure comes back as the return value rather than in
    // errno.
    const int spawned = posix_spawn(&child, utf8Program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the write ends, or its reads would never see end of file.
    CloseIfOpen(outPipe[1]);
    CloseIfOpen(errPipe[1]);
    if (spawned != 0) {
        run.startError = "\"" + utf8Program + "\": " + std::strerror(spawned);
        CloseIfOpen(outPipe[0]);
        CloseIfOpen(errPipe[0]);
        return run;
    }
    run.started = true;
#ifdef F_SETPIPE_SZ
    // A larger pipe lets a child write its answer in fewer turns (Linux; a failure changes nothing).
    fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
#endif

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, deadlineSeconds)));
    LineTail tail;
    char buffer[65536];
    bool killed = false;
    while (outPipe[0] >= 0 || errPipe[0] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Less than a whole millisecond left counts as expired, so a deadline of zero or below
        // kills the child without reading anything.
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd streams[2];
        nfds_t count = 0;
        for (const int fd : {outPipe[0], errPipe[0]}) {
            if (fd >= 0) streams[count++] = {fd, POLLIN, 0};
        }
        // Waits at most a second per turn, which also keeps a long deadline within poll's int
        // argument.
        const int ready = poll(streams, count, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (streams[i].revents == 0) continue;
            // A reference to the pipe's own entry, so that closing it below also ends the loop's
            // interest in that stream.
            int& fd = streams[i].fd == outPipe[0] ? outPipe[0] : errPipe[0];
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                CloseIfOpen(fd);
                continue;
            }
            // A chunk that would pass the limit is dropped whole: with a limit of 100 and 90 bytes
            // held, a read of 20 leaves 90 and sets the flag, while a read of 10 is kept.
            if (&fd == &errPipe[0]) {
                tail.Add(buffer, static_cast<size_t>(got));
            } else if (run.output.size() + static_cast<size_t>(got) > maxOutputBytes) {
                run.outputTooLarge = true;
            } else {
                run.output.append(buffer, static_cast<size_t>(got));
            }
        }
        if (run.outputTooLarge) break;
    }
    CloseIfOpen(outPipe[0]);
    CloseIfOpen(errPipe[0]);
    // Its streams are closed: the child is ending. It still gets no more than its deadline.
    int status = 0;
    pid_t reaped = 0;
    while (!run.timedOut && !run.outputTooLarge) {
        // WNOHANG gives 0 while the child still runs, so the deadline can be checked between polls
        // a millisecond apart.
        reaped = waitpid(child, &status, WNOHANG);
        if (reaped != 0 && !(reaped < 0 && errno == EINTR)) break;
        if (Clock::now() >= deadline) {
            run.timedOut = true;
            break;
        }
        usleep(1000);
    }
    // Still 0 when the drain loop stopped at the deadline or the output limit, as the wait loop is
    // then skipped, or when the deadline passed during that loop.
    if (reaped == 0) {
        kill(child, SIGKILL);
        killed = true;
        Reap(child);
    }
    run.errorTail = tail.Lines();
    // A killed child keeps exited false and exitCode -1; the flag set earlier tells the reason.
    if (killed) return run;
    if (reaped < 0) {
        run.signalName = std::string("an end that could not be read (") + std::strerror(errno) + ")";
    } else if (WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        run.signalName = name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

// Seconds and microseconds are joined into milliseconds: 2 s and 500000 us give 2500. A failed
// query gives 0.
double ReapedChildrenCpuMs() {
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
    auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string ProgramBesideExecutable(const std::string& name) {
    return WideToUtf8(GetExecutableDirectory()) + "/" + name;
}

// A write may take only part of the bytes, so each turn goes on from what was accepted; an empty
// string succeeds without a write.
bool WriteAllToStandardOutput(const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}
