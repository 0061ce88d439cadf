// Captures of a run: screenshots asked for by the options or by F12, and the entity dump.
#pragma once

#include <cstdint>
#include <string>

// Saves "<screenshot dir>/frame_<N>.png" when frame N is one the automation asked for.
void SaveRequestedScreenshot(uint64_t frameNumber);
// Writes one line per entity: index, body type, position, and the 16 floats of its transform
// matrix as hexadecimal bit patterns (so two runs can be compared bit for bit).
bool WriteEntityDump(const std::string& path);
// The file a snapshot of frameNumber taken at the local time `when` goes to.
std::wstring SnapshotPath(int64_t when, uint64_t frameNumber);
// Saves the presented back buffer when the snapshot key went down this frame.
void SaveSnapshotOnKey();
