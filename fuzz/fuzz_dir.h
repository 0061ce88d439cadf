// A private temporary folder for a fuzz target's files, removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzDir() {
    static const std::filesystem::path dir = [] {
        std::string name = (std::filesystem::temp_directory_path() / "brenlow_fuzz_XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzDir(), ignored);
        });
        return std::filesystem::path(name);
    }();
    return dir;
}
