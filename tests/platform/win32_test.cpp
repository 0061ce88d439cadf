// The Win32-style window and message layer over SDL's offscreen driver. The main window: size
// checks, closing into WM_DESTROY, dispatch to the window's procedure, stale messages of a
// destroyed window, and non-blocking message boxes. The message queue: SDL keyboard, text, mouse
// and quit events become the Win32-style messages and raw records the input code reads, in the
// order they happened.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstring>

#include "headless_platform.h"
#include "platform/raw_input.h"

namespace {

// Window procedures are plain functions, so their calls are recorded in one namespace-level
// object. SetUp clears it before each test of the fixture, because the tests compare exact call
// counts and a count left by an earlier test would break them.
struct ProcedureLog {
    int calls = 0;
    uint32_t lastMessage = 0;
};
ProcedureLog s_procedureLog;

// Returns 7 so that a test can tell a dispatch that reached this procedure from one that reached
// none, for which DispatchMessage gives 0.
int64_t RecordingProcedure(WindowHandle, uint32_t message, uint64_t, int64_t) {
    ++s_procedureLog.calls;
    s_procedureLog.lastMessage = message;
    return 7;
}

class MainWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs against a platform
    // that did not start.
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        s_procedureLog = {};
    }
    // The queue outlives the test, so anything still waiting would turn up in the next test's
    // DrainMessages. A WindowGuard in the test body has already run by now, so messages caused by
    // destroying its window go too.
    void TearDown() override { ClearMessageQueue(); }

    // A window destroyed when the test ends, also when an assertion ends it early, so no later
    // test finds it as the oldest (main) window.
    struct WindowGuard {
        WindowHandle window;
        // The tests build their guard before they check the handle, and one of them destroys its
        // window itself. This call therefore also happens with a null handle or an already
        // destroyed one, and relies on DestroyPlatformWindow accepting both.
        ~WindowGuard() { DestroyPlatformWindow(window); }
    };

    // Returns null when the window cannot be created, so callers assert on the handle before using
    // it.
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
    // Each case breaks one bound on one side and keeps the other at a valid 100, so a wrongly
    // accepted case points to a single check. 16385 is the first size above the limit.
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
    // Discards what creating and showing the window queued. The loop below expects nothing but
    // WM_DESTROY and would fail on those messages.
    DrainMessages();

    // Closing the window and SDL's quit both arrive; the program must see one WM_DESTROY.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL events name their window by number, not by pointer, so the close event needs this ID to
    // be traced back to our handle.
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
    // One is the right count in either situation. If ours is the main window, close and quit both
    // aim at it and must merge into one message; if an older window is the main one, only the
    // close reaches ours.
    ASSERT_EQ(ours.size(), 1u);
    // The 7 comes from RecordingProcedure, which shows that DispatchMessage hands back the
    // procedure's own result.
    EXPECT_EQ(DispatchMessage(ours[0]), 7);
    EXPECT_EQ(s_procedureLog.calls, 1);
    EXPECT_EQ(s_procedureLog.lastMessage, WM_DESTROY);
}

TEST_F(MainWindowTest, DestroyedWindowsMessagesAreDroppedAndNeverDispatched) {
    WindowHandle window = CreateTestWindow();
    const WindowGuard guard{window};
    ASSERT_NE(window, nullptr);
    // Empties the queue of creation messages, so the posted key message is the only one that can
    // be waiting when the window goes.
    DrainMessages();
    Message message;
    message.window = window;
    message.message = WM_KEYDOWN;
    PostMessageToQueue(message);
    // The message is already queued when its window goes, and the local copy survives as well. The
    // checks below cover both ways a stale message could reach the procedure: through the queue
    // and by direct dispatch.
    DestroyPlatformWindow(window);

    EXPECT_TRUE(DrainMessages().empty());
    EXPECT_EQ(DispatchMessage(message), 0);  // a stale copy reaches no procedure
    EXPECT_EQ(s_procedureLog.calls, 0);
    // A stale handle must look up to null and not to the SDL window that has been destroyed.
    EXPECT_EQ(GetNativeWindow(window), nullptr);
}

TEST_F(MainWindowTest, HeadlessRunIsDetectedAndMessageBoxReturnsAtOnceOnStandardError) {
    EXPECT_TRUE(IsHeadless());  // the offscreen driver
    ::testing::internal::CaptureStderr();
    // A box that waited for a click would hang the test here. The text goes to standard error as
    // title, colon, space, text and newline, which is why the capture has to start before this
    // call.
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
    // Hides and clips repeatedly without a release in between, as a caller that does so every
    // frame would.
    for (int frame = 0; frame < 3; ++frame) {
        ShowCursor(false);
        ClipCursor(&clip);
    }
    // Whether the offscreen driver gives the window focus is left open. Only without focus must
    // the mouse stay uncaptured at this point, so the check is conditional; after the release
    // below it holds either way.
    if (GetFocus() == nullptr) {
        EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    }
    ShowCursor(true);
    ClipCursor(nullptr);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

}  // namespace

namespace {

class MessageQueueTest : public ::testing::Test {
protected:
    // Raw records are made only while raw input is registered, so the tests start with it on.
    // Those that need it off switch it off themselves.
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        ASSERT_TRUE(SetRawInputRegistered(true));
    }
    // Both switches outlast a test, so they are put back here even if an assertion ended the test
    // between setting and resetting them.
    void TearDown() override {
        SetDeviceInputIgnored(false);
        SetRawInputRegistered(false);
        ClearMessageQueue();
    }
};

// SDL_PushEvent only queues the event and leaves SDL's own keyboard state alone, so the modifiers
// and the repeat mark must travel in the event. The keycode stays zero, and the key is known by
// its scancode alone. A failed ASSERT leaves this helper, not the calling test.
void PushKey(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the array holds. The event was zeroed, so the last byte
    // stays a terminator even when longer text is cut.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// SDL copies the event into its queue, so passing a local or temporary one is enough.
void PushEvent(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// The scancode is a plain integer so that the table can also hold values outside SDL's
// enumeration, such as -1.
struct ScancodeCase {
    int32_t scancode;
    uint16_t virtualKey;
};

// Needs no fixture, since the mapping is called directly without a window or queue. Left and right
// modifiers have codes of their own, while both Enter keys share 0x0D. A result of 0 means the key
// has no code.
TEST(VirtualKeyFromScancodeTest, NamesKeysByUsLayoutPosition) {
    const ScancodeCase cases[] = {
        {SDL_SCANCODE_A, 0x41},
        {SDL_SCANCODE_Z, 0x5A},
        {SDL_SCANCODE_1, 0x31},
        {SDL_SCANCODE_0, 0x30},
        {SDL_SCANCODE_GRAVE, 0xC0},
        {SDL_SCANCODE_LSHIFT, 0xA0},
        {SDL_SCANCODE_RSHIFT, 0xA1},
        {SDL_SCANCODE_LCTRL, 0xA2},
        {SDL_SCANCODE_RALT, 0xA5},
        {SDL_SCANCODE_F1, 0x70},
        {SDL_SCANCODE_F12, 0x7B},
        {SDL_SCANCODE_F24, 0x87},
        {SDL_SCANCODE_KP_0, 0x60},
        {SDL_SCANCODE_KP_9, 0x69},
        {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F},
        {SDL_SCANCODE_KP_ENTER, 0x0D},
        {SDL_SCANCODE_RETURN, 0x0D},
        {SDL_SCANCODE_ESCAPE, 0x1B},
        {SDL_SCANCODE_UP, 0x26},
        {SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDL_SCANCODE_PRINTSCREEN, 0x2C},
        {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        {SDL_SCANCODE_SLASH, 0xBF},
        {SDL_SCANCODE_LGUI, 0x5B},
        {SDL_SCANCODE_APPLICATION, 0x5D},
        // Keys we give no code, and values outside SDL's range.
        {SDL_SCANCODE_MUTE, 0},
        {SDL_SCANCODE_UNKNOWN, 0},
        {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const ScancodeCase& c : cases)
        EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.virtualKey) << "scancode " << c.scancode;
}

TEST_F(MessageQueueTest, KeyDownGivesRawRecordThenKeyDownThenCharacter) {
    PushKey(SDL_SCANCODE_A, true);
    PushText("a");
    const std::vector<Message> messages = DrainMessages();
    // Asserts the count first, because the checks below index the list and would read past its end
    // if a message were absent.
    ASSERT_EQ(messages.size(), 3u);

    EXPECT_EQ(messages[0].message, WM_INPUT);
    const RawInput record = ReadRawRecord(messages[0]);
    EXPECT_EQ(record.header.type, RIM_TYPEKEYBOARD);
    EXPECT_EQ(record.data.keyboard.virtualKey, 0x41);
    EXPECT_EQ(record.data.keyboard.message, WM_KEYDOWN);

    EXPECT_EQ(messages[1].message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].wParam, 0x41u);
    // The scan code sits from bit 16 up: 0x1E shifted by 16 is 0x001E0000, plus the repeat count
    // 1. The top three bits are zero because this is a fresh press without Alt.
    EXPECT_EQ(messages[1].lParam, 0x001E0001);  // repeat count 1, scan code 0x1E

    EXPECT_EQ(messages[2].message, WM_CHAR);
    EXPECT_EQ(messages[2].wParam, static_cast<uint64_t>('a'));
}

struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    bool down;
    Uint16 mod;
    bool repeat;
    uint32_t message;
    // A release always has bits 30 and 31 set, hence 3u << 30; with Alt held bit 29 joins them,
    // giving 7u << 29.
    uint32_t flagBits;  // bits 29 (Alt), 30 (was down), 31 (going up) of lParam
};

TEST_F(MessageQueueTest, KeyMessagesCarryWindowsKindAndStateBits) {
    // Message kind and Alt bit are separate questions. F10 is a system key although bit 29 is
    // clear, and AltGr typing is an ordinary WM_KEYDOWN although bit 29 is set, because Ctrl is
    // held too.
    const KeyCase cases[] = {
        {"plain press", SDL_SCANCODE_A, true, KMOD_NONE, false, WM_KEYDOWN, 0},
        {"auto-repeat", SDL_SCANCODE_A, true, KMOD_NONE, true, WM_KEYDOWN, 1u << 30},
        {"release", SDL_SCANCODE_A, false, KMOD_NONE, false, WM_KEYUP, 3u << 30},
        {"with Alt held", SDL_SCANCODE_A, true, KMOD_LALT, false, WM_SYSKEYDOWN, 1u << 29},
        {"released with Alt held", SDL_SCANCODE_A, false, KMOD_LALT, false, WM_SYSKEYUP, 7u << 29},
        {"F10", SDL_SCANCODE_F10, true, KMOD_NONE, false, WM_SYSKEYDOWN, 0},
        {"Alt itself", SDL_SCANCODE_LALT, true, KMOD_LALT, false, WM_SYSKEYDOWN, 1u << 29},
        {"AltGr typing (Ctrl+Alt)", SDL_SCANCODE_Q, true, KMOD_RALT | KMOD_LCTRL, false, WM_KEYDOWN,
         1u << 29},
        {"Shift is not a system key", SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT, false, WM_KEYDOWN, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        PushKey(c.scancode, c.down, c.mod, c.repeat);
        const std::vector<Message> messages = DrainMessages();
        // The raw record and the key message. No WM_CHAR follows, since characters come from SDL's
        // text events and none was pushed.
        ASSERT_EQ(messages.size(), 2u);
        const RawInput record = ReadRawRecord(messages[0]);
        EXPECT_EQ(record.data.keyboard.message, c.message);
        EXPECT_EQ(record.data.keyboard.virtualKey, VirtualKeyFromScancode(c.scancode));
        EXPECT_EQ(messages[1].message, c.message);
        EXPECT_EQ(messages[1].wParam, VirtualKeyFromScancode(c.scancode));
        // The mask keeps bits 29 to 31 only, as the scan code below them differs from key to key.
        // The low 16 bits, checked next, hold a repeat count of 1 even for an auto-repeat.
        EXPECT_EQ(static_cast<uint32_t>(messages[1].lParam) & 0xE0000000u, c.flagBits);
        EXPECT_EQ(static_cast<uint32_t>(messages[1].lParam) & 0xFFFFu, 1u);
    }
}

// The Mute key maps to virtual key 0, and such a key must yield neither a raw record nor a key
// message.
TEST_F(MessageQueueTest, UnmappedKeyProducesNothing) {
    PushKey(SDL_SCANCODE_MUTE, true);
    EXPECT_TRUE(DrainMessages().empty());
}

TEST_F(MessageQueueTest, UnregisteredKeyboardStillGetsLegacyMessagesButNoRawRecord) {
    // Undoes the registration made by SetUp. The key message must not depend on it.
    ASSERT_TRUE(SetRawInputRegistered(false));
    PushKey(SDL_SCANCODE_SPACE, true);
    const std::vector<Message> messages = DrainMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, 0x20u);
}

// One WM_CHAR per wide character: a code point each where wchar_t has 32 bits, the two halves of
// a surrogate pair beyond U+FFFF where it has 16 (as Windows sends them).
TEST_F(MessageQueueTest, TextBecomesOneMessagePerWideCharacter) {
    PushText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // é € 😀
    const std::vector<Message> messages = DrainMessages();
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten, 0x200, added to 0xDC00 give 0xDE00. The other two characters fit in 16 bits
    // and are the same in both lists.
    const std::vector<uint64_t> expected = sizeof(wchar_t) == 4
                                               ? std::vector<uint64_t>{0xE9, 0x20AC, 0x1F600}
                                               : std::vector<uint64_t>{0xE9, 0x20AC, 0xD83D, 0xDE00};
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].message, WM_CHAR);
        EXPECT_EQ(messages[i].wParam, expected[i]);
    }
}

TEST_F(MessageQueueTest, MouseMotionIsRelativeRawRecord) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    PushEvent(motion);
    const std::vector<Message> messages = DrainMessages();
    // The raw record is all that motion yields; there is no separate mouse-move message. The signs
    // of both offsets pass through unchanged.
    ASSERT_EQ(messages.size(), 1u);
    const RawInput record = ReadRawRecord(messages[0]);
    EXPECT_EQ(record.header.type, RIM_TYPEMOUSE);
    EXPECT_EQ(record.data.mouse.lastX, 5);
    EXPECT_EQ(record.data.mouse.lastY, -3);
    EXPECT_EQ(record.data.mouse.buttonFlags, 0);
}

struct ButtonCase {
    Uint8 button;
    bool down;
    uint16_t flag;
};

// SDL numbers the middle button 2 and the right one 3, while the Windows flags put right before
// middle, so the mapping must go by name. The flags are compared whole, so an extra bit fails as
// well.
TEST_F(MessageQueueTest, MouseButtonsGiveWindowsTransitionFlags) {
    const ButtonCase cases[] = {
        {SDL_BUTTON_LEFT, true, RI_MOUSE_LEFT_BUTTON_DOWN},
        {SDL_BUTTON_LEFT, false, RI_MOUSE_LEFT_BUTTON_UP},
        {SDL_BUTTON_RIGHT, true, RI_MOUSE_RIGHT_BUTTON_DOWN},
        {SDL_BUTTON_RIGHT, false, RI_MOUSE_RIGHT_BUTTON_UP},
        {SDL_BUTTON_MIDDLE, true, RI_MOUSE_MIDDLE_BUTTON_DOWN},
        {SDL_BUTTON_MIDDLE, false, RI_MOUSE_MIDDLE_BUTTON_UP},
        {SDL_BUTTON_X1, true, RI_MOUSE_BUTTON_4_DOWN},
        {SDL_BUTTON_X2, false, RI_MOUSE_BUTTON_5_UP},
    };
    for (const ButtonCase& c : cases) {
        SDL_Event event{};
        event.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = c.button;
        event.button.state = c.down ? SDL_PRESSED : SDL_RELEASED;
        PushEvent(event);
        const std::vector<Message> messages = DrainMessages();
        ASSERT_EQ(messages.size(), 1u) << "button " << int(c.button);
        EXPECT_EQ(ReadRawRecord(messages[0]).data.mouse.buttonFlags, c.flag) << "button " << int(c.button);
    }
}

struct WheelCase {
    int32_t notches;
    float precise;
    Uint32 direction;
    int16_t units;
};

TEST_F(MessageQueueTest, WheelGives120UnitsPerNotchPositiveAwayFromUser) {
    // The whole notch count applies where the precise value is zero; otherwise the precise value
    // does, so 0.5 gives 60. A flipped direction negates the result. 400 notches would be 48000,
    // beyond a signed 16-bit value, and must stop at 32767 without wrapping round to a negative
    // turn.
    const WheelCase cases[] = {
        {1, 0.0f, SDL_MOUSEWHEEL_NORMAL, 120},     {-2, 0.0f, SDL_MOUSEWHEEL_NORMAL, -240},
        {1, 0.0f, SDL_MOUSEWHEEL_FLIPPED, -120},   {0, 0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
        {400, 0.0f, SDL_MOUSEWHEEL_NORMAL, 32767},  // clamped to the record's 16 bits
    };
    for (const WheelCase& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = c.notches;
        event.wheel.preciseY = c.precise;
        event.wheel.direction = c.direction;
        PushEvent(event);
        const std::vector<Message> messages = DrainMessages();
        ASSERT_EQ(messages.size(), 1u);
        const RawInput record = ReadRawRecord(messages[0]);
        EXPECT_EQ(record.data.mouse.buttonFlags, RI_MOUSE_WHEEL);
        // The wheel amount is a signed number kept in 16 bits, so -240 is stored there as 0xFF10
        // and needs the cast to compare correctly.
        EXPECT_EQ(static_cast<int16_t>(record.data.mouse.buttonData), c.units) << "notches " << c.notches;
    }
}

// Unlike keys, mouse motion has no second message to fall back on, so without registration nothing
// arrives.
TEST_F(MessageQueueTest, UnregisteredMouseProducesNoRecords) {
    ASSERT_TRUE(SetRawInputRegistered(false));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 1;
    PushEvent(motion);
    EXPECT_TRUE(DrainMessages().empty());
}

TEST_F(MessageQueueTest, PostQuitMessageQueuesQuitWithCodeAfterEarlierMessages) {
    Message posted;
    posted.message = WM_KEYDOWN;
    posted.wParam = 0x46;
    PostMessageToQueue(posted);
    // The exit code travels in wParam, and the quit takes its place behind the message posted
    // before it.
    PostQuitMessage(3);
    const std::vector<Message> messages = DrainMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message, WM_QUIT);
    EXPECT_EQ(messages[1].window, nullptr);
    EXPECT_EQ(messages[1].wParam, 3u);
    EXPECT_EQ(DispatchMessage(messages[1]), 0);  // no window: the default handling
}

TEST_F(MessageQueueTest, PeekWithoutRemovalLeavesTheMessageAtTheHead) {
    Message first, second;
    first.message = WM_CHAR;
    first.wParam = 0x61;
    second.message = WM_KEYDOWN;
    PostMessageToQueue(first);
    PostMessageToQueue(second);
    Message looked;
    ASSERT_TRUE(PeekMessage(&looked, PM_NOREMOVE));
    EXPECT_EQ(looked.message, WM_CHAR);
    // The second look must find the same message; had the first one removed it, this would be the
    // WM_KEYDOWN.
    ASSERT_TRUE(PeekMessage(&looked, PM_NOREMOVE));
    EXPECT_EQ(looked.wParam, 0x61u);
    const std::vector<Message> messages = DrainMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_CHAR);
    EXPECT_EQ(messages[1].message, WM_KEYDOWN);
    // On an empty queue PeekMessage reports false.
    EXPECT_FALSE(PeekMessage(&looked, PM_NOREMOVE));
}

// What a replay relies on: while device input is ignored, everything the keyboard, mouse and
// controllers send is dropped on arrival, and messages posted to the queue still come through.
TEST_F(MessageQueueTest, IgnoredDeviceInputIsDroppedWhilePostedMessagesArrive) {
    // Both halves of the test push this same batch, so the ignore switch alone accounts for the
    // different results.
    auto pushDeviceInput = [] {
        PushKey(SDL_SCANCODE_A, true);
        PushText("a");
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = 3;
        PushEvent(event);
        event = {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        PushEvent(event);
        event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = 1;
        PushEvent(event);
        event = {};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.value = 1000;
        PushEvent(event);
    };
    Message posted;
    posted.message = WM_KEYDOWN;
    posted.wParam = 0x46;

    SetDeviceInputIgnored(true);
    pushDeviceInput();
    // Posted after the device input and while it is still ignored, so the single message left
    // shows both that the input was dropped and that posting is unaffected.
    PostMessageToQueue(posted);
    std::vector<Message> messages = DrainMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 0x46u);

    // Heard again: a raw record, key-down and character for the key, one record for each of the rest.
    SetDeviceInputIgnored(false);
    pushDeviceInput();
    messages = DrainMessages();
    // Three messages for the key and its text, and one each for motion, button, wheel and
    // controller axis make 7. Had the first batch been held back instead of dropped, it would come
    // out now and the count would be higher.
    EXPECT_EQ(messages.size(), 7u);
}

TEST_F(MessageQueueTest, ClearMessageQueueDropsMessagesAndRecords) {
    RawInput record;
    record.header.type = RIM_TYPEHID;
    // The returned handle is what GetRawInputData looks the record up by, so it is kept to ask for
    // the record after the clearing.
    const int64_t handle = PostRawInput(record);
    ClearMessageQueue();
    EXPECT_TRUE(DrainMessages().empty());
    uint32_t size = 0;
    // With a null buffer this only asks for the record's size, which would succeed for a live
    // handle. The error value shows that the record went together with its message.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RawInputHeader)), uint32_t(-1));
}

}  // namespace
