// The parts of the test platform that the standard library covers on every system.
#include "support/test_platform.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <system_error>

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    static std::atomic<uint32_t> counter{0};
    std::random_device seed;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return {};
    // create_directory is false for a folder that already exists, so a name taken by another
    // test or process is never shared: the next try draws a new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            temporary / (prefix + std::to_string(seed()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(folder, error)) return folder;
    }
    return {};
}
