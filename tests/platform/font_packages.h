// Fonts that tests put beside the installed ones without installing them: Debian packages that
// scripts/setup fetches into BRENLOW_TEST_PACKAGES, unpacked into a folder of the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// Unpacks fonts-liberation, the older Liberation release (1.07, which LibreOffice and Chromium pull
// in beside fonts-liberation2), into `folder` and returns the folder of its font files. Fails the
// test and returns an empty path when the package is missing or does not unpack.
inline std::filesystem::path UnpackOlderLiberation(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::path package;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(BRENLOW_TEST_PACKAGES, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("fonts-liberation_", 0) == 0 && entry.path().extension() == ".deb")
            package = entry.path();
    }
    if (package.empty()) {
        ADD_FAILURE() << "no fonts-liberation_*.deb in " << BRENLOW_TEST_PACKAGES
                      << ": scripts/setup fetches it (apt-get download fonts-liberation)";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        execlp("dpkg-deb", "dpkg-deb", "-x", package.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "dpkg-deb -x " << package << " did not unpack it";
        return {};
    }
    const fs::path fonts = folder / "usr/share/fonts/truetype/liberation";
    if (!fs::is_regular_file(fonts / "LiberationSans-Regular.ttf")) {
        ADD_FAILURE() << package
                      << " holds no usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
        return {};
    }
    return fonts;
}
