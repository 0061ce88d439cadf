// The frame's passes: BeginFrame at the end of the update, then the world, the grid, the HUD,
// and EndFrame with the console, the overlay, all text and the present.
#pragma once

void BeginFrame();
void DrawWorldPass();
// The entities' boxes of the world pass.
void DrawEntityBoxes();
void DrawGridPass();
void DrawHudPass();
void EndFrame();

extern double g_pauseBlinkTimer;  // phase of the pulsing "GAME PAUSED", radians in [0, pi]
