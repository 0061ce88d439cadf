// Loading the shader sets: the real programs load, each after the shared prelude (and the lit ones
// after the shared lighting), and broken or missing sources fail with their own messages, keep
// their own line numbers in the compiler's words, and leave the set unloaded without crashing.
#include "render/shaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "core/config.h"
#include "core/log.h"
#include "core/log_capture.h"
#include "platform/gl_call_counter.h"
#include "platform/system.h"
#include "render/render_fixture.h"
#include "support/test_platform.h"

namespace {

namespace fs = std::filesystem;

// Reads the constant block the shared prelude declares.
const char* kGoodPlain = R"(#ifdef VERTEX_SHADER
in vec3 POSITION;
in vec4 COLOR;
out vec4 c;
void VShader() { gl_Position = vec4(POSITION, 1.0) * world * view * projection; c = COLOR; }
#endif
#ifdef PIXEL_SHADER
in vec4 c;
out vec4 outColour;
void PShader() { outColour = c * colour; }
#endif
)";

struct BadShaderCase {
    const char* name;
    const char* source;  // null: no Shaders folder at all
    const char* message;
};

// Test names and failure output show the case by its name.
void PrintTo(const BadShaderCase& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace

class ShaderLoadTest : public ::testing::TestWithParam<BadShaderCase> {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        savedDirectory = g_moduleDirectory;
        scratch = MakeScratchFolder("brenlow_shaders_");
        g_moduleDirectory = Utf8ToWide(scratch.string());
    }
    void TearDown() override {
        if (!savedDirectory.empty()) g_moduleDirectory = savedDirectory;
        ReleaseShaderSet(scratchSet);
        fs::remove_all(scratch);
    }
    // Writes Shaders/plain.glsl with the shipped prelude beside it.
    void WriteShader(const char* source) {
        fs::create_directories(scratch / "Shaders");
        std::ofstream(scratch / "Shaders" / "plain.glsl") << source;
        CopyShipped("prelude.glsl");
    }
    // Copies a file of the shipped Shaders folder into the scratch one.
    void CopyShipped(const char* file) {
        fs::create_directories(scratch / "Shaders");
        fs::copy_file(fs::path(WideToUtf8(savedDirectory)) / "Shaders" / file, scratch / "Shaders" / file,
                      fs::copy_options::overwrite_existing);
    }

    std::wstring savedDirectory;
    fs::path scratch;
    ShaderSet scratchSet;
};

TEST_P(ShaderLoadTest, FailsWithItsMessage) {
    if (GetParam().source) WriteShader(GetParam().source);
    testing::internal::CaptureStderr();
    const bool created = CreateShaderSet(scratchSet, L"plain", kColorVertexElements, 2, 28, 16);
    const std::string box = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(created);
    EXPECT_FALSE(scratchSet.loaded);
    EXPECT_LT(g_lastResult, 0);
    EXPECT_NE(box.find(std::string(GetParam().message) + "\nError code: "), std::string::npos) << box;
}

INSTANTIATE_TEST_SUITE_P(
    Broken, ShaderLoadTest,
    ::testing::Values(
        BadShaderCase{"MissingFolder", nullptr, "Unable to compile shader from file."},
        BadShaderCase{"SyntaxError", "#version 330 core\nvoid VShader() { gl_Position = vec4(1.0) }\n",
                      "Unable to compile shader from file."},
        BadShaderCase{
            "MissingPixelEntryPoint",
            "#version 330 core\n#ifdef VERTEX_SHADER\nin vec3 POSITION;\nin vec4 COLOR;\nout vec4 c;\n"
            "void VShader() { gl_Position = vec4(POSITION, 1.0); c = COLOR; }\n#endif\n",
            "Unable to compile shader from file."},
        BadShaderCase{"VertexFormatWithoutColour",
                      "#version 330 core\n#ifdef VERTEX_SHADER\nin vec3 POSITION;\n"
                      "void VShader() { gl_Position = vec4(POSITION, 1.0); }\n#endif\n"
                      "#ifdef PIXEL_SHADER\nout vec4 o;\nvoid PShader() { o = vec4(1.0); }\n#endif\n",
                      "Unable to create input layout from shader."},
        BadShaderCase{
            "ColourOfTheWrongType",
            "#version 330 core\n#ifdef VERTEX_SHADER\nin vec3 POSITION;\nin vec3 COLOR;\nout vec3 c;\n"
            "void VShader() { gl_Position = vec4(POSITION, 1.0); c = COLOR; }\n#endif\n"
            "#ifdef PIXEL_SHADER\nin vec3 c;\nout vec4 o;\nvoid PShader() { o = vec4(c, 1.0); }\n#endif\n",
            "Unable to create input layout from shader."},
        BadShaderCase{
            "StagesThatDoNotLink",
            "#version 330 core\n#ifdef VERTEX_SHADER\nin vec3 POSITION;\nin vec4 COLOR;\nout vec4 c;\n"
            "void VShader() { gl_Position = vec4(POSITION, 1.0); c = COLOR; }\n#endif\n"
            "#ifdef PIXEL_SHADER\nin vec2 c;\nout vec4 o;\nvoid PShader() { o = vec4(c, 0.0, 1.0); }\n"
            "#endif\n",
            "Unable to create shader."}),
    [](const ::testing::TestParamInfo<BadShaderCase>& param) { return std::string(param.param.name); });

TEST_F(ShaderLoadTest, CompilerWordsGoToTheLogAsAnExtraLine) {
    WriteShader("#version 330 core\nvoid VShader() { undefinedThing(); }\n");
    LogCapture captured;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateShaderSet(scratchSet, L"plain", kColorVertexElements, 2, 28, 16));
    testing::internal::GetCapturedStderr();
    bool compilerLine = false;
    std::string seen;
    for (const std::wstring& line : captured.Lines()) {
        compilerLine |=
            line.find(L"&#02" + g_moduleDirectory + L"/Shaders/plain.glsl: ") != std::wstring::npos;
        seen += WideToUtf8(line) + "\n";
    }
    EXPECT_TRUE(compilerLine) << seen;
}

// The prelude goes before the file, yet the compiler counts the file's lines as its own: an
// error on the file's third line is reported there, with or without a #version line of its own.
TEST_F(ShaderLoadTest, CompilerErrorsKeepTheFilesOwnLineNumbers) {
    for (const char* opening : {"", "#version 330 core\n"}) {
        WriteShader(
            (std::string(opening) + "// line 1\n// line 2\nvoid VShader() { undefinedThing(); }\n").c_str());
        const wchar_t* failure = nullptr;
        std::string log;
        EXPECT_LT(BuildShaderSet(scratchSet, L"plain", kColorVertexElements, 2, 28, 16, &failure, &log), 0);
        const std::string line = std::string(opening).empty() ? "3" : "4";
        // Mesa writes "0:3(18): error", other drivers "0(3) : error".
        EXPECT_TRUE(log.find("0:" + line + "(") != std::string::npos ||
                    log.find("0(" + line + ")") != std::string::npos)
            << opening << log;
    }
}

// The lighting goes before the lit programs alone: without it "plain_3D" cannot be built, with a
// log naming the missing file, while "plain" builds from the prelude and its own file.
TEST_F(ShaderLoadTest, LitProgramsAreBuiltAfterTheSharedLighting) {
    CopyShipped("prelude.glsl");
    CopyShipped("plain.glsl");
    CopyShipped("plain_3D.glsl");
    const wchar_t* failure = nullptr;
    std::string log;
    ShaderSet lit;
    EXPECT_LT(BuildShaderSet(lit, L"plain_3D", kLitVertexElements, 3, 32, 16, &failure, &log), 0);
    EXPECT_STREQ(failure, L"Unable to compile shader from file.");
    EXPECT_NE(log.find("/Shaders/lighting.glsl: "), std::string::npos) << log;
    EXPECT_FALSE(lit.loaded);
    EXPECT_GE(BuildShaderSet(scratchSet, L"plain", kColorVertexElements, 2, 28, 16, &failure, &log), 0)
        << log;

    CopyShipped("lighting.glsl");
    EXPECT_GE(BuildShaderSet(lit, L"plain_3D", kLitVertexElements, 3, 32, 16, &failure, &log), 0) << log;
    EXPECT_TRUE(lit.loaded);
    ReleaseShaderSet(lit);
}

TEST_F(ShaderLoadTest, WorkingSourceLoadsWithTheGivenCapacity) {
    WriteShader(kGoodPlain);
    ASSERT_TRUE(CreateShaderSet(scratchSet, L"plain", kColorVertexElements, 2, 28, 16));
    EXPECT_TRUE(scratchSet.loaded);
    EXPECT_EQ(scratchSet.stride, 28u);
    EXPECT_EQ(scratchSet.capacity, 16u);
    EXPECT_EQ(GpuBufferByteWidth(scratchSet.vertexBuffer), 28u * 16u);
}

TEST(ShaderSets, ShippedProgramsLoadIntoAllFourSets) {
    REQUIRE_RENDERER();
    const struct {
        const ShaderSet* set;
        uint32_t stride, capacity;
    } sets[] = {{&g_plainSet512, 28, 512},
                {&g_plain3DSet2018, 32, 2018},
                {&g_plain3DSet512, 32, 512},
                {&g_plainSet2018, 28, 2018}};
    for (const auto& expected : sets) {
        EXPECT_TRUE(expected.set->loaded);
        EXPECT_EQ(expected.set->stride, expected.stride);
        EXPECT_EQ(GpuBufferByteWidth(expected.set->vertexBuffer), expected.stride * expected.capacity);
    }
}

TEST(ShaderSets, StartUpBuildsEachProgramOnce) {
    REQUIRE_RENDERER();
    // skinned_3D is built only for SkinnedModel, which another test may have left on.
    const bool skinned = std::exchange(g_skinnedModel, false);
    for (ShaderSet* set :
         {&g_plainSet512, &g_plain3DSet2018, &g_plain3DSet512, &g_plainSet2018, &g_plain3DInstancedSet}) {
        ReleaseShaderSet(*set);
    }
    GlCallCounter counter;
    ASSERT_EQ(LoadShaders(), 0);
    // Three programs (plain, plain_3D and its instanced variant), two stages each; both lit ones
    // add one look at their vertex stage alone for the texture coordinate they carry unread.
    EXPECT_EQ(counter.Counts().compiles, 6);
    EXPECT_EQ(counter.Counts().links, 5);
    EXPECT_EQ(g_plainSet2018.pixelShader, g_plainSet512.pixelShader);
    EXPECT_EQ(g_plain3DSet512.pixelShader, g_plain3DSet2018.pixelShader);
    EXPECT_NE(g_plainSet2018.vertexBuffer, g_plainSet512.vertexBuffer);
    g_skinnedModel = skinned;
}
