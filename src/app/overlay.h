// The debug overlay, drawn at the end of every frame in debug mode: the debug view's physics
// lines (F8) and the overlay page (F6 shows it, F7 turns the page): statistics or input views.
#pragma once

// Called by EndFrame in debug mode, after the console and before the text is drawn.
void DrawDebugOverlay();
// The statistics block; x and y are the right and bottom edges in centred screen pixels.
void DrawStatistics(float x, float y);
