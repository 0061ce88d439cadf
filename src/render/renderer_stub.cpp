// Placeholder steps until the renderer is built.
#include "render/renderer.h"

#include "input/input.h"

HResult EnumerateHardware() { return 0; }
HResult InitDirect3D() { return 0; }
void ShutdownDirect3D() {}
HResult LoadShaders() { return 0; }
HResult InitFonts() { return 0; }
void ReleaseFontFactory() {}
HResult LoadStartingGraphics() { return 0; }
void BeginFrame() {}
void DrawWorldPass() {}
void DrawGridPass() {}
void DrawHudPass() {}
// Input still advances once per call although nothing is drawn; the other steps do nothing, and
// those with a result return 0 for success.
void EndFrame() { AdvanceInputFrame(); }
