// Catches what LogMessage hands to its sink while alive, split into lines the way the developer
// console stores them: each piece led by its colour marker "&#0" + digit.
#pragma once

#include <string>
#include <vector>

#include "core/log.h"

// Hooks a static function into the log and passes what it receives to the living instance through
// one static pointer. Text gathers in pending_ until a newline moves it to lines_. Use one
// instance at a time: a second takes over the pointer, and its destructor unhooks the log for
// both.
class LogCapture {
public:
    LogCapture() {
        Current() = this;
        SetLogSink(&LogCapture::Sink);
    }
    ~LogCapture() {
        SetLogSink(nullptr);
        Current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::wstring>& Lines() const { return lines_; }
    const std::wstring& Pending() const { return pending_; }
    void Clear() {
        lines_.clear();
        pending_.clear();
    }
    // Everything caught, line ends included, colour markers removed.
    std::wstring Plain() const {
        std::wstring text;
        for (const std::wstring& line : lines_) text += line + L"\n";
        text += pending_;
        std::wstring plain;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 3, L"&#0") == 0 && i + 3 < text.size()) {
                // A marker has four characters: 3 are skipped here and the loop's own step skips
                // the last.
                i += 3;
                continue;
            }
            plain += text[i];
        }
        return plain;
    }

private:
    static LogCapture*& Current() {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Sink(const std::wstring& text, uint8_t colour) {
        LogCapture* self = Current();
        if (self == nullptr) return;
        const std::wstring marker = L"&#0" + std::wstring(1, static_cast<wchar_t>(L'0' + colour));
        size_t start = 0;
        for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
            self->pending_ += marker + text.substr(start, end - start);
            self->lines_.push_back(std::move(self->pending_));
            self->pending_.clear();
            start = end + 1;
        }
        // Runs even when nothing follows the last newline: "a\n" in colour 3 stores "&#03a" and
        // leaves "&#03" pending. The next line then starts with two markers, so compare line ends,
        // not whole lines.
        self->pending_ += marker + text.substr(start);
    }

    std::vector<std::wstring> lines_;
    std::wstring pending_;
};
