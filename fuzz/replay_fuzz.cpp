// Replay files from any bytes: the reader with its limits, then, for a file it takes, each line
// written back as a record writes it and read again (a record reads back what it writes), and the
// loaded replay played: its messages posted frame by frame and its pad readings handed out.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/replay.h"
#include "fuzz_dir.h"
#include "platform/win32.h"

namespace {

std::string RecordLineOf(const ReplayMessage& entry) {
    if (entry.pad) return FormatPadLine(entry.frame, entry.reading);
    return FormatRecordLine(entry.frame, entry.message, entry.raw ? &entry.record : nullptr);
}

// A written line parses to an entry that is written as the same line.
void CheckRoundTrip(const ReplayMessage& entry) {
    std::string line = RecordLineOf(entry);
    if (line.rfind("# ", 0) == 0) {
        // Every line read can be written; only a quit, by name or by number, becomes a comment.
        if (entry.pad || entry.message.message != WM_QUIT) std::abort();
        line.erase(0, 2);
    }
    std::vector<ReplayMessage> again;
    std::string error;
    if (!ParseReplayText(line, "again", &again, &error) || again.size() != 1) std::abort();
    std::string second = RecordLineOf(again[0]);
    if (second.rfind("# ", 0) == 0) second.erase(0, 2);
    if (second != line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ReplayMessage> messages;
    std::string error;
    if (!ParseReplayText(text, "fuzz", &messages, &error)) {
        if (error.rfind("replay file fuzz, line ", 0) != 0 && error.rfind("replay file fuzz: ", 0) != 0)
            std::abort();
        return 0;
    }
    for (size_t i = 1; i < messages.size(); ++i) {
        if (messages[i].frame < messages[i - 1].frame) std::abort();
    }
    for (const ReplayMessage& entry : messages) CheckRoundTrip(entry);

    const std::string path = (FuzzDir() / "replay.txt").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    if (!LoadReplayFile(path, &error)) std::abort();  // the same bytes from a file
    uint64_t previous = UINT64_MAX;
    for (const ReplayMessage& entry : messages) {
        if (entry.frame == previous) continue;
        previous = entry.frame;
        PostReplayMessages(entry.frame);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            XInputState state;
            ReplayPadReading(entry.frame, slot, &state);
        }
        ClearMessageQueue();
    }
    ClearReplay();
    return 0;
}
