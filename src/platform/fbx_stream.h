// The compact binary form in which the model reader hands a scene to the game: a header, then
// either a refusal with its reason or the scene (nodes in depth-first pre-order with their meshes,
// animation stacks, time line, file version). Reading it back checks every count, size and index,
// so a malformed stream is refused with a reason, never trusted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fbx.h"

constexpr int64_t kFbxMaxStreamBytes = 1024ll * 1024 * 1024;  // what a reader may send back
constexpr int32_t kFbxMaxNameBytes = 1 << 16;

// A scene read from a file, with the file's FBX version.
std::string FbxEncodeScene(const FbxScene& scene, const int32_t version[3]);
// The reader's refusal of a file.
std::string FbxEncodeRefusal(const std::string& reason);
// Fills the empty scene and the version from a stream. False with the reason: the reader's own
// refusal, or what is wrong with the stream.
bool FbxDecodeStream(const std::string& bytes, FbxScene* scene, int32_t version[3], std::string* error);
