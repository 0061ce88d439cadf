// The reference program draws what Brenlow draws: both run headless at 1280 x 720 with the same
// config.ini and frame time, each saves frame 30 (boxes falling, platforms moving, the skeleton
// posed), and nearly every pixel agrees; so does frame 30 of Brenlow's cube replay and the reference
// told its frames. It also prints the figure lines the benchmark table reads, and refuses options it
// does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/program_run.h"
#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 8;      // of 255, per colour channel
constexpr double kAgreeingShare = 0.999;  // of all pixels
const std::vector<std::string> kTimedRun = {"--fixed-dt", "0.0166667", "--frames", "30"};

class ReferencePictureTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        reference = bin.path / "brenlow_reference";
        fs::copy_file(BRENLOW_REFERENCE_EXECUTABLE, reference);
        WriteConfig(false, 1280, 720);
    }

    // Runs the reference instead of Brenlow, from the same folder and with the same config.ini.
    // These runs stay out of the leak checker: once anything is drawn into the window's own
    // framebuffer, Mesa's software rasteriser leaves two 56-byte blocks behind, allocated from code
    // outside any loaded module, which no suppression can name.
    // environment: variables set for the run besides.
    RunResult RunReference(const std::vector<std::string>& args,
                           std::vector<std::pair<std::string, std::string>> environment = {}) {
        std::string sanitizer = "detect_leaks=0";
        if (const char* options = std::getenv("ASAN_OPTIONS"))
            sanitizer = std::string(options) + ":" + sanitizer;
        const fs::path brenlow = program;
        program = reference;
        environment.emplace_back("ASAN_OPTIONS", sanitizer);
        RunResult result = Run(args, false, environment);
        program = brenlow;
        return result;
    }

    fs::path reference;
};

struct Picture {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
};

// The pixels whose colour differs by more than the tolerance in a channel, and where they lie.
std::string CompareAndDescribe(const Picture& a, const Picture& b, size_t* differing) {
    *differing = 0;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    std::ostringstream samples;
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgba[at + c] - b.rgba[at + c]));
            if (worst <= kChannelTolerance) continue;
            if (++*differing <= 5) {
                samples << " (" << x << ", " << y << "): " << int(a.rgba[at]) << "," << int(a.rgba[at + 1])
                        << "," << int(a.rgba[at + 2]) << " vs " << int(b.rgba[at]) << ","
                        << int(b.rgba[at + 1]) << "," << int(b.rgba[at + 2]) << ";";
            }
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
            bottom = std::max(bottom, y);
        }
    }
    std::ostringstream text;
    text << *differing << " of " << a.rgba.size() / 4 << " pixels differ by more than " << kChannelTolerance;
    if (*differing > 0)
        text << ", within (" << left << ", " << top << ") - (" << right << ", " << bottom
             << "), first:" << samples.str();
    return text.str();
}

// Brenlow's screenshot and the reference's, both 1280 x 720, agree but for a few pixels.
void ExpectSamePicture(const std::string& brenlowPng, const std::string& referencePng) {
    Picture expected, drawn;
    ASSERT_TRUE(ReadPng(brenlowPng, &expected.rgba, &expected.width, &expected.height));
    ASSERT_TRUE(ReadPng(referencePng, &drawn.rgba, &drawn.width, &drawn.height));
    ASSERT_EQ(drawn.width, 1280);
    ASSERT_EQ(drawn.height, 720);
    ASSERT_EQ(expected.width, drawn.width);
    ASSERT_EQ(expected.height, drawn.height);
    size_t differing = 0;
    const std::string description = CompareAndDescribe(expected, drawn, &differing);
    std::cout << "[ reference ] " << description << "\n";
    EXPECT_LE(static_cast<double>(differing),
              (1 - kAgreeingShare) * static_cast<double>(drawn.rgba.size() / 4))
        << description;
}

TEST_F(ReferencePictureTest, DrawsBrenlowsStartingSceneAtTheSameFrame) {
    std::vector<std::string> brenlowArgs = kTimedRun;
    brenlowArgs.insert(brenlowArgs.end(), {"--screenshot-at", "30", "--screenshot-dir", work.path.string()});
    const RunResult brenlow = Run(brenlowArgs);
    ASSERT_EQ(brenlow.exitCode, 0) << brenlow.err;
    std::vector<std::string> referenceArgs = kTimedRun;
    const std::string referencePng = (work.path / "reference.png").string();
    referenceArgs.insert(referenceArgs.end(),
                         {"--warmup", "0", "--screenshot-at", "30", "--screenshot", referencePng});
    const RunResult ours = RunReference(referenceArgs);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;

    ExpectSamePicture((work.path / "frame_30.png").string(), referencePng);
}

// The benchmark's thousand-cube replay cut to its first "spawn cube 100": everything up to that
// line's Enter, then the frames after the spawn (the console closing).
std::string HundredCubeReplay() {
    std::ifstream file(std::string(BRENLOW_SOURCE_DIR) + "/bench/thousand_cubes.rec");
    std::string line, text;
    bool firstLineEntered = false;
    while (std::getline(file, line)) {
        const bool spawnFrame = line.rfind("4 ", 0) == 0;
        if (!firstLineEntered || !spawnFrame) text += line + "\n";
        if (spawnFrame && line == "4 WM_KEYUP 0x0D") firstLineEntered = true;
    }
    return text;
}

TEST_F(ReferencePictureTest, StepsTheCubesOfBrenlowsCubeReplay) {
    // The 1000-cube rows of the benchmark table: Brenlow plays the replay (its console open from
    // frame 2 to 5, the cubes spawned in frame 4; here a hundred of them, for time) and the reference
    // is told the same frames. The cubes burst apart from one point, so the smallest difference
    // between the two worlds grows into another pile within a few frames: at frame 30 the pictures
    // agree only if both stepped the same world.
    WriteConfig(true, 1280, 720);
    work.Write("cubes.rec", HundredCubeReplay());
    const RunResult brenlow =
        Run({"--fixed-dt", "0.0166667", "--frames", "30", "--replay", (work.path / "cubes.rec").string(),
             "--screenshot-at", "30", "--screenshot-dir", work.path.string()});
    ASSERT_EQ(brenlow.exitCode, 0) << brenlow.err;
    const std::string referencePng = (work.path / "reference.png").string();
    const RunResult ours = RunReference(
        {"--fixed-dt", "0.0166667", "--frames", "30", "--warmup", "0", "--boxes", "100", "--spawn-frame", "4",
         "--console-from", "2", "--console-to", "6", "--screenshot-at", "30", "--screenshot", referencePng});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;

    ExpectSamePicture((work.path / "frame_30.png").string(), referencePng);
}

TEST_F(ReferencePictureTest, PrintsItsFiguresAndRefusesUnknownOptions) {
    std::vector<std::string> args = kTimedRun;
    args.insert(args.end(), {"--warmup", "10", "--boxes", "5", "--spawn-frame", "3"});
    // The software renderer draws on the main thread, which then does nearly all the process's work:
    // the process's CPU figure is held close to the thread's.
    const RunResult timed = RunReference(args, {{"LP_NUM_THREADS", "0"}});
    ASSERT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_TRUE(std::regex_match(timed.out,
                                 std::regex("reference: first present after \\d+\\.\\d{3} ms\n"
                                            "reference: frames median \\d+\\.\\d{4} ms, mean \\d+\\.\\d{4} "
                                            "ms, cpu median \\d+\\.\\d{4} ms over 20 frames after 10\n"
                                            "reference: process cpu mean \\d+\\.\\d{4} ms over 20 frames\n"
                                            "reference: resident memory after warm-up: \\d+ KiB\n")))
        << timed.out;
    double median = 0, mean = 0, cpu = 0, process = 0;
    ASSERT_EQ(
        std::sscanf(timed.out.c_str(),
                    "reference: first present after %*f ms\nreference: frames median %lf ms, mean %lf ms, "
                    "cpu median %lf ms over 20 frames after 10\nreference: process cpu mean %lf ms",
                    &median, &mean, &cpu, &process),
        4)
        << timed.out;
    ExpectProcessCpuWithinBounds(process, cpu, mean);

    const RunResult bare = RunReference({"--bare"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_TRUE(std::regex_match(bare.out, std::regex("reference: first present after \\d+\\.\\d{3} ms\n")))
        << bare.out;

    for (const std::vector<std::string>& refused :
         std::vector<std::vector<std::string>>{{"--level", "2"},
                                               {"--frames"},
                                               {"--frames", "0"},
                                               {"--fixed-dt", "fast"},
                                               {"--screenshot-at", "3"}}) {
        const RunResult result = RunReference(refused);
        EXPECT_EQ(result.exitCode, 2) << refused.front();
        EXPECT_NE(result.err.find("Usage: brenlow_reference"), std::string::npos) << refused.front();
    }
}

}  // namespace
