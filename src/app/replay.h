// The record and replay of a run: the messages its main loop removes from the queue and the pad
// readings, one line each in a text file. The format is replay_format.h's, the recording
// record.h's; this header adds the playback and is the one the rest of the program includes.
#pragma once

#include <cstdint>
#include <string>

#include "app/record.h"
#include "app/replay_format.h"
#include "platform/gamepad.h"

// Loads the replay file of the run; false with *error as ReadReplay says (or naming a file that
// is too large, unreadable or a directory).
bool LoadReplayFile(const std::string& path, std::string* error);
// Posts the loaded replay's messages of frame, in file order, for the drain of that pass.
void PostReplayMessages(uint64_t frame);
// Forgets the loaded replay, messages and pad readings alike.
void ClearReplay();
// Makes the loaded replay loop: after its last frame (of any message or reading) it plays again
// from frame from, messages and pad readings alike, as often as the run lasts. False with *error
// when no replay is loaded or from lies past its last frame.
bool SetReplayLoop(uint64_t from, std::string* error);
// A read of pad slot index in pass frame, answered from the loaded replay as XInputGetState
// answers: the reading recorded in this pass if there is one still to give, else the last one
// recorded before it (a slot with none yet is not connected). The controllers are never asked.
uint32_t ReplayPadReading(uint64_t frame, uint32_t index, XInputState* state);
// The pad source of a recorded or replayed run (see SetPadReadingSource): reads from the replay
// when one is loaded, else from the controllers, and records what it read when recording.
uint32_t ReadPadForRun(uint32_t index, XInputState* state);
