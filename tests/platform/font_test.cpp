// Which file a family name resolves to: the two faces the program uses come from named families,
// found by their exact name and in their regular style; any other name is looked up as itself,
// and one that is not installed gets fontconfig's match, marked as a stand-in.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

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
