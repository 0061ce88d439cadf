// Which file a family name resolves to: the two faces the program uses come from named families,
// found by their exact name, in their regular style and newest release; any other name is looked
// up as itself, and one that is not installed gets fontconfig's match, marked as a stand-in (a
// monospaced one for the monospaced face).
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/scratch_dir.h"
#include "platform/font_packages.h"

namespace {

namespace fs = std::filesystem;

// A fontconfig configuration of the test's own, current until the end of the scope: the font
// folders given, the machine's configuration when `system` is set, files matching `rejected`
// hidden. Its caches stay in the scratch folder.
class PrivateFontConfig {
public:
    PrivateFontConfig(const ScratchDir& scratch, const std::vector<fs::path>& folders, bool system,
                      const std::string& rejected) {
        std::string text =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
            "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            "  <cachedir>" +
            (scratch.path / "cache").string() + "</cachedir>\n";
        for (const fs::path& folder : folders) text += "  <dir>" + folder.string() + "</dir>\n";
        if (system) text += "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
        if (!rejected.empty())
            text += "  <selectfont><rejectfont><glob>" + rejected + "</glob></rejectfont></selectfont>\n";
        scratch.Write("fonts.conf", text + "</fontconfig>\n");

        previous_ = FcConfigReference(nullptr);
        FcConfig* config = FcConfigCreate();
        const std::string file = (scratch.path / "fonts.conf").string();
        loaded_ = config &&
                  FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
                  FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
        if (config) FcConfigDestroy(config);  // the current configuration holds a reference of its own
    }
    ~PrivateFontConfig() {
        FcConfigSetCurrent(previous_);
        FcConfigDestroy(previous_);
    }
    PrivateFontConfig(const PrivateFontConfig&) = delete;
    PrivateFontConfig& operator=(const PrivateFontConfig&) = delete;

    bool loaded() const { return loaded_; }

private:
    FcConfig* previous_ = nullptr;
    bool loaded_ = false;
};

TEST(FontResolutionTest, FacesResolveToTheirNamedFamiliesRegularStyle) {
    const struct {
        const wchar_t* face;
        const char* family;
        const char* file;  // the regular face's file, as scripts/setup installs it
    } cases[] = {
        {L"Arial", "Liberation Sans", "LiberationSans-Regular.ttf"},
        {L"Consolas", "DejaVu Sans Mono", "DejaVuSansMono.ttf"},
        {L"Liberation Mono", "Liberation Mono", "LiberationMono-Regular.ttf"},
    };
    for (const auto& c : cases) {
        const FontResolution resolved = ResolveFontFamily(c.face);
        EXPECT_EQ(resolved.named, c.family);
        EXPECT_EQ(resolved.family, c.family);
        EXPECT_FALSE(resolved.standIn) << c.family;
        EXPECT_EQ(std::filesystem::path(resolved.path).filename(), c.file) << resolved.path;
    }
}

// Debian installs fonts-liberation 1.07 beside fonts-liberation2 for LibreOffice or Chromium: two
// "Liberation Sans" regular faces, the older one at the path that sorts first (.../liberation/ and
// .../liberation2/). Here the older release is unpacked into "1.07" and the newer linked in at "2.1".
TEST(FontResolutionTest, NewestReleaseOfTheFamilyWinsOverAnOlderOneBesideIt) {
    const fs::path installed = ResolveFontFamily(L"Arial").path;
    ASSERT_EQ(installed.filename(), "LiberationSans-Regular.ttf") << installed;
    ScratchDir scratch;
    const fs::path older = UnpackOlderLiberation(scratch.path / "1.07");
    ASSERT_FALSE(older.empty());
    const fs::path newer = scratch.path / "2.1";
    fs::create_directories(newer);
    fs::create_symlink(installed, newer / installed.filename());
    ASSERT_LT((older / installed.filename()).string(), (newer / installed.filename()).string());

    const struct {
        std::vector<fs::path> folders;
        fs::path expected;
    } cases[] = {
        {{older}, older / installed.filename()},  // fontconfig sees the older release on its own
        {{older, newer}, newer / installed.filename()},
        {{newer, older}, newer / installed.filename()},
    };
    for (const auto& c : cases) {
        const PrivateFontConfig config(scratch, c.folders, false, "");
        ASSERT_TRUE(config.loaded());
        const FontResolution resolved = ResolveFontFamily(L"Arial");
        EXPECT_EQ(resolved.path, c.expected.string()) << c.folders.size() << " folders";
        EXPECT_EQ(resolved.family, "Liberation Sans");
        EXPECT_FALSE(resolved.standIn);
    }
}

// Without DejaVu Sans Mono, fontconfig's own rules lead "Consolas" and even "monospace" to a
// proportional face first (DejaVu Math TeX Gyre on Debian 12); the stand-in must be monospaced:
// a line of narrow letters as wide as one of wide letters.
TEST(FontResolutionTest, MissingMonospacedFamilyGetsAMonospacedStandIn) {
    ScratchDir scratch;
    const PrivateFontConfig config(scratch, {}, true, "*/DejaVuSansMono*");
    ASSERT_TRUE(config.loaded());
    const FontResolution resolved = ResolveFontFamily(L"Consolas");
    EXPECT_TRUE(resolved.standIn);
    EXPECT_EQ(resolved.named, "DejaVu Sans Mono");
    EXPECT_FALSE(resolved.family.empty());
    EXPECT_NE(resolved.family, "DejaVu Sans Mono");

    FontFactory* factory = nullptr;
    ASSERT_EQ(CreateFontFactory(&factory), 0);
    FontFace* face = nullptr;
    ASSERT_EQ(CreateFontFace(factory, L"Consolas", &face), 0);
    EXPECT_EQ(face->path, resolved.path);
    float widths[3] = {};
    const wchar_t* lines[3] = {L"iiiiiiiiii", L"MMMMMMMMMM", L".........."};
    for (int i = 0; i < 3; ++i) {
        TextLayout* layout = CreateTextLayout(face, lines[i], 20.0f, false);
        ASSERT_NE(layout, nullptr);
        widths[i] = layout->width;
        ReleaseTextLayout(layout);
    }
    EXPECT_GT(widths[0], 0.0f);
    EXPECT_EQ(widths[0], widths[1]) << resolved.family << " (" << resolved.path << ")";
    EXPECT_EQ(widths[0], widths[2]) << resolved.family << " (" << resolved.path << ")";
    ReleaseFontFace(face);
    ReleaseFontFactoryObject(factory);
}

TEST(FontResolutionTest, MissingFamilyGetsFontconfigsMatchAsAStandIn) {
    const FontResolution resolved = ResolveFontFamily(L"Brenlow No Such Family");
    EXPECT_TRUE(resolved.standIn);
    EXPECT_EQ(resolved.named, "Brenlow No Such Family");
    EXPECT_FALSE(resolved.family.empty());  // the face that draws it instead, for the warning
    EXPECT_NE(resolved.family, resolved.named);
    EXPECT_TRUE(std::filesystem::is_regular_file(resolved.path)) << resolved.path;
}

TEST(FontResolutionTest, RegisteredFileComesFirstAndIsNoStandIn) {
    RegisterFontFile(L"Consolas", "/opt/brenlow/fonts/own.ttf");
    const FontResolution resolved = ResolveFontFamily(L"Consolas");
    RegisterFontFile(L"Consolas", "");
    EXPECT_EQ(resolved.path, "/opt/brenlow/fonts/own.ttf");
    EXPECT_FALSE(resolved.standIn);
    EXPECT_EQ(ResolveFontFamily(L"Consolas").family, "DejaVu Sans Mono");  // and it can be removed
}

}  // namespace
