// Numbers from the metadata Assimp attaches to a scene (the file version, the time line's span),
// whatever type Assimp stored them as. Part of the model reader's library.
#include "platform/fbx_metadata.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Searches the parallel key and value arrays for the first entry with exactly this key and
// converts what it holds to a double. That first match decides: an entry without data, of another
// type or with unusable text gives false, and a later duplicate is not tried. The result is
// written only on the way to true, so a caller's default survives a failure.
bool FbxMetadataNumber(const aiMetadata* metadata, const char* key, double* value) {
    if (metadata == nullptr || metadata->mKeys == nullptr || metadata->mValues == nullptr) return false;
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        if (std::strcmp(metadata->mKeys[i].C_Str(), key) != 0) continue;
        const aiMetadataEntry& entry = metadata->mValues[i];
        if (entry.mData == nullptr) return false;
        switch (entry.mType) {
            case AI_INT32:
                *value = *static_cast<const int32_t*>(entry.mData);
                return true;
            case AI_UINT64:
                *value = static_cast<double>(*static_cast<const uint64_t*>(entry.mData));
                return true;
            case kMetadataInt64:
                *value = static_cast<double>(*static_cast<const int64_t*>(entry.mData));
                return true;
            case AI_FLOAT:
                *value = *static_cast<const float*>(entry.mData);
                return true;
            case AI_DOUBLE:
                *value = *static_cast<const double*>(entry.mData);
                return true;
            case AI_AISTRING: {
                const char* text = static_cast<const aiString*>(entry.mData)->C_Str();
                char* end = nullptr;
                const double parsed = std::strtod(text, &end);
                // strtod stops at the first character that is not part of a number, so "7400 b"
                // gives 7400, while "b 7400" leaves end at the start and is refused. "inf" and
                // "nan" do parse, hence the finite check.
                if (end == text || !std::isfinite(parsed)) return false;
                *value = parsed;
                return true;
            }
            default:
                return false;
        }
    }
    return false;
}
