// Raw input records: the Windows read protocol (size query, copy, refusals with a reason),
// registration checks, and the bound on how many records are kept.
#include "platform/raw_input.h"

#include <gtest/gtest.h>

#include "headless_platform.h"
#include "platform/win32.h"

namespace {

// The read returns an unsigned count, so failure is 0xFFFFFFFF and a test for a negative result
// would never see it.
constexpr uint32_t kFailed = static_cast<uint32_t>(-1);

class RawInputRecordTest : public ::testing::Test {
protected:
    // The queue outlives a single test, so it is emptied on both sides: a message left by an
    // earlier test would be the first one peeked here.
    void SetUp() override { ClearMessageQueue(); }
    void TearDown() override { ClearMessageQueue(); }

    // Queues a mouse record whose lastX tells it apart from others, and returns the handle under
    // which it can be read back.
    static int64_t PostMouseRecord(int32_t x) {
        RawInput record;
        record.header.type = RIM_TYPEMOUSE;
        record.data.mouse.lastX = x;
        record.data.mouse.buttonFlags = RI_MOUSE_WHEEL;
        // The wheel distance is signed but its field is not: -120 is stored as 65416 (0xFF88), and
        // a reader must cast it back to int16_t to get -120.
        record.data.mouse.buttonData = static_cast<uint16_t>(int16_t{-120});
        return PostRawInput(record);
    }
};

TEST_F(RawInputRecordTest, SizeQueryThenCopyReturnsTheWholeRecord) {
    const int64_t handle = PostMouseRecord(42);
    Message message;
    // Peeking takes the message off the queue, yet its record can still be read through the handle
    // afterwards.
    ASSERT_TRUE(PeekMessage(&message));
    EXPECT_EQ(message.message, WM_INPUT);
    EXPECT_EQ(message.lParam, handle);

    uint32_t size = 0;
    // With a null buffer nothing is copied: the call returns 0 and writes the needed byte count
    // into size.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RawInputHeader)), 0u);
    EXPECT_EQ(size, sizeof(RawInput));

    RawInput record;
    // The size from the query now serves as the buffer's capacity. Reading does not use the record
    // up, since the same handle is read again below.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, sizeof(RawInputHeader)), size);
    EXPECT_EQ(record.header.type, RIM_TYPEMOUSE);
    EXPECT_EQ(record.header.size, sizeof(RawInput));
    EXPECT_EQ(record.data.mouse.lastX, 42);
    EXPECT_EQ(static_cast<int16_t>(record.data.mouse.buttonData), -120);

    // The 16-byte header size of the Windows layout is accepted too.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &record, &size, 16), size);
}

struct RefusalCase {
    const char* what;
    // Minus the handle itself gives handle 0.
    int64_t handleOffset;  // added to a valid handle
    uint32_t command;
    bool withData;
    uint32_t size;
    uint32_t headerSize;
    int error;
};

// Rows spoil a valid read in different ways, so the error code can be tied to its cause. The null
// handle row passes no buffer, which shows that a size query needs a known handle too.
TEST_F(RawInputRecordTest, BadReadsFailWithReason) {
    const int64_t handle = PostMouseRecord(1);
    const RefusalCase cases[] = {
        {"buffer too small", 0, RID_INPUT, true, sizeof(RawInput) - 1, sizeof(RawInputHeader), ENOBUFS},
        {"unknown handle", 1000, RID_INPUT, true, sizeof(RawInput), sizeof(RawInputHeader), EBADF},
        {"null handle", -handle, RID_INPUT, false, 0, sizeof(RawInputHeader), EBADF},
        {"wrong command", 0, 0x10000005, true, sizeof(RawInput), sizeof(RawInputHeader), EINVAL},
        {"wrong header size", 0, RID_INPUT, true, sizeof(RawInput), 12, EINVAL},
    };
    for (const RefusalCase& c : cases) {
        // Cleared for each row, or the code left by the row before could satisfy the check.
        SetLastError(0);
        RawInput record;
        // A copy, because the call takes a pointer to a size it may write and the row is const.
        uint32_t size = c.size;
        EXPECT_EQ(GetRawInputData(handle + c.handleOffset, c.command, c.withData ? &record : nullptr, &size,
                                  c.headerSize),
                  kFailed)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The size pointer is required even for a size query, as the answer has nowhere else to go.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, nullptr, sizeof(RawInputHeader)), kFailed);
}

TEST_F(RawInputRecordTest, QueueKeepsOnlyTheNewestRecords) {
    const int64_t oldest = PostMouseRecord(0);
    int64_t newest = oldest;
    // With the first one, 10001 records are posted. The exact bound is not fixed here: any limit
    // from 1 to 10000 records passes.
    for (int i = 1; i <= 10000; ++i) newest = PostMouseRecord(i);
    uint32_t size = 0;
    // The oldest record gives way to new ones, so a handle held for too long stops being readable.
    EXPECT_EQ(GetRawInputData(oldest, RID_INPUT, nullptr, &size, sizeof(RawInputHeader)), kFailed);
    RawInput record;
    // Set again because the refused query above shared this variable, and a capacity below the
    // record's size would be refused.
    size = sizeof(record);
    EXPECT_EQ(GetRawInputData(newest, RID_INPUT, &record, &size, sizeof(RawInputHeader)), sizeof(RawInput));
    EXPECT_EQ(record.data.mouse.lastX, 10000);
}

TEST_F(RawInputRecordTest, RegistrationRefusesBadArguments) {
    // A valid list: the last registration accepts it unchanged, so the refusals before it come
    // from the one argument each of them spoils.
    const RawInputDevice devices[] = {{0x01, 0x02, RIDEV_NOLEGACY, nullptr}, {0x01, 0x06, 0, nullptr}};
    SetLastError(0);
    EXPECT_FALSE(RegisterRawInputDevices(nullptr, 2, sizeof(RawInputDevice)));
    EXPECT_EQ(GetLastError(), EINVAL);
    SetLastError(0);
    EXPECT_FALSE(RegisterRawInputDevices(devices, 0, sizeof(RawInputDevice)));
    EXPECT_EQ(GetLastError(), EINVAL);
    SetLastError(0);
    EXPECT_FALSE(RegisterRawInputDevices(devices, 2, sizeof(RawInputDevice) + 4));
    EXPECT_EQ(GetLastError(), EINVAL);

    EXPECT_TRUE(RegisterRawInputDevices(devices, 2, sizeof(RawInputDevice)));
    // Registration is not tied to this fixture, so it is undone here; otherwise the mouse would
    // stay registered with RIDEV_NOLEGACY for later tests. Windows requires a null window with
    // RIDEV_REMOVE.
    const RawInputDevice removals[] = {{0x01, 0x02, RIDEV_REMOVE, nullptr},
                                       {0x01, 0x06, RIDEV_REMOVE, nullptr}};
    EXPECT_TRUE(RegisterRawInputDevices(removals, 2, sizeof(RawInputDevice)));
}

}  // namespace
