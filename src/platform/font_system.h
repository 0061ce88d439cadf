// How the font layer finds installed fonts, where the systems differ: fontconfig on POSIX systems,
// the font registry and Fonts folder on Windows. Private to the font layer (font.cpp).
#pragma once

#include <string>

#include "platform/font.h"

// Starts the system's font lookup once; false when it cannot be used.
bool StartSystemFonts();
// The installed family that draws a face the program names (its own name when none is known),
// and whether that face is monospaced, so that its stand-in is too.
std::string InstalledFamilyFor(const std::wstring& face, bool* monospaced);
// The regular face of the family whose name is exactly `family`; empty when none is installed.
std::string FindExactFamily(const std::string& family);
// The system's best match for a family that is not installed: a regular face, or an empty path
// when there is no font at all.
FontResolution MatchFamily(const std::string& name);
// A monospaced stand-in; an empty path when no monospaced face is installed.
FontResolution MatchMonospaced(const std::string& name);
