// Numbers the FBX layer reads from a scene's metadata (the file version, the time line's span):
// every integer and real type Assimp stores them as, and texts that hold a number.
#include "platform/fbx_metadata.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Metadata with one entry under "Key"; the value stays the test's.
struct OneEntry {
    aiMetadata metadata;

    OneEntry(aiMetadataType type, void* value) {
        metadata.mNumProperties = 1;
        metadata.mKeys = new aiString[1];
        metadata.mKeys[0] = aiString("Key");
        metadata.mValues = new aiMetadataEntry[1];
        metadata.mValues[0].mType = type;
        metadata.mValues[0].mData = value;
    }
    ~OneEntry() { metadata.mValues[0].mData = nullptr; }
};

TEST(FbxMetadataTest, NumbersOfEveryTypeAreReadAndOtherValuesRefused) {
    int32_t int32 = 7400;
    uint64_t uint64 = 46186158000ull;
    int64_t int64 = -46186158000ll;  // a time line that starts a second before zero
    int64_t version = 7500;
    float single = 2.5f;
    double real = 0.25;
    aiString text("7300"), word("none");
    bool flag = true;
    struct Case {
        const char* label;
        aiMetadataType type;
        void* value;
        bool read;
        double expected;
    };
    const Case cases[] = {
        {"signed 32-bit", AI_INT32, &int32, true, 7400},
        {"unsigned 64-bit", AI_UINT64, &uint64, true, 46186158000.0},
        {"signed 64-bit, below zero", kMetadataInt64, &int64, true, -46186158000.0},
        {"signed 64-bit", kMetadataInt64, &version, true, 7500},
        {"float", AI_FLOAT, &single, true, 2.5},
        {"double", AI_DOUBLE, &real, true, 0.25},
        {"text of a number", AI_AISTRING, &text, true, 7300},
        {"text of no number", AI_AISTRING, &word, false, 0},
        {"boolean", AI_BOOL, &flag, false, 0},
        {"no value", AI_INT32, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OneEntry entry(c.type, c.value);
        double value = -1;
        EXPECT_EQ(FbxMetadataNumber(&entry.metadata, "Key", &value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.expected);
        }
        EXPECT_FALSE(FbxMetadataNumber(&entry.metadata, "Other", &value));
    }
    EXPECT_FALSE(FbxMetadataNumber(nullptr, "Key", nullptr));
}

}  // namespace
