// The desktop on Windows: there is always one, SDL has no offscreen driver (a headless run keeps
// its window hidden instead), and message boxes are the system's own.
// clang-format off
#include "platform/windows_api.h"  // before every header that brings in windows.h
// clang-format on

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "platform/desktop.h"
#include "platform/system.h"

// BRENLOW_HEADLESS=1 stands for the missing display of a POSIX run: nobody is at the desktop (a test
// run under Wine, a build machine), so windows stay hidden and failures are written, not shown.
bool HasDisplay() {
    const char* headless = std::getenv("BRENLOW_HEADLESS");
    return headless == nullptr || headless[0] == '\0' || std::strcmp(headless, "0") == 0;
}

void ChooseVideoDriverWithoutDisplay() {}

bool HeadlessWindowsStayHidden() {
    return true;
}

// MessageBoxW owned by the window's HWND, so the box stays in front of the game.
bool ShowSystemMessageBox(void* sdlOwner, const std::string& utf8Text, const std::string& utf8Caption) {
    HWND owner = nullptr;
    if (sdlOwner != nullptr) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlOwner), &info) &&
            info.subsystem == SDL_SYSWM_WINDOWS)
            owner = info.info.win.window;
    }
    const std::wstring text = Utf8ToWide(utf8Text);
    const std::wstring caption = Utf8ToWide(utf8Caption);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
}

// WGL has no query of the adapter's memory; the GL extensions in display.cpp are asked first.
uint64_t WindowSystemVideoMemory() {
    return 0;
}
