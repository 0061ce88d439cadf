// Child processes on Windows: CreateProcessW with the child's standard output and error on
// anonymous pipes, each drained by a thread of its own until the child closes it, while this thread
// waits for the child's end; a deadline bounds it all (TerminateProcess).
// clang-format off
#include "platform/windows_api.h"  // before every header that brings in windows.h
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/line_tail.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

// Owns one handle.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE Get() const { return handle_; }
    HANDLE* Out() { return &handle_; }
    void Close() {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// CPU time of every child started and waited for, in 100 ns units.
std::atomic<uint64_t> s_childrenCpu{0};

uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// One argument quoted so that the child's command-line parser gives it back unchanged:
// backslashes are literal except before a quote, where they are doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The system's text for the error the last call left.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    return SystemErrorText(static_cast<int>(code));
}

// The name of an exception code a process ended with, as a signal's name is on POSIX systems.
std::string ExceptionName(DWORD code) {
    switch (code) {
        case 0xC0000005:
            return "Access violation";
        case 0xC00000FD:
            return "Stack overflow";
        case 0xC0000409:
            return "Stack buffer overrun";
        case 0xC0000094:
            return "Integer division by zero";
        case 0xC000001D:
            return "Illegal instruction";
        case 0xC0000017:
            return "Out of memory";
        case 0xC0000374:
            return "Heap corruption";
        case 0x40010004:
            return "Killed";
        default:
            break;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// An anonymous pipe whose write end the child inherits and whose read end stays here.
bool MakeChildPipe(Handle& readEnd, Handle& writeEnd) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inheritable, 1 << 20)) return false;
    return SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

ChildRun RunChildProcess(const std::string& utf8Program, const std::vector<std::string>& utf8Arguments,
                         double deadlineSeconds, size_t maxOutputBytes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, deadlineSeconds)));
    ChildRun run;
    Handle outRead, outWrite, errRead, errWrite;
    if (!MakeChildPipe(outRead, outWrite) || !MakeChildPipe(errRead, errWrite)) {
        run.startError = "no pipe: " + LastErrorText();
        return run;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
    if (input.Get() == nullptr) {
        run.startError = "no input: " + LastErrorText();
        return run;
    }

    // The child inherits exactly its three standard handles, nothing else this process holds.
    HANDLE inherited[3] = {input.Get(), outWrite.Get(), errWrite.Get()};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        run.startError = "no attribute list: " + LastErrorText();
        return run;
    }
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited),
                                   nullptr, nullptr)) {
        run.startError = "no handle list: " + LastErrorText();
        DeleteProcThreadAttributeList(list);
        return run;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.Get();
    startup.StartupInfo.hStdOutput = outWrite.Get();
    startup.StartupInfo.hStdError = errWrite.Get();
    startup.lpAttributeList = list;

    const std::wstring program = Utf8ToWide(utf8Program);
    std::wstring commandLine;
    AppendQuoted(commandLine, program);
    for (const std::string& argument : utf8Arguments) {
        commandLine += L' ';
        AppendQuoted(commandLine, Utf8ToWide(argument));
    }
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    const std::string createError = created ? std::string() : LastErrorText();
    DeleteProcThreadAttributeList(list);
    outWrite.Close();
    errWrite.Close();
    input.Close();
    if (!created) {
        run.startError = "\"" + utf8Program + "\": " + createError;
        return run;
    }
    run.started = true;
    Handle child(process.hProcess);
    CloseHandle(process.hThread);

    // Each stream has a reader of its own; both end when the child's ends of the pipes close (the
    // child ended or was ended). Output past the limit ends the child at once.
    std::atomic<bool> tooLarge{false};
    std::thread outReader([&] {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(outRead.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
            if (tooLarge.load()) continue;
            if (run.output.size() + got > maxOutputBytes) {
                tooLarge = true;
                TerminateProcess(child.Get(), 1);
                continue;
            }
            run.output.append(buffer, got);
        }
    });
    LineTail tail;
    std::thread errReader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(errRead.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
            tail.Add(buffer, got);
    });

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const DWORD wait =
        WaitForSingleObject(child.Get(), static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1)));
    bool killed = false;
    if (wait != WAIT_OBJECT_0) {
        TerminateProcess(child.Get(), 1);
        WaitForSingleObject(child.Get(), INFINITE);
        run.timedOut = true;
        killed = true;
    }
    outReader.join();
    errReader.join();
    if (tooLarge.load()) {
        run.outputTooLarge = true;
        killed = true;
    }
    FILETIME creation{}, exited{}, kernelTime{}, userTime{};
    if (::GetProcessTimes(child.Get(), &creation, &exited, &kernelTime, &userTime))
        s_childrenCpu += FileTimeValue(kernelTime) + FileTimeValue(userTime);
    run.errorTail = tail.Lines();
    if (killed) return run;
    DWORD status = 0;
    if (!GetExitCodeProcess(child.Get(), &status)) {
        run.signalName = "an end that could not be read (" + LastErrorText() + ")";
    } else if ((status & 0xC0000000u) == 0xC0000000u || status == 0x40010004u) {
        run.signalName = ExceptionName(status);
    } else {
        run.exited = true;
        run.exitCode = static_cast<int>(status);
    }
    return run;
}

double ReapedChildrenCpuMs() {
    return static_cast<double>(s_childrenCpu.load()) / 10000.0;
}

std::string ProgramBesideExecutable(const std::string& name) {
    return WideToUtf8(GetExecutableDirectory()) + "\\" + name + ".exe";
}

// Standard output in text mode would turn every 0x0A of the answer into 0x0D 0x0A.
bool WriteAllToStandardOutput(const std::string& bytes) {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    size_t written = 0;
    while (written < bytes.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - written, 1u << 30));
        const int count = _write(_fileno(stdout), bytes.data() + written, chunk);
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}
