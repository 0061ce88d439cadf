// Whole-program integration test: text looks the same whatever else is installed. The program runs
// as the machine is and with fonts added to fontconfig's search that it is told to prefer for
// monospace, "Consolas", sans-serif and "Arial" (or the older Liberation release beside the newer):
// the paused game with the console open and typed into is drawn pixel for pixel the same. A missing
// family falls back to fontconfig's match with one warning line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "platform/font.h"
#include "platform/font_packages.h"
#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

class TextOnAnyMachineTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        WriteConfig(true, 640, 480);
        // Pause (so "GAME PAUSED" is drawn) and hide the overlay (its figures change from run to
        // run), then open the console and type a line without Enter.
        std::string replay = RawKeyPress(0x50, 2, 3) + KeyPress(2, 3, 0x75) + KeyPress(5, 6, 0xC0, '`');
        for (const char c : std::string("the quick brown fox 0123456789"))
            replay += KeyPress(8, 8, (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c, c);
        work.Write("input.rec", replay);
    }

    // A fontconfig configuration: the system's own, plus a folder of the fonts given (linked in
    // from their installed files) preferred for the families, and the font folders given;
    // `rejected` hides files by pattern. The configuration keeps its font caches in its own folder.
    std::string WriteFontConfig(const std::string& name, const std::vector<std::wstring>& linked,
                                const std::string& rejected,
                                const std::vector<fs::path>& folders = {}) const {
        const fs::path folder = fonts.path / name;
        fs::create_directories(folder / "fonts");
        for (const std::wstring& family : linked) {
            const fs::path file = ResolveFontFamily(family).path;
            fs::create_symlink(file, folder / "fonts" / file.filename());
        }
        auto prefer = [](const std::string& family, const std::string& font) {
            return "  <alias binding=\"strong\"><family>" + family + "</family><prefer><family>" + font +
                   "</family></prefer></alias>\n";
        };
        // Preferred for the two faces ahead of the system's own rules, and for the generic families
        // after them, as a font package's configuration would be.
        std::string text =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n  <cachedir>" +
            (folder / "cache").string() + "</cachedir>\n  <dir>" + (folder / "fonts").string() + "</dir>\n";
        for (const fs::path& extra : folders) text += "  <dir>" + extra.string() + "</dir>\n";
        text += prefer("Consolas", "Liberation Mono") + prefer("Arial", "DejaVu Sans") +
                "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n" +
                prefer("monospace", "Liberation Mono") + prefer("sans-serif", "DejaVu Sans");
        if (!rejected.empty())
            text += "  <selectfont><rejectfont><glob>" + rejected + "</glob></rejectfont></selectfont>\n";
        text += "</fontconfig>\n";
        const fs::path file = folder / "fonts.conf";
        fonts.Write(name + "/fonts.conf", text);
        return file.string();
    }

    // Runs the replay to the screenshot with the given fontconfig configuration ("": the machine's
    // own). These runs stay out of the leak checker: its tracer has been seen to crash at exit of a
    // process with a font cache folder of its own.
    RunResult RunWithFonts(const std::string& fontConfig, const std::string& shots) const {
        std::string sanitizer = "detect_leaks=0";
        if (const char* options = std::getenv("ASAN_OPTIONS"))
            sanitizer = std::string(options) + ":" + sanitizer;
        return Run({"--replay", "input.rec", "--fixed-dt", "0.02", "--frames", "12", "--screenshot-at", "12",
                    "--screenshot-dir", shots},
                   false,
                   {{"FONTCONFIG_FILE", fontConfig}, {"FONTCONFIG_PATH", ""}, {"ASAN_OPTIONS", sanitizer}});
    }

    // How many pixels of two runs' screenshots differ.
    size_t DifferentPixels(const std::string& shots, const std::string& otherShots) const {
        const std::vector<uint8_t> one = Screenshot(shots), other = Screenshot(otherShots);
        EXPECT_FALSE(one.empty());
        EXPECT_EQ(one.size(), other.size());
        if (one.empty() || one.size() != other.size()) return SIZE_MAX;
        size_t different = 0;
        for (size_t i = 0; i < one.size(); i += 4)
            different += !std::equal(one.begin() + i, one.begin() + i + 4, other.begin() + i);
        return different;
    }

    std::vector<uint8_t> Screenshot(const std::string& shots) const {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(ReadPng((work.path / shots / "frame_12.png").string(), &pixels, &width, &height))
            << shots;
        return pixels;
    }

    // The log's lines that say a font stands in for a missing family.
    std::vector<std::string> StandInLines() const {
        std::vector<std::string> found;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" is not installed, drawing with ") != std::string::npos) found.push_back(line);
        }
        return found;
    }

    // A key pressed and released on two frames, as raw input only.
    static std::string RawKeyPress(int key, int downFrame, int upFrame) {
        const std::string code = std::to_string(key);
        return std::to_string(downFrame) + " WM_INPUT keyboard " + code + " WM_KEYDOWN\n" +
               std::to_string(upFrame) + " WM_INPUT keyboard " + code + " WM_KEYUP\n";
    }

    ScratchDir fonts;
};

TEST_F(TextOnAnyMachineTest, PreferredExtraFontsChangeNoPixel) {
    const RunResult plain = RunWithFonts("", "plain");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(StandInLines().empty()) << Log();
    const RunResult crowded =
        RunWithFonts(WriteFontConfig("crowded", {L"Liberation Mono", L"DejaVu Sans"}, ""), "crowded");
    ASSERT_EQ(crowded.exitCode, 0) << crowded.err;
    EXPECT_TRUE(StandInLines().empty()) << Log();

    EXPECT_EQ(DifferentPixels("plain", "crowded"), 0u) << "pixels differ between the two runs' frames";
}

// fonts-liberation 1.07 (LibreOffice's and Chromium's) beside fonts-liberation2: two regular
// "Liberation Sans" faces, the older at the path that sorts first (.../liberation/ before
// .../liberation2/). So it does here wherever the scratch folder is: the older release is unpacked
// into "1.07" and the newer, hidden where it is installed, linked in at "with-1.07/fonts".
TEST_F(TextOnAnyMachineTest, OlderLiberationReleaseBesideTheNewerChangesNoPixel) {
    const RunResult plain = RunWithFonts("", "plain");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const fs::path newer = ResolveFontFamily(L"Arial").path;
    const fs::path older = UnpackOlderLiberation(fonts.path / "1.07");
    ASSERT_FALSE(older.empty());
    const std::string config = WriteFontConfig("with-1.07", {L"Arial"}, newer.string(), {older});
    ASSERT_LT((older / newer.filename()).string(),
              (fonts.path / "with-1.07/fonts" / newer.filename()).string());
    const RunResult beside = RunWithFonts(config, "beside");
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_TRUE(StandInLines().empty()) << Log();

    EXPECT_EQ(DifferentPixels("plain", "beside"), 0u) << "pixels differ between the two runs' frames";
}

// DejaVu Sans Mono hidden: "Consolas" is drawn with what fontconfig prefers for it, said once.
TEST_F(TextOnAnyMachineTest, MissingFamilyFallsBackWithOneWarningLine) {
    const RunResult missing =
        RunWithFonts(WriteFontConfig("missing", {L"Liberation Mono"}, "*/DejaVuSansMono*"), "missing");
    ASSERT_EQ(missing.exitCode, 0) << missing.err;
    const std::vector<std::string> lines = StandInLines();
    ASSERT_EQ(lines.size(), 1u) << Log();
    EXPECT_NE(
        lines[0].find("Font \"Consolas\": DejaVu Sans Mono is not installed, drawing with Liberation Mono ("),
        std::string::npos)
        << lines[0];
}

}  // namespace
