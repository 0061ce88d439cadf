// The model reader's own code: a file read with Assimp into the answer the game decodes. It is
// linked into the reader program (and the fuzzer and the tests), never into the game itself.
#pragma once

#include <string>

#include "platform/fbx.h"

// The reader's answer for a file, read with Assimp in this process: the scene, or the refusal.
std::string FbxReadFileToStream(const std::string& utf8Path);
// The reader program's entry: reads the file named by its one argument and writes the answer to
// standard output; ends the process, with status 0 once the answer is written.
[[noreturn]] int FbxReaderMain(int argc, char** argv);
