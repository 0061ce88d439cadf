// Frame timer on a virtual clock, and the CPU sampler on figures the test supplies.
#include "core/frame_timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/system.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseVirtualClock(true);
        // Whole milliseconds, so every step below is exact.
        const double start = std::ceil(ClockMs()) + 1000.0;
        for (int i = 0; i < 3 && ClockMs() != start; ++i) AdvanceVirtualClock(start - ClockMs());
        ResetFrameTimer();
    }
    void TearDown() override {
        UseVirtualClock(false);
        ResetFrameTimer();
    }
    static void Frame(double ms) {
        AdvanceVirtualClock(ms);
        MarkFrameTime(0);
    }
};

TEST_F(FrameTimerTest, FirstFrameGivesFiveFpsAndStartsTheSecond) {
    MarkFrameTime(0);
    EXPECT_FLOAT_EQ(g_frameTimer.fps, 5.0f);
    EXPECT_FLOAT_EQ(g_frameTimer.maxFps, 5.0f);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 0);
    EXPECT_EQ(g_frameTimer.frameTimes.size(), 100u);
}

// Each dt is whole milliseconds, yet their sum keeps pace with the clock: no frame's fraction is
// lost, and frames shorter than a millisecond still add up.
TEST_F(FrameTimerTest, GameTimeTracksTheClock) {
    for (const double frameMs : {16.6667, 0.3, 7.25, 33.9}) {
        ResetFrameTimer();
        MarkFrameTime(0);
        double gameSeconds = 0.0;
        constexpr int kFrames = 600;
        for (int i = 0; i < kFrames; ++i) {
            Frame(frameMs);
            const double ms = g_frameTimer.delta[0] * 1000.0;
            EXPECT_NEAR(ms, std::round(ms), 1e-9) << frameMs;
            gameSeconds += g_frameTimer.delta[0];
        }
        EXPECT_NEAR(gameSeconds, kFrames * frameMs / 1000.0, 0.001) << frameMs;
    }
}

TEST_F(FrameTimerTest, HistoryClampsAt100Ms) {
    MarkFrameTime(0);
    Frame(250.0);
    EXPECT_DOUBLE_EQ(g_frameTimer.delta[0], 0.250);
    EXPECT_DOUBLE_EQ(g_frameTimer.frameTimes.back(), 100.0);
    EXPECT_EQ(g_frameTimer.frameTimes.size(), 100u);
}

// A fixed frame time is every frame's dt exactly, while the FPS figures still follow the clock.
TEST_F(FrameTimerTest, FixedFrameTimeIsEveryFramesDelta) {
    SetFixedFrameTime(0.0166667);
    MarkFrameTime(0);
    for (int i = 0; i < 100; ++i) {
        Frame(16.6667);
        ASSERT_EQ(g_frameTimer.delta[0], 0.0166667) << "frame " << i;
    }
    EXPECT_DOUBLE_EQ(g_frameTimer.frameTimes.back(), 16.6667);
    EXPECT_NEAR(g_frameTimer.fps, 60.0f, 0.5f);
}

TEST_F(FrameTimerTest, FpsOverTheWindowAndItsHighest) {
    MarkFrameTime(0);
    for (int i = 0; i < 3; ++i) Frame(50.0);
    EXPECT_FLOAT_EQ(g_frameTimer.fps, 5.0f);  // the window is not over yet
    Frame(50.0);                              // four frames in 200 ms
    EXPECT_FLOAT_EQ(g_frameTimer.fps, 20.0f);
    Frame(300.0);
    EXPECT_FLOAT_EQ(g_frameTimer.fps, 1000.0f / 300.0f);
    EXPECT_FLOAT_EQ(g_frameTimer.maxFps, 20.0f);
}

TEST_F(FrameTimerTest, FramesThisSecondRestartsAtEachSecondBoundary) {
    MarkFrameTime(0);
    Frame(400.0);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 1);
    Frame(400.0);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 2);
    Frame(200.0);  // exactly one second after the first frame
    EXPECT_EQ(g_frameTimer.framesThisSecond, 0);
    // After a long stall the window catches up one second per frame.
    Frame(3000.0);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 0);
    Frame(1.0);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 0);
}

TEST_F(FrameTimerTest, OtherPointsLeaveTheFrameFiguresAlone) {
    MarkFrameTime(0);
    const size_t before = g_frameTimer.frameTimes.size();
    AdvanceVirtualClock(5.0);
    MarkFrameTime(1);
    AdvanceVirtualClock(7.0);
    MarkFrameTime(1);
    EXPECT_DOUBLE_EQ(g_frameTimer.delta[1], 0.007);
    MarkFrameTime(600);  // no such point: ignored
    EXPECT_EQ(g_frameTimer.frameTimes.size(), before);
    EXPECT_EQ(g_frameTimer.framesThisSecond, 0);
}

// Figures the CPU tests hand to the sampler.
struct FakeCpu {
    uint64_t tick = 0;
    uint64_t systemKernel = 0, systemUser = 0, processKernel = 0, processUser = 0;
    bool fail = false;
    bool reenter = false;  // sample again from inside the measurement
    int16_t reenteredResult = 0;
};
FakeCpu g_fake;

const CpuSampleSource kFakeSource{[] { return g_fake.tick; },
                                  [](uint64_t* idle, uint64_t* kernel, uint64_t* user) {
                                      if (g_fake.reenter) {
                                          g_fake.reenter = false;
                                          g_fake.reenteredResult = SampleCpuUsage();
                                      }
                                      *idle = 0;
                                      *kernel = g_fake.systemKernel;
                                      *user = g_fake.systemUser;
                                      return !g_fake.fail;
                                  },
                                  [](uint64_t* kernel, uint64_t* user) {
                                      *kernel = g_fake.processKernel;
                                      *user = g_fake.processUser;
                                      return !g_fake.fail;
                                  }};

class CpuSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = FakeCpu{};
        ResetCpuSampler(&kFakeSource);
    }
    void TearDown() override { ResetCpuSampler(nullptr); }
    // Moves the fake clock and times on: system busy+idle, process time.
    static void Advance(uint64_t ms, uint64_t system, uint64_t process) {
        g_fake.tick += ms;
        g_fake.systemKernel += system / 2;
        g_fake.systemUser += system - system / 2;
        g_fake.processUser += process;
    }
};

TEST_F(CpuSamplerTest, FirstSampleOnlyRecordsThenShareOfTheMachine) {
    Advance(1000, 0, 0);
    EXPECT_EQ(SampleCpuUsage(), -1);
    EXPECT_EQ(g_cpuUsageShown, 0);
    EXPECT_EQ(g_cpuHistory.size(), 100u);

    Advance(201, 1000, 250);
    EXPECT_EQ(SampleCpuUsage(), 25);
    EXPECT_EQ(g_cpuHistory.back(), 25);
    EXPECT_EQ(g_cpuHistory.size(), 100u);

    Advance(300, 1000, 1500);  // more than one processor's worth: raw above 100, shown 100
    EXPECT_EQ(SampleCpuUsage(), 150);
    EXPECT_EQ(g_cpuUsageShown, 100);
    EXPECT_EQ(g_cpuHistory.back(), 100);
}

TEST_F(CpuSamplerTest, NoSampleOrHistoryWithin200Ms) {
    Advance(1000, 0, 0);
    SampleCpuUsage();
    g_cpuHistory.back() = 77;  // marks the newest entry
    Advance(200, 1000, 500);
    EXPECT_EQ(SampleCpuUsage(), -1);
    EXPECT_EQ(g_cpuHistory.back(), 77);

    Advance(1, 0, 0);  // 201 ms after the last sample
    EXPECT_EQ(SampleCpuUsage(), 50);
    EXPECT_EQ(g_cpuHistory.back(), 50);
}

TEST_F(CpuSamplerTest, FailedQueryChangesNothing) {
    Advance(1000, 0, 0);
    SampleCpuUsage();
    g_cpuHistory.back() = 77;
    g_fake.fail = true;
    Advance(500, 1000, 500);
    EXPECT_EQ(SampleCpuUsage(), -1);
    EXPECT_EQ(g_cpuHistory.back(), 77);
    g_fake.fail = false;
    EXPECT_EQ(SampleCpuUsage(), 50);  // the earlier sample still counts as the previous one
}

TEST_F(CpuSamplerTest, ReenteredCallOnlyRecordsTheCurrentValue) {
    Advance(1000, 0, 0);
    SampleCpuUsage();
    Advance(300, 1000, 300);
    SampleCpuUsage();  // 30
    g_cpuHistory.back() = 77;
    Advance(300, 1000, 600);
    g_fake.reenter = true;
    EXPECT_EQ(SampleCpuUsage(), 60);
    EXPECT_EQ(g_fake.reenteredResult, 30);  // the value before the measurement
    EXPECT_EQ(g_cpuHistory[98], 30);
    EXPECT_EQ(g_cpuHistory[99], 60);
    EXPECT_EQ(g_cpuHistory[97], 77);
}

}  // namespace

// The program's own source spaces samples in real time: under a fixed frame time the virtual
// clock runs far ahead of it, and would call for a sample every few short frames.
TEST(CpuSamplerClockTest, AFixedFrameTimeDoesNotSpeedUpTheSamples) {
    ResetCpuSampler(nullptr);
    UseVirtualClock(true);
    SampleCpuUsage();
    const size_t sampled = g_cpuHistory.size();
    g_cpuHistory.back() = 77;  // marks the newest entry
    AdvanceVirtualClock(1000.0);
    SampleCpuUsage();
    EXPECT_EQ(g_cpuHistory.back(), 77) << "no new sample: hardly any real time has passed";
    EXPECT_EQ(g_cpuHistory.size(), sampled);
    UseVirtualClock(false);
    ResetCpuSampler(nullptr);
}
