// Recording of a run: every message the main loop removes and every change of a pad slot's
// reading is written as one line of the record file, flushed at once so a run that dies still
// leaves its input behind. A file that cannot be written is reported once and the run goes on.
#include "app/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "input/gamepad.h"
#include "platform/raw_input.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace {

// The open record file and what it has been given so far.
struct RecordState {
    std::FILE* file = nullptr;       // null: not recording
    std::string path;                // the record file's name, for its error texts
    PadReading pads[kGamepadSlots];  // the last reading of each slot that the record holds
};
RecordState g_record;

// Says a failed write on standard error as well as in the log: an automated run's output is read
// there, and log.txt may be where nobody looks.
void ReportWriteFailure(const std::string& text) {
    std::fprintf(stderr, "brenlow: %s\n", text.c_str());
    LogMessage(Utf8ToWide(text) + L"\n", kConsoleError, true);
}

// Whether everything written to the record so far reached the file. The stream's error flag
// counts too: a flush of all streams elsewhere may have met the failure first.
bool RecordWritten() {
    return std::fflush(g_record.file) == 0 && std::ferror(g_record.file) == 0;
}

// Reports a record file that could not be written, once, and stops recording; the run goes on.
void FailRecordFile() {
    const int error = errno;
    std::fclose(g_record.file);
    g_record.file = nullptr;
    ReportWriteFailure("record file " + g_record.path + ": cannot be written" +
                       (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : ""));
}

}  // namespace

// Opens the record file and writes its heading.
bool OpenRecordFile(const std::string& path, std::string* error) {
    CloseRecordFile();
    g_record.file = OpenFile(path, "wb");
    if (g_record.file == nullptr) {
        *error = "record file " + path + ": cannot be written";
        return false;
    }
    g_record.path = path;
    for (uint32_t i = 0; i < kGamepadSlots; ++i) g_record.pads[i] = PadReading{i, false, {}};
    std::fputs("# Brenlow input record: <frame> <message> [fields]; replay it with --replay\n",
               g_record.file);
    return true;
}

// Appends one removed message, reading a WM_INPUT's raw record by its handle.
void RecordMessage(uint64_t frame, const Message& message) {
    if (g_record.file == nullptr) return;
    RawInput record;
    const RawInput* recordRead = nullptr;
    if (message.message == WM_INPUT) {
        uint32_t size = sizeof(record);
        if (GetRawInputData(message.lParam, RID_INPUT, &record, &size, sizeof(RawInputHeader)) !=
            static_cast<uint32_t>(-1)) {
            recordRead = &record;
        }
    }
    const std::string line = FormatRecordLine(frame, message, recordRead) + "\n";
    // Flushed per message so a run that dies still leaves its input behind.
    errno = 0;
    if (std::fputs(line.c_str(), g_record.file) == EOF || !RecordWritten()) FailRecordFile();
}

// Appends a pad reading that differs from the slot's last one in the record.
void RecordPadReading(uint64_t frame, const PadReading& reading) {
    if (g_record.file == nullptr || reading.slot >= kGamepadSlots) return;
    PadReading& last = g_record.pads[reading.slot];
    const XInputGamepad& a = last.gamepad;
    const XInputGamepad& b = reading.gamepad;
    const bool same =
        last.connected == reading.connected &&
        (!reading.connected || (a.buttons == b.buttons && a.leftTrigger == b.leftTrigger &&
                                a.rightTrigger == b.rightTrigger && a.thumbLX == b.thumbLX &&
                                a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY));
    if (same) return;
    last = reading;
    if (!last.connected) last.gamepad = XInputGamepad{};  // what a failed read leaves is no reading
    const std::string line = FormatPadLine(frame, last) + "\n";
    errno = 0;
    if (std::fputs(line.c_str(), g_record.file) == EOF || !RecordWritten()) FailRecordFile();
}

// Closes the record file; what could not be written by then is reported.
void CloseRecordFile() {
    if (g_record.file == nullptr) return;
    errno = 0;
    if (!RecordWritten()) {
        FailRecordFile();
        return;
    }
    std::fclose(g_record.file);
    g_record.file = nullptr;
}
