// The platform layer's plain value types: result codes in the Windows convention, made from
// system error numbers.
#include "platform/types.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

TEST(HResultFromErrnoTest, FoldsErrnoIntoWin32Facility) {
    struct Case {
        int error;
        uint32_t code;
    };
    const Case cases[] = {{0, 0},
                          {-5, static_cast<uint32_t>(-5)},
                          {ENOENT, 0x80070002u},
                          {EINVAL, 0x80070016u},
                          {0x12345, 0x80072345u}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(HResultFromErrno(c.error)), c.code) << c.error;
    EXPECT_LT(HResultFromErrno(ENOENT), 0);  // callers test only the sign
}

}  // namespace
