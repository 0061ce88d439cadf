// How the FBX layer reads numbers from the metadata Assimp attaches to a scene (the file version,
// the time line's span), apart so that its tests can hand it metadata of every type.
#pragma once

#include <assimp/scene.h>  // (metadata.h needs the types it brings)

// The type number Assimp gives signed 64-bit values: AI_INT64 from Assimp 5.3 on. The 5.2 headers
// do not name it and none of their entries carry it, so the value is spelt out here.
constexpr aiMetadataType kMetadataInt64 = static_cast<aiMetadataType>(8);

// The number stored under that key, whatever type the reader stored it as (integers, reals, or a
// text that starts with a number). False when the key is missing or its value is not a number.
bool FbxMetadataNumber(const aiMetadata* metadata, const char* key, double* value);
