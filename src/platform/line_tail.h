// The tail of a child's error stream: its last lines, each cut to a bound and with control
// characters made '?', kept without holding all of a stream that may be long or endless. Shared
// by process_posix.cpp and process_windows.cpp; private to src/platform.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/process.h"

// The last lines of a stream that may be long or endless, kept without holding all of it.
class LineTail {
public:
    void Add(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == '\n') {
                Finish();
                continue;
            }
            if (c == '\r') continue;
            current_.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
            if (current_.size() > 2 * kChildErrorLineBytes)
                current_.erase(0, current_.size() - kChildErrorLineBytes);
        }
    }
    std::vector<std::string> Lines() {
        Finish();
        return {lines_.begin(), lines_.end()};
    }

private:
    void Finish() {
        if (current_.empty()) return;
        if (current_.size() > kChildErrorLineBytes)
            current_ = "..." + current_.substr(current_.size() - kChildErrorLineBytes);
        lines_.push_back(std::move(current_));
        current_.clear();
        if (lines_.size() > kChildErrorTailLines) lines_.pop_front();
    }
    std::string current_;
    std::deque<std::string> lines_;
};
