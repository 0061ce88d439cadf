// config.ini from any bytes: the profile reader and every key the settings read from it. The file
// is written into a private working directory, where the settings look for it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/config.h"
#include "fuzz_dir.h"
#include "platform/profile.h"
#include "platform/win32.h"

namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Every key of the first section of a name reads back as the first entry of that key.
void CheckLookups(const Profile& profile) {
    const size_t sections = std::min<size_t>(profile.sections.size(), 64);
    for (size_t s = 0; s < sections; ++s) {
        const ProfileSection& section = profile.sections[s];
        bool first = true;
        for (size_t earlier = 0; earlier < s; ++earlier)
            first = first && !SameName(profile.sections[earlier].name, section.name);
        if (!first) continue;
        const size_t entries = std::min<size_t>(section.entries.size(), 64);
        for (size_t e = 0; e < entries; ++e) {
            size_t winner = 0;
            while (!SameName(section.entries[winner].key, section.entries[e].key)) ++winner;
            const std::wstring found =
                GetProfileString(profile, section.name, section.entries[e].key, L"\x1");
            if (found != section.entries[winner].value) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (chdir(FuzzDir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Profile profile = ParseProfile(bytes);
    CheckLookups(profile);

    {
        std::ofstream file("config.ini", std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (ReadProfileFile("config.ini").sections.size() != profile.sections.size()) std::abort();

    LoadConfig();
    // A size of 0 is always replaced (by the desktop's, which the offscreen driver does have).
    static const Rect desktop = GetDesktopRect();
    if (desktop.right != 0 && desktop.bottom != 0 &&
        (g_windowWidth == 0 || g_windowHeight == 0 || g_resolutionX == 0 || g_resolutionY == 0))
        std::abort();
    return 0;
}
