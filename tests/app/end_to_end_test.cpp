// Whole-program integration test: the program run headless from a private copy with a replay file:
// start-up and shutdown order in log.txt, a failed start-up, the Escape rules, console lines that
// stay in the console, --frames, record and replay, screenshots, and refused command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/program_run.h"
#include "core/scratch_dir.h"
#include "platform/fbx_deep_files.h"
#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

class EndToEndTest : public ProgramRunTest {};

// Escape pressed and released on two frames, as the message layer delivers a key.
std::string EscapePress(int downFrame, int upFrame) {
    const std::string down = std::to_string(downFrame), up = std::to_string(upFrame);
    return down + " WM_INPUT keyboard 0x1B WM_KEYDOWN\n" + down + " WM_KEYDOWN 0x1B\n" + up +
           " WM_INPUT keyboard 0x1B WM_KEYUP\n" + up + " WM_KEYUP 0x1B\n";
}

// A line typed within one frame (letters, digits and spaces) and Enter on the next.
std::string TypeLine(int frame, const std::string& text) {
    std::string lines;
    for (const char c : text) {
        const int key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        lines += KeyPress(frame, frame, key, c);
    }
    return lines + KeyPress(frame + 1, frame + 1, 0x0D);
}

// A key pressed and released on two frames, as raw input only.
std::string RawKeyPress(int key, int downFrame, int upFrame) {
    char code[8];
    std::snprintf(code, sizeof(code), "0x%02X", key);
    return std::to_string(downFrame) + " WM_INPUT keyboard " + code + " WM_KEYDOWN\n" +
           std::to_string(upFrame) + " WM_INPUT keyboard " + code + " WM_KEYUP\n";
}

struct DumpedEntity {
    int bodyType = 0;
    float x = 0, y = 0, z = 0;
    std::string line;  // the whole line, bit patterns included
};

// The entity lines of a --dump-entities file, by index.
std::vector<DumpedEntity> ReadDump(const std::string& text) {
    std::vector<DumpedEntity> entities;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        size_t index = 0;
        DumpedEntity entity;
        fields >> index >> entity.bodyType >> entity.x >> entity.y >> entity.z;
        entity.line = line;
        if (index == entities.size()) entities.push_back(entity);
    }
    return entities;
}

// Each text must follow the one before it in the log.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n--- log.txt ---\n"
                                            << log;
        at = found + text.size();
    }
}

TEST_F(EndToEndTest, SecondEscapeQuitsOutsideDebugModeAndLogsTheWholeRun) {
    WriteConfig(false);
    work.Write("input.rec", "# two Escape presses\n" + EscapePress(2, 3) + EscapePress(5, 6));
    const RunResult run = Run({"--replay", "input.rec", "--record", "first.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectInOrder(Log(), {"Loading config files... done!\n", "---> START OF DEBUG CONSOLE <---\n",
                          "Creating main window handle... done!\n", "Entering main loop...\n",
                          "Main loop terminated!\n", "Releasing files... done!\n",
                          "----> END OF DEBUG CONSOLE <----\n"});
    // Every line of log.txt ends as the system's text files do ("\r\n" on Windows).
    EXPECT_EQ(bin.Read("log.txt"), NativeLineEnds(Log()));
    EXPECT_EQ(run.out.find("START OF DEBUG CONSOLE"), std::string::npos)
        << "no debug console outside debug mode";

    // The record holds the replayed input in its frames, and replaying it records the same again.
    const std::string first = work.ReadText("first.rec");
    ExpectInOrder(first, {"2 WM_INPUT keyboard 0x1B WM_KEYDOWN\n2 WM_KEYDOWN 0x1B\n",
                          "3 WM_INPUT keyboard 0x1B WM_KEYUP\n3 WM_KEYUP 0x1B\n",
                          "5 WM_INPUT keyboard 0x1B WM_KEYDOWN\n5 WM_KEYDOWN 0x1B\n", "# 6 WM_QUIT 0\n"});
    const RunResult again = Run({"--replay", "first.rec", "--record", "second.rec"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(work.ReadText("second.rec"), first);
}

TEST_F(EndToEndTest, OneEscapeQuitsInDebugModeWithTheBannerOnStandardOutput) {
    WriteConfig(true);
    work.Write("input.rec", EscapePress(2, 3));
    const RunResult run = Run({"--replay", "input.rec", "--record", "run.rec", "--frames", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The quit came from Escape in frame 2, not from the frame limit.
    EXPECT_NE(work.ReadText("run.rec").find("# 3 WM_QUIT 0\n"), std::string::npos)
        << work.ReadText("run.rec");
    EXPECT_NE(run.out.find("---> START OF DEBUG CONSOLE <---"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("----> END OF DEBUG CONSOLE <----"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Loading config files..."), std::string::npos)
        << "config lines precede the console";
    ExpectInOrder(Log(), {"Entering main loop...\n", "Main loop terminated!\n"});
}

// Pixels of the screenshot within 12 of a text colour (0xRRGGBB).
size_t CountColour(const std::vector<uint8_t>& pixels, uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    size_t count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (std::abs(pixels[i] - r) < 12 && std::abs(pixels[i + 1] - g) < 12 &&
            std::abs(pixels[i + 2] - b) < 12)
            ++count;
    }
    return count;
}

TEST_F(EndToEndTest, ConsoleSpawnsIgnoresEscapeQuitsAndKeepsItsLinesOutOfTheLog) {
    WriteConfig(true, 640, 480);
    work.Write("input.rec", KeyPress(2, 3, 0xC0, '`') + TypeLine(5, "spawn cube 3 0 5 0") +
                                TypeLine(7, "spawn ball") + TypeLine(9, "spawn test") + EscapePress(11, 12) +
                                TypeLine(16, "quit"));
    const RunResult run =
        Run({"--replay", "input.rec", "--record", "run.rec", "--fixed-dt", "0.016", "--frames", "300",
             "--screenshot-at", "14", "--screenshot-dir", ".", "--dump-entities", "entities.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The run ended with the quit that "quit" posted in the frame of its Enter: the Escape of
    // frame 11, which ends a debug run at once while the console is shut, did nothing.
    EXPECT_NE(work.ReadText("run.rec").find("# 17 WM_QUIT 0\n"), std::string::npos)
        << work.ReadText("run.rec");
    EXPECT_EQ(ReadDump(work.ReadText("entities.txt")).size(), 13u) << "three cubes joined the ten bodies";

    // Echoes and replies belong to the console: neither log.txt nor the debug console window
    // (standard output in debug mode) holds them, while the run's own log lines are there.
    const std::string log = Log();
    ExpectInOrder(log, {"Entering main loop...\n", "Main loop terminated!\n"});
    for (const char* text : {">> ", "Spawned 3 'cube'", "Unrecognized object id: 'ball'", "callback test"}) {
        EXPECT_EQ(log.find(text), std::string::npos) << text << " in log.txt:\n" << log;
        EXPECT_EQ(run.out.find(text), std::string::npos) << text << " on standard output:\n" << run.out;
    }
    EXPECT_NE(run.out.find("Entering main loop...\n"), std::string::npos) << run.out;

    // The open console shows the confirmations in light green and the unknown id in pale red,
    // the one line of that colour here.
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPng((work.path / "frame_14.png").string(), &pixels, &width, &height));
    EXPECT_GT(CountColour(pixels, 0x88FF88), 40u) << "\"Spawned\" and \"callback test\"";
    EXPECT_GT(CountColour(pixels, 0xAA7777), 20u) << "\"Unrecognized object id\"";
}

TEST_F(EndToEndTest, FramesOptionEndsTheRunByItself) {
    WriteConfig(false);
    const RunResult run = Run({"--frames", "3", "--fixed-dt", "0.016", "--record", "run.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectInOrder(
        Log(), {"Entering main loop...\n", "Main loop terminated!\n", "----> END OF DEBUG CONSOLE <----\n"});
    EXPECT_NE(work.ReadText("run.rec").find("# 3 WM_QUIT 0\n"), std::string::npos)
        << "the third pass is the last";
}

TEST_F(EndToEndTest, ClosedStandardOutputNeitherEndsTheRunNorTheLog) {
    WriteConfig(true);
    const RunResult run = Run({"--frames", "3"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectInOrder(
        Log(), {"Entering main loop...\n", "Main loop terminated!\n", "----> END OF DEBUG CONSOLE <----\n"});
}

// A start-up step that fails ends the program with its message and exit code 0; on a headless run
// the message goes to standard error instead of a box that nobody could click away.
TEST_F(EndToEndTest, FailedStartUpExitsWithZeroAfterItsMessage) {
    WriteConfig(false);
    fs::remove_all(bin.path / "Shaders");
    const RunResult run = Run({});  // as a player starts it: no option at all
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string message = "Error: Shaders initialization failed! Program will now terminate.\n";
    ASSERT_GE(run.err.size(), message.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
    const std::string log = Log();
    ExpectInOrder(log, {"Loading shaders...", "ERROR: 0x8"});
    EXPECT_EQ(log.find("Entering main loop"), std::string::npos) << log;
}

// A screenshot of a whole run: the back buffer's size (not the window's), showing the sky above
// the ground rather than an empty or single-coloured frame.
TEST_F(EndToEndTest, ScreenshotAtAFrameShowsTheSceneAtTheBackBufferSize) {
    work.Write("config.ini",
               "[display]\nWindowWidth=320\nWindowHeight=240\nResolutionX=400\nResolutionY=300\n");
    const RunResult run = Run(
        {"--frames", "3", "--fixed-dt", "0.0166667", "--screenshot-at", "2", "--screenshot-dir", "shots"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(work.path / "shots" / "frame_3.png"));
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPng((work.path / "shots" / "frame_2.png").string(), &pixels, &width, &height));
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);

    // The clear colour (0, 0.2, 0.4) is the sky; the ground is a light grey.
    size_t sky = 0, ground = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (r <= 8 && std::abs(g - 51) <= 8 && std::abs(b - 102) <= 8) ++sky;
        if (r > 120 && std::abs(r - g) <= 8 && std::abs(r - b) <= 8) ++ground;
    }
    const size_t all = pixels.size() / 4;
    EXPECT_GT(sky, all / 5) << "sky pixels";
    EXPECT_GT(ground, all / 5) << "ground pixels";
    // The sky is above the ground.
    const uint8_t* top = &pixels[(2 * 400 + 200) * 4];
    const uint8_t* bottom = &pixels[(297 * 400 + 200) * 4];
    EXPECT_LT(top[0], 9);
    EXPECT_GT(bottom[0], 120);
}

// A record or screenshot that cannot be written is said on standard error as well as in the log;
// the run itself goes on to its end.
TEST_F(EndToEndTest, WriteFailuresReachStandardError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    WriteConfig(false);
    const std::string shots = (work.path / "config.ini" / "shots").string();  // below a file
    const RunResult run =
        Run({"--frames", "2", "--record", "/dev/full", "--screenshot-at", "1", "--screenshot-dir", shots});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("brenlow: record file /dev/full: cannot be written"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("brenlow: unable to save screenshot " + shots + "/frame_1.png"), std::string::npos)
        << run.err;
    ExpectInOrder(Log(), {"Unable to save screenshot " + shots + "/frame_1.png",
                          "record file /dev/full: cannot be written", "----> END OF DEBUG CONSOLE <----\n"});
}

TEST_F(EndToEndTest, BadCommandLinesExitWithCode2BeforeStarting) {
    WriteConfig(false);
    const RunResult unknown = Run({"--bogus"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("Usage"), std::string::npos) << unknown.err;
    // Numbers beyond their option's range (not wrapped round into it), and a folder as replay.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--frames", "23058430092136939510"}, "brenlow: --frames needs"},
        {{"--fixed-dt", "1e16"}, "brenlow: --fixed-dt needs"},
        {{"--replay", work.path.string()}, "brenlow: replay file " + work.path.string() + ": is a directory"},
        {{"--replay-loop", "3"}, "brenlow: --replay-loop needs --replay"},
        {{"--report", "0"}, "brenlow: --report needs"},
    };
    for (const auto& c : refused) {
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[0];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--replay FILE"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--replay-loop FRAME"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--report WARMUP"), std::string::npos) << help.out;

    // A loop must start within the replay.
    work.Write("short.rec", "2 WM_KEYDOWN 0x41\n4 PAD 0 connected\n");
    const RunResult late = Run({"--replay", "short.rec", "--replay-loop", "5"});
    EXPECT_EQ(late.exitCode, 2);
    EXPECT_NE(late.err.find("brenlow: --replay-loop 5 is past the last frame (4) of the replay"),
              std::string::npos)
        << late.err;
    EXPECT_FALSE(fs::exists(bin.path / "log.txt")) << "nothing started";

    for (const char* line : {"3 WM_KEYDOWN", "3 PAD 4 connected", "3 PAD 0 connected lt=256"}) {
        work.Write("broken.rec", "# fine\n2 WM_KEYDOWN 0x1B\n" + std::string(line) + "\n");
        const RunResult broken = Run({"--replay", "broken.rec"});
        EXPECT_EQ(broken.exitCode, 2) << line;
        EXPECT_NE(broken.err.find("broken.rec, line 3: "), std::string::npos) << broken.err;
        EXPECT_FALSE(fs::exists(bin.path / "log.txt")) << "nothing started";
    }
}

// Frames of 20 ms: whole milliseconds, so every frame's time is exactly that.
constexpr const char* kFrameTime = "0.02";

TEST_F(EndToEndTest, HoldingWForOneSecondWalksTwoMetresAlongTheViewTheSameEveryRun) {
    WriteConfig(false);
    work.Write("walk.rec", RawKeyPress(0x57, 10, 59));  // held for frames 10 to 59: 50 frames, 1 s
    const RunResult run = Run(
        {"--replay", "walk.rec", "--frames", "80", "--fixed-dt", kFrameTime, "--dump-entities", "first.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<DumpedEntity> entities = ReadDump(work.ReadText("first.txt"));
    ASSERT_EQ(entities.size(), 10u) << work.ReadText("first.txt");
    const DumpedEntity& character = entities[1];
    EXPECT_EQ(character.bodyType, 20);
    // From (1, 0.3, -1) along the starting view, which looks down +z.
    EXPECT_NEAR(character.z - -1.0f, 2.0f, 0.05f);
    EXPECT_NEAR(character.x, 1.0f, 0.05f);
    EXPECT_NEAR(character.y, 0.3f, 0.01f);

    const RunResult again = Run({"--replay", "walk.rec", "--frames", "80", "--fixed-dt", kFrameTime,
                                 "--dump-entities", "second.txt"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(work.ReadText("second.txt"), work.ReadText("first.txt")) << "every body bit for bit";
}

// The left stick of pad 0 pushed fully forward for frames 10 to 59 walks the character as far as
// W held for those frames; a record of the replay holds the same two readings.
TEST_F(EndToEndTest, LeftStickForwardForOneSecondWalksLikeHoldingW) {
    WriteConfig(false);
    work.Write("walk.rec", RawKeyPress(0x57, 10, 59));
    work.Write("stick.rec", "10 PAD 0 connected ly=32767\n60 PAD 0 connected\n");
    const RunResult walk = Run(
        {"--replay", "walk.rec", "--frames", "80", "--fixed-dt", kFrameTime, "--dump-entities", "walk.txt"});
    ASSERT_EQ(walk.exitCode, 0) << walk.err;
    const RunResult stick = Run({"--replay", "stick.rec", "--frames", "80", "--fixed-dt", kFrameTime,
                                 "--dump-entities", "stick.txt", "--record", "again.rec"});
    ASSERT_EQ(stick.exitCode, 0) << stick.err;

    const std::vector<DumpedEntity> a = ReadDump(work.ReadText("walk.txt")),
                                    b = ReadDump(work.ReadText("stick.txt"));
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 10u);
    EXPECT_NEAR(b[1].z - -1.0f, 2.0f, 0.05f) << "walked along the starting view";
    EXPECT_NEAR(b[1].z, a[1].z, 0.01f);
    EXPECT_NEAR(b[1].x, a[1].x, 0.01f);
    EXPECT_NEAR(b[1].y, a[1].y, 0.01f);
    ExpectInOrder(work.ReadText("again.rec"),
                  {"\n10 PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=32767 rx=0 ry=0\n",
                   "60 PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=0 rx=0 ry=0\n"});
}

TEST_F(EndToEndTest, SpaceJumpsAndLands) {
    WriteConfig(false);
    work.Write("jump.rec", RawKeyPress(0x20, 10, 11));
    struct Case {
        const char* frames;
        float low, high;              // the character's height at the end
    } cases[] = {{"35", 1.3f, 1.6f},  // half a second after take-off: near the top of 1.55
                 {"80", 0.29f, 0.31f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const RunResult run = Run({"--replay", "jump.rec", "--frames", c.frames, "--fixed-dt", kFrameTime,
                                   "--dump-entities", "jump.txt"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<DumpedEntity> entities = ReadDump(work.ReadText("jump.txt"));
        ASSERT_EQ(entities.size(), 10u);
        EXPECT_GT(entities[1].y, c.low);
        EXPECT_LT(entities[1].y, c.high);
    }
}

TEST_F(EndToEndTest, PFreezesAFallingBox) {
    WriteConfig(false);
    const RunResult before =
        Run({"--frames", "29", "--fixed-dt", kFrameTime, "--dump-entities", "before.txt"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    work.Write("pause.rec", RawKeyPress(0x50, 30, 31));
    const RunResult paused = Run({"--replay", "pause.rec", "--frames", "90", "--fixed-dt", kFrameTime,
                                  "--dump-entities", "paused.txt"});
    ASSERT_EQ(paused.exitCode, 0) << paused.err;
    const std::vector<DumpedEntity> a = ReadDump(work.ReadText("before.txt")),
                                    b = ReadDump(work.ReadText("paused.txt"));
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 10u);
    // The box dropped from 40 m has fallen for 29 frames and then hangs where it was.
    EXPECT_LT(a[7].y, 39.0f);
    EXPECT_GT(a[7].y, 35.0f);
    EXPECT_EQ(b[7].line, a[7].line);
}

// A model file deep enough to overflow the FBX reader's stack is refused with the import failure
// line; the game starts and plays without the model.
TEST_F(EndToEndTest, ModelFileTooDeepToReadIsRefusedAndTheGamePlaysWithoutIt) {
    WriteConfig(false);
    bin.Write("Models/chibi_wolf_anim.fbx", DeepModelChainText(10000));
    const RunResult run = Run({"--frames", "5", "--fixed-dt", kFrameTime});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string log = Log();
    // The reader dies of it (a signal, an exception code, or its sanitizer's report and status),
    // never the game. Wine gives a parent exit status 0 for a child's stack overflow, so there the
    // reader is found to have sent nothing.
    const bool wine = RunningUnderWine();
    ExpectInOrder(log,
                  {"Entering main loop...\n",
                   wine && log.find("The model reader sent nothing.") != std::string::npos
                       ? "Call to FbxImporter::Initialize() failed! error: The model reader sent nothing."
                       : "Call to FbxImporter::Initialize() failed! error: The model reader stopped on \"",
                   "Main loop terminated!\n", "----> END OF DEBUG CONSOLE <----\n"});
    EXPECT_EQ(log.find("Loaded FBX scene"), std::string::npos) << log;
}

// The lines of a record that are not comments, in order.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

TEST_F(EndToEndTest, ReplayLoopPlaysFromItsFrameAgainAfterTheLast) {
    WriteConfig(false);
    // Frames 0 and 1 run once; frames 2 to 3 are the lap. The pad reads each lap as it read the
    // first time through: the reading of the start-up read until frame 3 gives another.
    work.Write("lap.rec",
               "0 PAD 0 connected ly=100\n1 WM_KEYDOWN 0x42\n2 WM_KEYDOWN 0x41\n3 PAD 0 connected ly=200\n"
               "3 WM_KEYUP 0x41\n");
    const RunResult run = Run({"--replay", "lap.rec", "--replay-loop", "2", "--frames", "7", "--fixed-dt",
                               kFrameTime, "--record", "run.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // In each pass the drain's messages come first, then the pad read of the update.
    const std::string ly100 = " PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=100 rx=0 ry=0";
    const std::string ly200 = " PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=200 rx=0 ry=0";
    const std::vector<std::string> expected = {
        "0" + ly100,         "1 WM_KEYDOWN 0x42", "2 WM_KEYDOWN 0x41", "3 WM_KEYUP 0x41", "3" + ly200,
        "4 WM_KEYDOWN 0x41", "4" + ly100,         "5 WM_KEYUP 0x41",   "5" + ly200,       "6 WM_KEYDOWN 0x41",
        "6" + ly100,         "7 WM_KEYUP 0x41",   "7" + ly200,
    };
    EXPECT_EQ(RecordLines(work.ReadText("run.rec")), expected) << work.ReadText("run.rec");
}

// The report's line that starts with start, without it; empty when there is none.
std::string ReportLine(const std::string& out, const std::string& start) {
    const size_t at = out.find("\nreport: " + start);
    if (at == std::string::npos) return "";
    const size_t from = at + 9 + start.size();
    return out.substr(from, out.find('\n', from) - from);
}

TEST_F(EndToEndTest, ReportGivesMemoryAndFrameTimesAfterTheRun) {
    WriteConfig(true);
    // The software renderer draws on the main thread, which then does nearly all the process's work:
    // the process's CPU figure is held close to the thread's.
    const RunResult run =
        Run({"--frames", "12", "--fixed-dt", kFrameTime, "--report", "4"}, false, {{"LP_NUM_THREADS", "0"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReportLine(run.out, "frames "), "1 to 12") << run.out;
    EXPECT_EQ(ReportLine(run.out, "entity transforms: "), "all finite") << run.out;
    for (const std::string start :
         {"resident memory after warm-up (frame 4): ", "resident memory at the end (frame 12): ",
          "largest resident memory after warm-up: "}) {
        const std::string figure = ReportLine(run.out, start);
        EXPECT_GT(std::atoll(figure.c_str()), 10000) << start << "\n" << run.out;
        ASSERT_GT(figure.size(), 4u) << start;
        EXPECT_EQ(figure.substr(figure.size() - 4), " KiB") << figure;
    }
    for (const std::string start : {"longest frame after warm-up: ", "longest frame of the run: "}) {
        const std::string figure = ReportLine(run.out, start);
        EXPECT_GT(std::atof(figure.c_str()), 0.0) << start << "\n" << run.out;
        EXPECT_NE(figure.find(" ms (frame "), std::string::npos) << figure;
    }
    EXPECT_GT(std::atof(ReportLine(run.out, "first present after ").c_str()), 0.0) << run.out;
    // The frames after warm-up: 5 to 12.
    const std::string frames = ReportLine(run.out, "frames median ");
    EXPECT_NE(frames.find(" over 8 frames after 4"), std::string::npos) << run.out;
    double median = 0, mean = 0, cpu = 0;
    ASSERT_EQ(std::sscanf(frames.c_str(), "%lf ms, mean %lf ms, cpu median %lf ms", &median, &mean, &cpu), 3)
        << frames;
    EXPECT_GT(median, 0.0);
    EXPECT_GT(mean, 0.0);
    EXPECT_GT(cpu, 0.0);
    // The whole process's CPU time by frame, over the same frames.
    const std::string process = ReportLine(run.out, "process cpu mean ");
    ASSERT_NE(process.find(" ms over 8 frames"), std::string::npos) << run.out;
    ExpectProcessCpuWithinBounds(std::atof(process.c_str()), cpu, mean);

    // A warm-up beyond the run is said so.
    const RunResult plain = Run({"--frames", "3", "--fixed-dt", kFrameTime, "--report", "5"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(ReportLine(plain.out, "entity transforms: "), "all finite") << plain.out;
    EXPECT_EQ(ReportLine(plain.out, "resident memory after warm-up (frame 5): "), "not reached") << plain.out;
    // No report unless asked for.
    EXPECT_EQ(Run({"--frames", "3", "--fixed-dt", kFrameTime}).out.find("report: "), std::string::npos);
}

}  // namespace

// F12 writes the frame on screen to screenshots/ beside the executable, once per press, and the
// console and log name the file; where the folder cannot be made, they say why.
TEST_F(EndToEndTest, SnapshotKeySavesTheFrameBesideTheExecutable) {
    WriteConfig(false);
    work.Write("f12.rec", KeyPress(3, 5, 0x7B) + KeyPress(7, 8, 0x7B));
    RunResult run = Run({"--replay", "f12.rec", "--frames", "9", "--fixed-dt", kFrameTime});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(bin.path / "screenshots")) shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 2u);  // held on frame 4: still one press
    std::sort(shots.begin(), shots.end());
    const std::string name = shots[0].filename().string();
    EXPECT_EQ(name.rfind("brenlow_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 6), "_3.png") << name;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPng(shots[0].string(), &pixels, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_NE(Log().find("Screenshot saved to " + bin.path.string() + "/screenshots/" + name + "\n"),
              std::string::npos)
        << Log();

    // A file where the folder should be.
    fs::remove_all(bin.path / "screenshots");
    bin.Write("screenshots", "in the way");
    run = Run({"--replay", "f12.rec", "--frames", "4", "--fixed-dt", kFrameTime});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(Log().find("Unable to save screenshot " + bin.path.string() + "/screenshots/brenlow_"),
              std::string::npos)
        << Log();
    // Windows' C library says less of it.
    const bool windows = std::string(TestSystemName()) == "windows";
    EXPECT_NE(Log().find(std::string("_3.png: ") +
                         (windows ? "No such file or directory" : "Not a directory") + "\n"),
              std::string::npos)
        << Log();
}

// A window the size of the back buffer is drawn into straight. Headless, it is a surface in
// memory whose swap ends nothing, and the software renderer queued frame after frame: the memory
// grew by about a third of a megabyte a frame. Frames in flight are bounded now.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(EndToEndTest, AFrameDrawnStraightIntoAHeadlessWindowLeavesNoMemoryBehind) {
    if (kAddressSanitizer) {
        GTEST_SKIP()
            << "the address sanitizer keeps freed memory in quarantine: the resident memory grows by itself";
    }
    work.Write("config.ini",
               "[display]\nWindowWidth=1280\nWindowHeight=720\nResolutionX=1280\nResolutionY=720\nVSync=0\n"
               "[game]\nDebug=0\n");
    const RunResult run = Run({"--frames", "300", "--fixed-dt", kFrameTime, "--report", "60"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const long long warmedUp =
        std::atoll(ReportLine(run.out, "resident memory after warm-up (frame 60): ").c_str());
    const long long largest =
        std::atoll(ReportLine(run.out, "largest resident memory after warm-up: ").c_str());
    ASSERT_GT(warmedUp, 10000) << run.out;
    EXPECT_LT(largest - warmedUp, 32 * 1024) << run.out;  // KiB
}
