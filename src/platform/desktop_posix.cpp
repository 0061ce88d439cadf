// The desktop on POSIX systems: an X11 or Wayland display named by the environment, SDL's
// offscreen driver without one, SDL's own message box and Mesa's GLX renderer query.
#include <SDL.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <cstdlib>
#include <cstring>

#include "platform/desktop.h"

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void ChooseVideoDriverWithoutDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((!driver || !*driver) && !HasDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

bool HeadlessWindowsStayHidden() {
    return false;
}

bool ShowSystemMessageBox(void* sdlOwner, const std::string& utf8Text, const std::string& utf8Caption) {
    return SDL_ShowSimpleMessageBox(0, utf8Caption.c_str(), utf8Text.c_str(),
                                    static_cast<SDL_Window*>(sdlOwner)) == 0;
}

// Mesa's renderer query exists only for GLX contexts; never touch GLX when SDL drives EGL.
uint64_t WindowSystemVideoMemory() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    const char* forceEgl = SDL_GetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
    if (forceEgl && std::strcmp(forceEgl, "1") == 0) return 0;
    if (!glXGetCurrentContext()) return 0;
    Display* display = glXGetCurrentDisplay();
    if (!display || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_query_renderer")) {
        return 0;
    }
    unsigned int megabytes = 0;
    if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes)) return 0;
    return static_cast<uint64_t>(megabytes) << 20;
}
