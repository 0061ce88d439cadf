// The spine of the program: entry, main loop, frame update, game states and the start-up and
// shutdown sequences.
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
