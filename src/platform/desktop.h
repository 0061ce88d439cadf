// What the window and display layers ask of the desktop they run on, where the systems differ:
// whether there is a display at all, how a run without one starts its video, the system's own
// message box and the window system's video memory figure. Private to src/platform.
#pragma once

#include <cstdint>
#include <string>

// True when a display can show windows (an X11 or Wayland display; on Windows, unless the
// environment variable BRENLOW_HEADLESS is set to anything but 0).
bool HasDisplay();
// Before SDL starts: without a display and without a driver chosen by the user, picks one that
// draws with no display at all (POSIX: the offscreen driver; Windows has none, and needs none).
void ChooseVideoDriverWithoutDisplay();
// True when the windows of a headless run stay hidden, drawing into their back buffer only
// (Windows, where SDL has no offscreen driver; elsewhere that driver already shows nothing).
bool HeadlessWindowsStayHidden();
// Shows a blocking box with one OK button, owned by the given SDL window (may be null). False when
// no box could be shown.
bool ShowSystemMessageBox(void* sdlOwner, const std::string& utf8Text, const std::string& utf8Caption);
// The video memory the window system's GL binding reports for the current context (Mesa's GLX
// renderer query); 0 when it offers none.
uint64_t WindowSystemVideoMemory();
