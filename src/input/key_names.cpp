// Display names of Windows virtual-key codes, used to label keyboard entries and bindings.
// The table is constant data, so it is ready before any other table is built.
#include <array>

#include "input/input.h"

namespace {

// Turns a virtual-key code into its label by direct lookup in a 256-entry table that is filled at
// compile time. The table starts out holding the fallback text everywhere, then takes the
// consecutive runs of digits, letters, numpad digits and function keys, and last the individually
// listed codes. KeyName checks the range and indexes the result. BuildKeyboard and BindKeys store
// what it returns in std::string entries, so no slot may stay null.
struct NamedKey {
    // Used directly as the table index, so it has to lie in 0..0xFF.
    int32_t code;
    const char* name;
};

// Every named code outside the digit, letter, numpad and function-key runs.
constexpr NamedKey kNamedKeys[] = {
    {0x01, "Left Mouse Button"},
    {0x02, "Right Mouse Button"},
    {0x03, "Control-break"},
    {0x04, "Middle Mouse Button"},
    {0x05, "X1 Mouse Button"},
    {0x06, "X2 Mouse Button"},
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0C, "Clear"},
    {0x0D, "Enter"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x15, "Kana"},
    {0x17, "Junja"},
    {0x18, "Final"},
    {0x19, "Kanji"},
    {0x1B, "Esc"},
    {0x1C, "Convert"},
    {0x1D, "Non Convert"},
    {0x1E, "Accept"},
    {0x1F, "Mode Change"},
    {0x20, "Space"},
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x29, "Select"},
    {0x2A, "Print"},
    {0x2B, "Execute"},
    {0x2C, "Print Screen"},
    {0x2D, "Insert"},
    {0x2E, "Delete"},
    {0x2F, "Help"},
    {0x5B, "Left Win"},
    {0x5C, "Right Win"},
    {0x5D, "Context"},
    {0x5F, "Sleep"},
    {0x6A, "Numpad *"},
    {0x6B, "Numpad +"},
    {0x6C, "Separator"},
    {0x6D, "Numpad -"},
    {0x6E, "Numpad ."},
    {0x6F, "Numpad /"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0x92, "Jisho"},
    {0x93, "Mashu"},
    {0x94, "Touroku"},
    {0x95, "Loya"},
    {0x96, "Roya"},
    {0xA0, "Left Shift"},
    {0xA1, "Right Shift"},
    {0xA2, "Left Ctrl"},
    {0xA3, "Right Ctrl"},
    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},
    {0xA6, "Browser Back"},
    {0xA7, "Browser Forward"},
    {0xA8, "Browser Refresh"},
    {0xA9, "Browser Stop"},
    {0xAA, "Browser Search"},
    {0xAB, "Browser Favorites"},
    {0xAC, "Browser Home"},
    {0xAD, "Volume Mute"},
    {0xAE, "Volume Down"},
    {0xAF, "Volume Up"},
    {0xB0, "Next Track"},
    {0xB1, "Previous Track"},
    {0xB2, "Stop"},
    {0xB3, "Play / Pause"},
    {0xB4, "Mail"},
    {0xB5, "Media"},
    {0xB6, "App 1"},
    {0xB7, "App 2"},
    {0xBA, "OEM1 (:;)"},
    {0xBB, "Plus (+=)"},
    {0xBC, "Comma (<,)"},
    {0xBD, "Minus (_-)"},
    {0xBE, "Period (>.)"},
    {0xBF, "OEM2 (?/)"},
    {0xC0, "OEM3 (~`)"},
    {0xC1, "Abnt C1"},
    {0xC2, "Abnt C2"},
    {0xDB, "OEM4 ({[)"},
    {0xDC, "OEM5 (|)"},
    {0xDD, "OEM6 (}])"},
    {0xDE, "OEM7 (\"')"},
    // NOTE: 0xA7 is the section sign in Windows-1252; the name keeps that single byte.
    {0xDF,
     "OEM8 (\xA7"
     "!)"},
    {0xE1, "Ax"},
    {0xE2, "OEM102 (><)"},
    {0xE3, "IcoHlp"},
    {0xE4, "Ico00"},
    {0xE5, "Process"},
    {0xE6, "IcoClr"},
    {0xE7, "Packet"},
    {0xE9, "Reset"},
    {0xEA, "Jump"},
    {0xEB, "OemPa1"},
    {0xEC, "OemPa2"},
    {0xED, "OemPa3"},
    {0xEE, "WsCtrl"},
    {0xEF, "Cu Sel"},
    {0xF0, "OemAttn"},
    {0xF1, "Finish"},
    {0xF2, "Copy"},
    {0xF3, "Auto"},
    {0xF4, "Enlw"},
    {0xF5, "Back Tab"},
    {0xF6, "Attn"},
    {0xF7, "Cr Sel"},
    {0xF8, "Ex Sel"},
    {0xF9, "Er Eof"},
    {0xFA, "Play"},
    {0xFB, "Zoom"},
    {0xFC, "NoName"},
    {0xFD, "Pa1"},
    {0xFE, "OemClr"},
    {0xFF, "N/A"},
};

// Position is meaning in these four arrays: an entry's code is the run's first code plus its
// index, so reordering or dropping one relabels the keys after it.
constexpr const char* kDigitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kLetterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kNumpadNames[] = {"Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4",
                                        "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9"};
// F1 lands on 0x70 and F24, at index 23, on 0x87.
constexpr const char* kFunctionNames[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                          "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                          "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

constexpr const char* kUnnamed = "???";

// Copies a run of names into the table from its first code on.
template <size_t N>
constexpr void FillRun(std::array<const char*, 256>& table, int32_t first, const char* const (&names)[N]) {
    // N is deduced from the array, so a longer list extends its run by itself; first + N must not
    // exceed 256. For the letters, index 22 goes to 0x41 + 22 = 0x57, which is "W".
    for (size_t i = 0; i < N; ++i) table[static_cast<size_t>(first) + i] = names[i];
}

// All 256 codes, "???" wherever a code has no name.
constexpr std::array<const char*, 256> BuildKeyNameTable() {
    std::array<const char*, 256> table{};
    // Has to come before the other writes, since it overwrites all slots; without it the gaps
    // between the runs would stay null pointers.
    for (auto& name : table) name = kUnnamed;
    FillRun(table, 0x30, kDigitNames);
    FillRun(table, 0x41, kLetterNames);
    FillRun(table, 0x60, kNumpadNames);
    FillRun(table, 0x70, kFunctionNames);
    // Written last, so a listed code would win over a run that reached it. As the lists stand they
    // do not overlap: the numpad digits end at 0x69 and the listed numpad keys begin at 0x6A.
    for (const NamedKey& key : kNamedKeys) table[static_cast<size_t>(key.code)] = key.name;
    return table;
}

// Being constexpr, the build itself runs in the compiler, where an index past the array's end is a
// compile error rather than a stray write.
constexpr std::array<const char*, 256> kKeyNameTable = BuildKeyNameTable();

}  // namespace

// Name of a virtual-key code; "???" for unnamed codes and anything outside 0..0xFF.
const char* KeyName(int32_t code) {
    // Tested while the code is still signed, because the cast below would turn -1 into a huge
    // index. BindKeys passes configuration values unmasked, so 0x1C0 ends here.
    if (code < 0 || code > 0xFF) return kUnnamed;
    return kKeyNameTable[static_cast<size_t>(code)];
}
