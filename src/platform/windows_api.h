// The Windows API for the *_windows.cpp files of the platform layer, included before any other
// header that brings it in (SDL_syswm.h does). The system declares a GetTickCount64 of its own,
// which would clash with the program's clock of that name (system.h): it is kept out of the way
// under another name. Never included by shared files: windows.h defines macros such as MessageBox
// and PeekMessage that the window layer's own calls share names with.
#pragma once

#define GetTickCount64 SystemGetTickCount64
#include <windows.h>
#undef GetTickCount64
