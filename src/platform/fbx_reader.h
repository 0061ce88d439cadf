// The model reader's own code: a file read with Assimp into the answer the game decodes. It is
// linked into the reader program (and the fuzzer and the tests), never into the game itself.
#pragma once

#include <string>

#include "platform/fbx.h"

// Reads the file with Assimp in this process into the empty scene, with the file's FBX version.
// False with the reason when it is refused.
bool FbxReadFileToScene(const std::string& utf8Path, FbxScene* scene, int32_t version[3],
                        std::string* refusal);
// The reader's answer for a file, read with Assimp in this process: the scene, or the refusal.
std::string FbxReadFileToStream(const std::string& utf8Path);
// The reader program's entry: reads the file named by its one argument and writes the answer to
// standard output; ends the process, with status 0 once the answer is written.
[[noreturn]] int FbxReaderMain(int argc, char** argv);
