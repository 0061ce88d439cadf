// The spine of the program: the entry and main loop (application.cpp), the per-frame update
// (frame_update.cpp), the game-state machine (game_state.cpp), the main window's procedure
// (window_proc.cpp) and the start-up and shutdown sequences (startup.cpp).
#pragma once

#include <cstdint>

#include "core/run_state.h"

// The process entry: the command line stands in for the instance handle.
int RunApplication(int argc, char** argv);
int64_t MainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
void UpdateFrame();
// The simulation part of the frame update, by game state, for a frame of dt seconds.
void UpdateSimulation(double dt);
void UpdateGameState();

bool InitApplication(int showCommand);
void CreateMainWindow();
void ShutdownApplication();
