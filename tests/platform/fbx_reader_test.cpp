// The model reader on files built to drive it deep: hostile ones (a stack overflow at any depth,
// a loop, an exponential lattice, a chain of skins) end in a refusal with the reason within the
// deadline and with no process left behind; valid ones near the limits load.
#include "platform/fbx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "platform/fbx_deep_files.h"
#include "platform/fbx_import_fixture.h"
#include "support/test_platform.h"

namespace {

struct FbxReaderTest : FbxImportFixture {
    FbxScene* LoadBytes(const std::string& bytes) { return Load(dir.Write("read.fbx", bytes)); }
};

int32_t DeepestNode(const FbxScene* scene) {
    int32_t deepest = 0;
    for (const auto& node : scene->nodes) deepest = std::max(deepest, node->depth);
    return deepest;
}

// One null model with `count` custom attributes, each animated by a curve node with one curve.
std::string AnimatedAttributesText(int32_t count) {
    std::ostringstream out, connections;
    out << kDeepTextHeader
        << "Objects:  {\n\tModel: 100, \"Model::Holder\", \"Null\" {\n\t\tProperties70:  {\n";
    for (int32_t i = 0; i < count; ++i)
        out << "\t\t\tP: \"Attr" << i << "\", \"Number\", \"\", \"A+U\"," << i << "\n";
    out << "\t\t}\n\t}\n\tAnimationStack: 200, \"AnimStack::Take\", \"\" {\n\t}\n"
        << "\tAnimationLayer: 201, \"AnimLayer::Base\", \"\" {\n\t}\n";
    connections << "\tC: \"OO\",100,0\n\tC: \"OO\",201,200\n";
    for (int32_t i = 0; i < count; ++i) {
        const int64_t node = 1000 + 2 * i, curve = node + 1;
        out << "\tAnimationCurveNode: " << node << ", \"AnimCurveNode::Attr" << i << "\", \"\" {\n"
            << "\t\tProperties70:  {\n\t\t\tP: \"d|X\", \"Number\", \"\", \"A\"," << i << "\n\t\t}\n\t}\n"
            << "\tAnimationCurve: " << curve << ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n"
            << "\t\tKeyVer: 4009\n\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n"
            << "\t\tKeyValueFloat: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t}\n";
        connections << "\tC: \"OO\"," << node << ",201\n\tC: \"OP\"," << node << ",100, \"Attr" << i
                    << "\"\n\tC: \"OP\"," << curve << "," << node << ", \"d|X\"\n";
    }
    out << "}\nConnections:  {\n" << connections.str() << "}\n";
    return out.str();
}

TEST_F(FbxReaderTest, HostileFilesAreRefusedWithAReasonInTimeAndLeaveNoProcess) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"text, models 257 deep", DeepModelChainText(257)},
        {"text, models 100 000 deep", DeepModelChainText(100000)},
        {"binary 7400, models 300 deep", DeepModelChainBinary(300, 7400)},
        {"binary 7500, models 10 000 deep", DeepModelChainBinary(10000, 7500)},
        {"text, records 100 000 deep", DeepNestingText(100000)},
        {"binary 7400, records 100 000 deep", DeepNestingBinary(100000, 7400)},
        {"binary 7500, records 100 000 deep", DeepNestingBinary(100000, 7500)},
        {"models linked in a loop", ModelLinksText(5, {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 4}})},
        {"a model its own parent", ModelLinksText(2, {{0, -1}, {1, 0}, {1, 1}})},
        {"models with two parents, 2^41 paths", ModelLatticeText(40)},
        {"a skin chain of 30 000 models", SkinChainText(30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadBytes(c.bytes), nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(Error().empty());
        EXPECT_LE(seconds, kFbxReaderDeadlineSeconds + 1) << Error();
        EXPECT_TRUE(NoChildProcessLeft());
        std::printf("%-36s %5.2f s  %s\n", c.label, seconds, Error().substr(0, Error().find('\n')).c_str());
    }
}

TEST_F(FbxReaderTest, ValidFilesNearTheLimitsLoad) {
    for (const std::string& bytes :
         {DeepModelChainText(256), DeepModelChainBinary(256, 7400), DeepModelChainBinary(256, 7500)}) {
        const FbxScene* scene = LoadBytes(bytes);
        ASSERT_NE(scene, nullptr) << Error();
        EXPECT_EQ(DeepestNode(scene), 256);
    }
    // A node for every path: 2 + 4 + ... + 2^10 below the root.
    const FbxScene* lattice = LoadBytes(ModelLatticeText(10));
    ASSERT_NE(lattice, nullptr) << Error();
    EXPECT_EQ(lattice->nodes.size(), 2047u);
    // Models built from one another through skins, and one model with many animated attributes.
    EXPECT_NE(LoadBytes(SkinChainText(10)), nullptr) << Error();
    for (const int32_t attributes : {255, 1000}) {
        const FbxScene* scene = LoadBytes(AnimatedAttributesText(attributes));
        ASSERT_NE(scene, nullptr) << attributes << " attributes: " << Error();
        EXPECT_NE(FbxSceneFindNodeByName(scene, "Holder"), nullptr);
    }
    EXPECT_TRUE(NoChildProcessLeft());
}

}  // namespace
