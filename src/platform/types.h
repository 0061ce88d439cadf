// The plain value types the platform layer speaks in: result codes in the Windows convention and
// integer points and rectangles. Everything above builds on these.
#pragma once

#include <cstdint>

using HResult = int32_t;  // Windows result-code convention: 0 success, negative failure

struct Point {
    int32_t x = 0, y = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Result code of a system error number: 0x80070000 | (e & 0xFFFF); 0 or less passes unchanged.
inline HResult HResultFromErrno(int error) {
    if (error <= 0) return error;
    return static_cast<HResult>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}
