// Command-line options, the replay file's syntax and its refusals, and record lines that read
// back as the messages they were written from.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/captures.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/run_report.h"
#include "world/entity.h"

namespace {

// The tests feed text and argument lists to the option parser, the replay parser and the run
// report, then compare the results field by field. Options go through Parse, which builds the argv
// that ParseAutomationOptions reads. Record and replay are checked as inverses: FormatRecordLine
// turns a message into a line and ParseReplayText has to give the same message back. The report
// test works on the shared g_entities and g_automation, so it puts both back at the end of each
// case.
OptionsResult Parse(std::vector<std::string> args, AutomationOptions* options, std::string* error) {
    std::string name = "brenlow";
    // The argv entries point into name and into the by-value args, both of which live until the
    // return. The loop takes each argument by reference, because a pointer into a loop copy would
    // dangle after that turn.
    std::vector<char*> argv = {name.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    // The count is the size of argv, program name included, and no null pointer follows the last
    // entry as it does in main, so the parser has to go by the count.
    return ParseAutomationOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Values are given both as a separate argument and after an equals sign, so both spellings are
// covered in one call.
TEST(AutomationOptions, AcceptsEveryOption) {
    AutomationOptions options;
    std::string error;
    // Asserted rather than expected, because every check below reads what this call stored. The
    // loop count is allowed here because --replay is present, and the frame limit because --trace
    // is.
    ASSERT_EQ(Parse({"--frames", "12", "--fixed-dt=0.016", "--record", "out.txt", "--replay", "in.txt",
                     "--screenshot-at", "3,10,20", "--screenshot-dir", "shots", "--replay-loop", "40",
                     "--report=2000", "--trace", "t.json", "--trace-frames", "761"},
                    &options, &error),
              OptionsResult::kRun)
        << error;
    EXPECT_EQ(options.frames, 12);
    EXPECT_DOUBLE_EQ(options.fixedDt, 0.016);
    EXPECT_EQ(options.recordPath, "out.txt");
    EXPECT_EQ(options.replayPath, "in.txt");
    // The comma-separated list becomes one number per entry, in the order given.
    EXPECT_EQ(options.screenshotAt, (std::vector<uint64_t>{3, 10, 20}));
    EXPECT_EQ(options.screenshotDir, "shots");
    EXPECT_EQ(options.replayLoop, 40u);
    EXPECT_EQ(options.reportFrom, 2000u);
    EXPECT_EQ(options.tracePath, "t.json");
    EXPECT_EQ(options.traceFrames, 761u);
    // This flag tells a run with options from a plain one; the empty argument list further down
    // has to leave it false.
    EXPECT_TRUE(options.any);

    // The options object still holds the values of the first call, so this also shows that the
    // parser resets it: frames goes from 12 back to -1 and traceFrames from 761 back to 600.
    ASSERT_EQ(Parse({}, &options, &error), OptionsResult::kRun);
    EXPECT_FALSE(options.any);
    EXPECT_EQ(options.frames, -1);
    EXPECT_EQ(options.replayLoop, 0u);
    EXPECT_EQ(options.reportFrom, 0u);
    EXPECT_EQ(options.tracePath, "");
    EXPECT_EQ(options.traceFrames, 600u);
    // Help wins even when a valid option comes before it.
    EXPECT_EQ(Parse({"--frames", "2", "--help"}, &options, &error), OptionsResult::kHelp);
}

TEST(AutomationOptions, RefusesUnknownOrMalformedOptions) {
    // The offending option comes first in each row, since the loop looks for its name in the
    // error. The big numbers catch parsers that wrap: 18446744073709551617 is 2^64 + 1 and would
    // turn into 1, while 9223372036854775808 is one more than a signed 64-bit value holds. 1e-400
    // is too small for a double and would round to 0.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"frames"},
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "1x"},
        {"--frames", "0x10"},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "x"},
        {"--fixed-dt", "inf"},
        {"--fixed-dt", "-1"},
        {"--record", ""},
        {"--screenshot-at", "1,,2"},
        {"--screenshot-at", "1,"},
        {"--screenshot-at", "a"},
        {"--help=yes"},
        {"--replay-loop", "0", "--replay", "in.txt"},
        {"--replay-loop", "x", "--replay", "in.txt"},
        {"--replay-loop", "-5", "--replay", "in.txt"},
        {"--replay-loop", "5"},  // a loop needs a replay
        {"--report", "0"},
        {"--report", "1.5"},
        {"--report"},
        // Out of range, including numbers that would wrap round into range.
        {"--frames", "23058430092136939510"},
        {"--frames", "9223372036854775808"},
        {"--frames", "0X10"},
        {"--screenshot-at", "1,18446744073709551617"},
        {"--fixed-dt", "nan"},
        {"--fixed-dt", "1e16"},
        {"--fixed-dt", "3600.001"},
        {"--fixed-dt", "1e-400"},
        {"--trace", ""},
        {"--trace"},
        {"--trace-frames", "0", "--trace", "t.json"},
        {"--trace-frames", "1000001", "--trace", "t.json"},
        {"--trace-frames", "ten", "--trace", "t.json"},
        {"--trace-frames", "5"},  // a frame limit needs a trace
    };
    for (const auto& args : bad) {
        // Fresh for each row, so nothing accepted from one row can affect the next.
        AutomationOptions options;
        std::string error;
        EXPECT_EQ(Parse(args, &options, &error), OptionsResult::kError) << args[0] << " " << args.back();
        // Cuts the value off the equals form, so --help=yes is looked up as --help. Without an
        // equals sign find gives npos and the whole argument is kept.
        const std::string option = args[0].substr(0, args[0].find('='));
        EXPECT_NE(error.find(option), std::string::npos) << error;
    }

    AutomationOptions options;
    std::string error;
    // The largest accepted values, as a counterpart to the refusals above: 3600 passes where
    // 3600.001 fails, and 1000000 trace frames pass where 1000001 fail.
    ASSERT_EQ(Parse({"--frames", "9223372036854775807", "--fixed-dt", "3600", "--screenshot-at",
                     "9223372036854775807", "--trace-frames", "1000000", "--trace", "t.json"},
                    &options, &error),
              OptionsResult::kRun)
        << error;
    EXPECT_EQ(options.frames, INT64_MAX);
    EXPECT_EQ(options.fixedDt, 3600.0);
    EXPECT_EQ(options.traceFrames, 1000000u);
}

TEST(ReplayFile, ParsesEveryLineKindInFrameOrder) {
    // Eleven lines, of which the comment and the blank one yield nothing, leaving nine messages.
    // Frame 13 stands before frame 12 on purpose, and the lines mix carriage returns, leading
    // spaces, both cases of the hex prefix and a decimal key code.
    const std::string text =
        "# a comment\n"
        "\n"
        "13 WM_INPUT mouse flags=0x0401 data=-120 x=5 y=-3\r\n"
        "12 WM_INPUT keyboard 0x1B WM_KEYDOWN\n"
        "12 WM_KEYDOWN 0X1B lparam=0X00010001\n"
        "   14 WM_CHAR 0x61\n"
        "14 WM_INPUT hid\n"
        "15 WM_SYSKEYUP 115\n"
        "16 WM_DESTROY\n"
        "16 WM_QUIT 0\n"
        "17 0X0200 wparam=0x1 lparam=-0x20\n";
    std::vector<ReplayMessage> messages;
    std::string error;
    ASSERT_TRUE(ParseReplayText(text, "in.txt", &messages, &error)) << error;
    ASSERT_EQ(messages.size(), 9u);

    // Frame 12 comes first although the file starts with 13. Within a frame the file's order is
    // kept: the raw key record stays ahead of the WM_KEYDOWN that follows it.
    EXPECT_EQ(messages[0].frame, 12u);
    EXPECT_TRUE(messages[0].raw);
    EXPECT_EQ(messages[0].record.header.type, RIM_TYPEKEYBOARD);
    EXPECT_EQ(messages[0].record.data.keyboard.virtualKey, 0x1B);
    EXPECT_EQ(messages[0].record.data.keyboard.message, WM_KEYDOWN);
    // An ordinary window message leaves raw unset and uses the message member; the raw lines are
    // checked through record instead.
    EXPECT_FALSE(messages[1].raw);
    EXPECT_EQ(messages[1].message.message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message.wParam, 0x1Bu);
    EXPECT_EQ(messages[1].message.lParam, 0x00010001);

    EXPECT_EQ(messages[2].frame, 13u);
    EXPECT_EQ(messages[2].record.header.type, RIM_TYPEMOUSE);
    EXPECT_EQ(messages[2].record.data.mouse.buttonFlags, 0x0401);
    // The field is an unsigned 16-bit value, so -120 is stored as 65416 and has to be cast back to
    // a signed type before comparing.
    EXPECT_EQ(static_cast<int16_t>(messages[2].record.data.mouse.buttonData), -120);
    EXPECT_EQ(messages[2].record.data.mouse.lastX, 5);
    EXPECT_EQ(messages[2].record.data.mouse.lastY, -3);

    EXPECT_EQ(messages[3].message.message, WM_CHAR);
    EXPECT_EQ(messages[3].message.wParam, 0x61u);
    // A hid line has no further fields, so the device type is all there is to check.
    EXPECT_EQ(messages[4].record.header.type, RIM_TYPEHID);
    EXPECT_EQ(messages[5].message.message, WM_SYSKEYUP);
    EXPECT_EQ(messages[5].message.wParam, 115u);
    EXPECT_EQ(messages[6].message.message, WM_DESTROY);
    EXPECT_EQ(messages[7].message.message, WM_QUIT);
    // A message given by number takes its parameters from the named wparam and lparam fields, and
    // a minus sign may stand before a hex value, here -32.
    EXPECT_EQ(messages[8].message.message, 0x0200u);
    EXPECT_EQ(messages[8].message.wParam, 1u);
    EXPECT_EQ(messages[8].message.lParam, -0x20);
}

TEST(ReplayFile, RefusesMalformedLinesNamingFileAndLine) {
    // Each line breaks one rule, so a refusal can be traced to that rule. Several numbers are one
    // step past their field: 0x100000000 needs 33 bits, 2147483648 is 2^31, and
    // -0x8000000000000001 is one below the smallest signed 64-bit value.
    const std::vector<std::string> bad = {
        "WM_KEYDOWN 0x1B",          // no frame
        "0 WM_KEYDOWN 0x1B",        // frames start at 1
        "3",                        // no message
        "3 WM_KEYPRESS 0x1B",       // unknown message
        "3 WM_KEYDOWN",             // no key
        "3 WM_KEYDOWN 0x1G",        // bad number
        "3 WM_KEYDOWN 0x1B extra",  // trailing field
        "3 WM_CHAR 0x110000",       // beyond Unicode
        "3 WM_INPUT",               // no device
        "3 WM_INPUT pen",           // unknown device
        "3 0xFF",                   // WM_INPUT by number: a raw record handle from the file
        "3 0x00ff lparam=1",
        "3 WM_INPUT keyboard 0x1B",             // no key message
        "3 WM_INPUT keyboard 0x1B WM_CHAR",     // not a key message
        "3 WM_INPUT mouse flags=1 data=0 x=5",  // missing y
        "3 WM_INPUT mouse flags=1 data=99999 x=0 y=0",
        "3 WM_DESTROY now",
        // Numbers beyond their field, including those that would wrap round to a valid one.
        "3 WM_KEYDOWN 0x40000000000000001B",  // wrapped to Escape
        "3 WM_KEYDOWN 0x1FFFF",
        "18446744073709551617 WM_DESTROY",
        "3 0x0200 wparam=0x10000000000000000",
        "3 0x0200 lparam=-0x8000000000000001",
        "3 0x100000000",
        "3 WM_QUIT 2147483648",
        "3 WM_INPUT mouse flags=1 data=0 x=2147483648 y=0",
        "3 WM_INPUT keyboard 0x1B 0x100000000",
        // Pad readings: the slot, its state word and each field, refused just the same.
        "3 PAD",              // no slot
        "3 PAD 0",            // no state
        "3 PAD 0 plugged",    // unknown state
        "3 PAD 4 connected",  // no such slot
        "3 PAD -1 disconnected",
        "3 PAD x connected",
        "3 PAD 18446744073709551619 connected",     // wrapped to slot 3
        "-1 PAD 0 disconnected",                    // frames start at 0 for pads
        "18446744073709551616 PAD 0 disconnected",  // wrapped to the start-up read
        "3 PAD 0 disconnected lx=5",                // nothing read from an absent pad
        "3 PAD 0 connected buttons=0x10000",
        "3 PAD 0 connected buttons=0x1G",
        "3 PAD 0 connected lt=256",
        "3 PAD 0 connected rt=-1",
        "3 PAD 0 connected lx=32768",
        "3 PAD 0 connected ly=-32769",
        "3 PAD 0 connected rx=0x10000000000000000",  // would wrap to 0
        "3 PAD 0 connected ry=1.5",
        "3 PAD 0 connected ly=1 lx=2",  // out of order
        "3 PAD 0 connected lx=",
    };
    for (const std::string& line : bad) {
        std::vector<ReplayMessage> messages;
        std::string error;
        // The bad line is always the third, after a comment and a valid message, so the reported
        // number has to count comment lines too.
        EXPECT_FALSE(
            ParseReplayText("# heading\n4 WM_KEYUP 0x1B\n" + line + "\n", "input.rec", &messages, &error))
            << line;
        EXPECT_NE(error.find("input.rec"), std::string::npos) << error;
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        EXPECT_TRUE(messages.empty());
    }
}

// A replay is read line by line within fixed limits, so no file (a device, a huge file, a
// directory) can make the program read without end or start on nothing. Small limits show where
// each one falls; the real ones are met by the files at the end.
TEST(ReplayFile, RefusesWhatExceedsTheLimitsOrIsNoFile) {
    // In order: bytes in the whole file, bytes in one line, and messages.
    const ReplayLimits limits{60, 14, 3};
    // Thirteen bytes with its newline. Four copies make 52, still under the 60-byte limit, so the
    // fourth one trips the message limit and not the size limit.
    const std::string destroy = "1 WM_DESTROY\n";
    const struct {
        std::string text;
        std::string error;  // empty: accepted
    } cases[] = {
        {"1  WM_DESTROY\r\n", ""},  // 14 bytes before the line end
        {"1   WM_DESTROY\r\n", "in.rec, line 1: longer than 14 bytes"},
        {destroy + destroy + destroy, ""},
        {destroy + destroy + destroy + destroy, "in.rec, line 4: more than 3 messages"},
        {std::string(30 * 2, '\n'), ""},
        {std::string(30 * 2, '\n') + "#", "in.rec: larger than 60 bytes"},
    };
    // The line limit counts the carriage return: one digit, two spaces, ten letters and the return
    // make exactly 14, and a third space makes 15. Sixty newlines just fit the file limit, and one
    // more byte exceeds it.
    for (const auto& c : cases) {
        std::istringstream stream(c.text);
        std::vector<ReplayMessage> messages;
        std::string error;
        EXPECT_EQ(ReadReplay(stream, "in.rec", &messages, &error, limits), c.error.empty()) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The letter W occurs once in each WM_DESTROY line and nowhere else in these texts, so
        // counting it gives the number of messages expected. A refused text has to leave none.
        const size_t lines = static_cast<size_t>(std::count(c.text.begin(), c.text.end(), 'W'));
        EXPECT_EQ(messages.size(), c.error.empty() ? lines : 0u);
    }

    std::string error;
    // The device supplies zero bytes without end and never a newline, so reading has to stop at a
    // limit. The other path is a directory, which has no bytes to read as a file.
    for (const char* path : {"/dev/zero", "/"}) {
        EXPECT_FALSE(LoadReplayFile(path, &error)) << path;
        EXPECT_NE(error.find(std::string("replay file ") + path), std::string::npos) << error;
    }
}

// Nothing recorded before the end: the heading still has to reach the file, and its failure is
// said on standard error.
TEST(RecordFile, HeadingThatCannotBeWrittenIsReportedAtClose) {
    // Linux offers this device for testing full disks: it opens normally, but each write to it
    // fails for lack of space. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::string error;
    // Opening has to succeed, which means the heading's failure isn't noticed yet and is left for
    // the close to find.
    ASSERT_TRUE(OpenRecordFile("/dev/full", &error)) << error;
    // Capturing has to start before the close, because the close itself prints the message.
    testing::internal::CaptureStderr();
    CloseRecordFile();
    const std::string said = testing::internal::GetCapturedStderr();
    // An rfind that may match only at position 0 is a starts-with test, so the wording after this
    // prefix is left open.
    EXPECT_EQ(said.rfind("brenlow: record file /dev/full: cannot be written", 0), 0u) << said;
}

TEST(RecordFile, LinesReadBackAsTheSameMessages) {
    Message key;
    key.message = WM_KEYUP;
    key.wParam = 0xA0;
    // The constant is unsigned before it is widened, so the 64-bit value stays positive at
    // 3223977985 and isn't sign-extended from its top bit.
    key.lParam = static_cast<int64_t>(0xC02A0001u);
    Message character;
    character.message = WM_CHAR;
    character.wParam = 0x20AC;
    Message quit;
    quit.message = WM_QUIT;
    Message other;
    other.message = 0x0005;
    other.wParam = 7;
    RawInput keyboard;
    keyboard.header.type = RIM_TYPEKEYBOARD;
    keyboard.data.keyboard = RawKeyboard{0xC0, WM_SYSKEYDOWN};
    RawInput mouse;
    mouse.header.type = RIM_TYPEMOUSE;
    // The wheel amount goes into an unsigned field as 65296, yet the line has to show it as -240,
    // which the exact comparison below checks.
    mouse.data.mouse = RawMouse{RI_MOUSE_WHEEL, static_cast<uint16_t>(-240), -7, 12};
    Message input;
    input.message = WM_INPUT;

    // Seven lines, of which five can be replayed. The last one is a WM_INPUT whose raw record is
    // null, so there is no device data to write.
    const std::string text =
        FormatRecordLine(2, key, nullptr) + "\n" + FormatRecordLine(2, character, nullptr) + "\n" +
        FormatRecordLine(3, input, &keyboard) + "\n" + FormatRecordLine(3, input, &mouse) + "\n" +
        FormatRecordLine(4, other, nullptr) + "\n" + FormatRecordLine(5, quit, nullptr) + "\n" +
        FormatRecordLine(5, input, nullptr) + "\n";
    // The exact text is fixed here because a round trip alone wouldn't notice the writer and the
    // parser changing together. Flags are padded to four hex digits, while data and motion are
    // signed decimals.
    EXPECT_EQ(FormatRecordLine(3, input, &mouse), "3 WM_INPUT mouse flags=0x0400 data=-240 x=-7 y=12");

    std::vector<ReplayMessage> messages;
    std::string error;
    ASSERT_TRUE(ParseReplayText(text, "record", &messages, &error)) << error << "\n" << text;
    // The leading hash makes the parser skip the line, so a recorded quit never ends a replay by
    // itself.
    EXPECT_EQ(FormatRecordLine(5, quit, nullptr), "# 5 WM_QUIT 0");
    ASSERT_EQ(messages.size(), 5u) << text;  // the quit and a lost raw record stay comments
    EXPECT_EQ(messages[0].message.message, WM_KEYUP);
    EXPECT_EQ(messages[0].message.wParam, 0xA0u);
    EXPECT_EQ(messages[0].message.lParam, key.lParam);
    EXPECT_EQ(messages[1].message.wParam, 0x20ACu);
    EXPECT_EQ(messages[2].record.data.keyboard.virtualKey, 0xC0);
    EXPECT_EQ(messages[2].record.data.keyboard.message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[3].record.data.mouse.buttonFlags, RI_MOUSE_WHEEL);
    EXPECT_EQ(messages[3].record.data.mouse.buttonData, static_cast<uint16_t>(-240));
    EXPECT_EQ(messages[3].record.data.mouse.lastX, -7);
    EXPECT_EQ(messages[4].message.message, 0x0005u);
    EXPECT_EQ(messages[4].message.wParam, 7u);
}

// Whatever the main loop removes, its record line replays to the very same message: every kind,
// with each field at its extremes and beyond what the kind's own form holds.
TEST(RecordFile, EveryMessageRoundTrips) {
    // One message to write, with its raw record if it has one; hasRecord decides whether the
    // writer gets a pointer to the record or null.
    struct Case {
        Message message;
        bool hasRecord = false;
        RawInput record;
    };
    std::vector<Case> cases;
    // Ten numbers, nine wParams and seven lParams give 630 plain messages, each combination
    // written and read back once.
    const uint32_t numbers[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR,
                                WM_DESTROY, 0x0000,   0x0005,        0x0200,      0xFFFFFFFF};
    // The values lie on both sides of what the named forms accept. The parser refuses 0x110000 for
    // WM_CHAR and 0x1FFFF for a key, so the writer has to choose a form that can still carry such
    // values.
    const uint64_t wParams[] = {0, 1, 0x1B, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF, UINT64_MAX};
    // These include a value just past 32 bits and both ends of the signed 64-bit range, and they
    // are combined with messages such as WM_DESTROY, whose named line refuses a trailing word.
    const int64_t lParams[] = {0, 1, -5, 0xC02A0001, 0x100000000, INT64_MIN, INT64_MAX};
    for (uint32_t number : numbers) {
        for (uint64_t wParam : wParams) {
            for (int64_t lParam : lParams) {
                Case c;
                c.message.message = number;
                c.message.wParam = wParam;
                c.message.lParam = lParam;
                cases.push_back(c);
            }
        }
    }
    // A template for the raw cases: the message number and hasRecord stay, while the record is
    // rebuilt for each case.
    Case raw;
    raw.message.message = WM_INPUT;
    raw.hasRecord = true;
    for (uint16_t key : {0x00, 0x1B, 0xFFFF}) {
        for (uint32_t keyMessage : {0u, WM_KEYDOWN, WM_SYSKEYUP, WM_CHAR, 0xFFFFFFFFu}) {
            // Cleared first so that no bytes of the previous record remain under the new device
            // type.
            raw.record = RawInput{};
            raw.record.header.type = RIM_TYPEKEYBOARD;
            raw.record.data.keyboard = RawKeyboard{key, keyMessage};
            cases.push_back(raw);
        }
    }
    for (uint16_t flags : {0x0000, 0x0400, 0xFFFF}) {
        // 0x7FFF and 0x8000 sit on either side of the sign change, since data is written as a
        // signed number: 32767 and -32768.
        for (uint16_t data : {0x0000, 0x7FFF, 0x8000, 0xFFFF}) {
            for (int32_t motion : {INT32_MIN, -1, INT32_MAX}) {
                raw.record = RawInput{};
                raw.record.header.type = RIM_TYPEMOUSE;
                raw.record.data.mouse = RawMouse{flags, data, motion, -motion - 1};
                cases.push_back(raw);
            }
        }
    }
    raw.record = RawInput{};
    raw.record.header.type = RIM_TYPEHID;
    // One case is enough, as a hid line keeps nothing but the device type; the loop below compares
    // no other field for it.
    cases.push_back(raw);

    for (const Case& c : cases) {
        const std::string line = FormatRecordLine(7, c.message, c.hasRecord ? &c.record : nullptr);
        std::vector<ReplayMessage> messages;
        std::string error;
        ASSERT_TRUE(ParseReplayText(line + "\n", "record", &messages, &error)) << error;
        // Exactly one message, so a line written as a comment, or as two messages, fails here
        // before messages[0] is read.
        ASSERT_EQ(messages.size(), 1u) << line;
        const ReplayMessage& got = messages[0];
        EXPECT_EQ(got.frame, 7u) << line;
        EXPECT_EQ(got.raw, c.hasRecord) << line;
        // Only the members that belong to the record's own device type are compared.
        if (c.hasRecord) {
            EXPECT_EQ(got.record.header.type, c.record.header.type) << line;
            if (c.record.header.type == RIM_TYPEKEYBOARD) {
                EXPECT_EQ(got.record.data.keyboard.virtualKey, c.record.data.keyboard.virtualKey) << line;
                EXPECT_EQ(got.record.data.keyboard.message, c.record.data.keyboard.message) << line;
            } else if (c.record.header.type == RIM_TYPEMOUSE) {
                EXPECT_EQ(got.record.data.mouse.buttonFlags, c.record.data.mouse.buttonFlags) << line;
                EXPECT_EQ(got.record.data.mouse.buttonData, c.record.data.mouse.buttonData) << line;
                EXPECT_EQ(got.record.data.mouse.lastX, c.record.data.mouse.lastX) << line;
                EXPECT_EQ(got.record.data.mouse.lastY, c.record.data.mouse.lastY) << line;
            }
        } else {
            EXPECT_EQ(got.message.message, c.message.message) << line;
            EXPECT_EQ(got.message.wParam, c.message.wParam) << line;
            EXPECT_EQ(got.message.lParam, c.message.lParam) << line;
        }
        // Read back and written again, the line is unchanged.
        EXPECT_EQ(FormatRecordLine(7, got.message, got.raw ? &got.record : nullptr), line);
    }

    // A quit, whatever its code, stays a comment: the replay reproduces what posted it.
    for (uint64_t code : {uint64_t{0}, uint64_t{3}, UINT64_MAX, uint64_t{1} << 40}) {
        // The codes include values too large for an int, which the parser refuses on a live
        // WM_QUIT line; behind the hash they are never read as numbers.
        Message quit;
        quit.message = WM_QUIT;
        quit.wParam = code;
        EXPECT_EQ(FormatRecordLine(9, quit, nullptr).rfind("# 9 ", 0), 0u) << code;
    }
}

// The report names the first entity, and the frame, whose transform held a value that is not a
// number or infinite, and only that one.
TEST(RunReport, NamesTheFirstTransformThatIsNotFinite) {
    // Other entities may already be registered, so positions are worked out from this count and
    // the list is cut back to it afterwards.
    const size_t before = g_entities.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        btVector3 origin;
        btQuaternion rotation;
    };
    // A NaN in the position, an infinity in the position, and a NaN in the rotation alone, where
    // the origin is finite and a check of the position would miss it.
    const Case cases[] = {
        {{nan, 0, 0}, btQuaternion::getIdentity()},
        {{0, 0, -inf}, btQuaternion::getIdentity()},
        {{0, 0, 0}, btQuaternion(nan, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        // Forgets the entity found by the previous case; otherwise the first finding would stand
        // and this case couldn't report its own.
        ResetRunReport();
        AutomationOptions saved = g_automation;
        g_automation.reportFrom = 1;
        // These live on the stack while g_entities holds their addresses, so the list has to drop
        // them before this iteration ends.
        Entity fine, bad, later;
        btDefaultMotionState fineState(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
        btDefaultMotionState badState(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
        btDefaultMotionState laterState(btTransform(btQuaternion::getIdentity(), btVector3(nan, 0, 0)));
        fine.motionState = &fineState;
        bad.motionState = &badState;
        later.motionState = &laterState;
        g_entities.push_back(&fine);
        g_entities.push_back(&bad);
        NoteFrameForReport(1);
        // Two finite frames come first, so the report has to name the frame in which the value
        // went bad and not the first frame it saw.
        NoteFrameForReport(2);
        EXPECT_NE(RunReportText().find("report: entity transforms: all finite\n"), std::string::npos)
            << RunReportText();

        btTransform broken;
        broken.setIdentity();
        broken.setOrigin(c.origin);
        broken.setBasis(btMatrix3x3(c.rotation));
        // The entity changes through its motion state, which is where the report has to look for
        // the transform.
        badState.setWorldTransform(broken);
        NoteFrameForReport(3);
        // This entity has a NaN from the start but joins after frame 3, so frame 4 offers a second
        // candidate that must not replace the first.
        g_entities.push_back(&later);
        NoteFrameForReport(4);
        // The entity is named by its index in g_entities: fine sits at before and bad one after
        // it, so with an empty list at the start the text says entity 1.
        const std::string expected =
            "report: entity transforms: entity " + std::to_string(before + 1) + " not finite at frame 3\n";
        EXPECT_NE(RunReportText().find(expected), std::string::npos) << RunReportText();
        // Reached even when a check above fails, because EXPECT records the failure and carries
        // on; the pointers to the locals never outlive them.
        g_entities.resize(before);
        g_automation = saved;
    }
    // Leaves no finding behind for tests that run later in the same process.
    ResetRunReport();
}

}  // namespace
