// Recording of a run's input: the messages its main loop removes and the pad readings, one line
// each in the record file (the format of replay_format.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/replay_format.h"
#include "platform/win32.h"

// Opens the record file of the run; false with *error when it cannot be written.
bool OpenRecordFile(const std::string& path, std::string* error);
// Writes one removed message (reading a WM_INPUT's raw record) when a record file is open.
void RecordMessage(uint64_t frame, const Message& message);
// Writes a pad reading taken in pass frame when a record file is open and the reading differs
// from the slot's previous one (a slot is not connected before its first reading).
void RecordPadReading(uint64_t frame, const PadReading& reading);
void CloseRecordFile();
