// F12: the frame on screen when the snapshot key is pressed, saved as a PNG file in the
// screenshots folder beside the executable.
#pragma once

#include <cstdint>
#include <string>

// The file a snapshot of frameNumber taken at the local time `when` goes to.
std::wstring SnapshotPath(int64_t when, uint64_t frameNumber);
// Saves the presented back buffer when the snapshot key went down this frame.
void SaveSnapshotOnKey();
