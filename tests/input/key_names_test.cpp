// The display names of the virtual-key codes: the irregular codes of the table and how many
// codes are named at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/input.h"

namespace {

TEST(KeyNameTest, KeyNamesAtTheIrregularCodes) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0x00, "???"},       {0x07, "???"},        {0x10, "???"},
        {0x11, "???"},       {0x12, "???"},        {0x16, "???"},
        {0x30, "0"},         {0x39, "9"},          {0x41, "A"},
        {0x5A, "Z"},         {0x5E, "???"},        {0x60, "Numpad 0"},
        {0x69, "Numpad 9"},  {0x6E, "Numpad ."},   {0x70, "F1"},
        {0x87, "F24"},       {0x88, "???"},        {0xB3, "Play / Pause"},
        {0xC0, "OEM3 (~`)"}, {0xDE, "OEM7 (\"')"}, {0xDF, "OEM8 (\xA7!)"},
        {0xE0, "???"},       {0xE8, "???"},        {0xFF, "N/A"},
        {0x100, "???"},      {0x1C0, "???"},       {-1, "???"},
    };
    for (const auto& c : cases) EXPECT_STREQ(KeyName(c.code), c.name) << std::hex << c.code;
    // Four characters, a space, two brackets and two symbols make nine; \xA7 is one byte, where a
    // UTF-8 section sign would make ten.
    EXPECT_EQ(std::strlen(KeyName(0xDE)), 9u);
    EXPECT_EQ(std::strlen(KeyName(0xDF)), 9u);
}

TEST(KeyNameTest, ExactlyOneHundredNinetyTwoCodesHaveNames) {
    int32_t named = 0;
    for (int32_t code = 0; code <= 0xFF; ++code) {
        // "N/A" at 0xFF counts as a name.
        if (std::string(KeyName(code)) != "???") ++named;
    }
    EXPECT_EQ(named, 192);
}

}  // namespace
