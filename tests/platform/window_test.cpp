// The main window on SDL's offscreen driver: size checks, closing into WM_DESTROY, dispatch to
// the window's procedure, stale messages of a destroyed window, and non-blocking message boxes.
#include <gtest/gtest.h>

#include "headless_platform.h"
#include "platform/win32.h"

namespace {

struct ProcedureLog {
    int calls = 0;
    uint32_t lastMessage = 0;
};
ProcedureLog s_procedureLog;

int64_t RecordingProcedure(WindowHandle, uint32_t message, uint64_t, int64_t) {
    ++s_procedureLog.calls;
    s_procedureLog.lastMessage = message;
    return 7;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        s_procedureLog = {};
    }
    void TearDown() override { ClearMessageQueue(); }

    // A window destroyed when the test ends, also when an assertion ends it early, so no later
    // test finds it as the oldest (main) window.
    struct WindowGuard {
        WindowHandle window;
        ~WindowGuard() { DestroyPlatformWindow(window); }
    };

    static WindowHandle CreateTestWindow() {
        WindowDesc desc;
        desc.title = L"Brenlow test";
        desc.width = 320;
        desc.height = 200;
        desc.procedure = RecordingProcedure;
        return CreatePlatformWindow(desc);
    }
};

struct SizeCase {
    int32_t width, height;
};

TEST_F(MainWindowTest, RefusesSizesOutsideOneTo16384) {
    const SizeCase cases[] = {{0, 100}, {100, 0}, {-5, 100}, {100, -1}, {16385, 100}, {100, 16385}};
    for (const SizeCase& c : cases) {
        WindowDesc desc;
        desc.width = c.width;
        desc.height = c.height;
        EXPECT_EQ(CreatePlatformWindow(desc), nullptr) << c.width << "x" << c.height;
    }
}

TEST_F(MainWindowTest, CreatedWindowHasNativeHandleAndCloseBecomesOneDestroy) {
    WindowHandle window = CreateTestWindow();
    const WindowGuard guard{window};
    ASSERT_NE(window, nullptr);
    EXPECT_NE(GetNativeWindow(window), nullptr);
    ShowWindow(window, SW_SHOW);
    DrainMessages();

    // Closing the window and SDL's quit both arrive; the program must see one WM_DESTROY.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(GetNativeWindow(window)));
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);

    // SDL's quit goes to the main window: ours, unless an earlier test in this process left an
    // older window open, which then gets that WM_DESTROY instead.
    std::vector<Message> ours;
    for (const Message& message : DrainMessages()) {
        EXPECT_EQ(message.message, WM_DESTROY);
        if (message.window == window) ours.push_back(message);
    }
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(DispatchMessage(ours[0]), 7);
    EXPECT_EQ(s_procedureLog.calls, 1);
    EXPECT_EQ(s_procedureLog.lastMessage, WM_DESTROY);
}

TEST_F(MainWindowTest, DestroyedWindowsMessagesAreDroppedAndNeverDispatched) {
    WindowHandle window = CreateTestWindow();
    const WindowGuard guard{window};
    ASSERT_NE(window, nullptr);
    DrainMessages();
    Message message;
    message.window = window;
    message.message = WM_KEYDOWN;
    PostMessageToQueue(message);
    DestroyPlatformWindow(window);

    EXPECT_TRUE(DrainMessages().empty());
    EXPECT_EQ(DispatchMessage(message), 0);  // a stale copy reaches no procedure
    EXPECT_EQ(s_procedureLog.calls, 0);
    EXPECT_EQ(GetNativeWindow(window), nullptr);
}

TEST_F(MainWindowTest, HeadlessRunIsDetectedAndMessageBoxReturnsAtOnceOnStandardError) {
    EXPECT_TRUE(IsHeadless());  // the offscreen driver
    ::testing::internal::CaptureStderr();
    MessageBox(nullptr, L"Shaders initialization failed! Program will now terminate.", L"Error");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Shaders initialization failed! Program will now terminate.\n");
}

TEST_F(MainWindowTest, DesktopRectStartsAtOrigin) {
    const Rect desktop = GetDesktopRect();
    EXPECT_EQ(desktop.left, 0);
    EXPECT_EQ(desktop.top, 0);
    EXPECT_GT(desktop.right, 0);
    EXPECT_GT(desktop.bottom, 0);
}

TEST_F(MainWindowTest, CursorCaptureCallsAreSafeWithoutFocus) {
    WindowHandle window = CreateTestWindow();
    const WindowGuard guard{window};
    ASSERT_NE(window, nullptr);
    const Rect clip{0, 0, 320, 200};
    for (int frame = 0; frame < 3; ++frame) {
        ShowCursor(false);
        ClipCursor(&clip);
    }
    if (GetFocus() == nullptr) {
        EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    }
    ShowCursor(true);
    ClipCursor(nullptr);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

}  // namespace
