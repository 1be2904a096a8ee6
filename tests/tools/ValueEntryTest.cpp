// The value field's text: which characters start and continue a value, and
// the entry's parsing and formatting in its unit settings.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tools/ValueEntry.h"

namespace {

// A character with the two answers expected for it. They differ for characters such as letters,
// quotes and spaces, which can continue a value but not start one.
struct CharacterCase {
    std::uint32_t character;
    bool on_empty_text;
    bool after_a_digit;
};

TEST(ValueEntry, FirstCharacterMustStartAValue) {
    // Signs, the decimal point and digits may come first. 31 and 127 lie just outside the
    // printable range and '~' (126) is its last member, so both edges are covered.
    const CharacterCase cases[] = {
        {'-', true, true},  {'+', true, true},   {'.', true, true},   {'0', true, true},
        {'9', true, true},  {'a', false, true},  {'m', false, true},  {'\'', false, true},
        {' ', false, true}, {'"', false, true},  {'~', false, true},  {127, false, false},
        {200, false, false}, {0x20AC, false, false}, {'\t', false, false}, {'\n', false, false},
        {31, false, false},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE("character " + std::to_string(c.character));
        // A new entry for each case, so that the first question meets empty text.
        tools::ValueEntry entry;
        EXPECT_EQ(entry.AcceptsCharacter(c.character), c.on_empty_text);
        entry.Append('5');
        EXPECT_EQ(entry.AcceptsCharacter(c.character), c.after_a_digit);
    }
}

TEST(ValueEntry, AppendKeepsOnlyPrintableAscii) {
    tools::ValueEntry entry;
    entry.Append('m');  // the first-character rule is the caller's
    // 0x20AC does not fit in a byte: cut down to one it would be stored as 0xAC, so the range
    // check has to come before any narrowing.
    for (const std::uint32_t ignored : {127U, 200U, 0x20ACU, 9U, 0U}) entry.Append(ignored);
    entry.Append(' ');
    entry.Append('~');
    EXPECT_EQ(entry.text, "m ~");
}

TEST(ValueEntry, BackspaceRemovesTheLastCharacter) {
    tools::ValueEntry entry;
    // On empty text this must do nothing, as there is no last character to remove.
    entry.Backspace();
    EXPECT_EQ(entry.text, "");
    entry.text = "12";
    entry.Backspace();
    EXPECT_EQ(entry.text, "1");
}

TEST(ValueEntry, ParsesInItsUnitAndDropsTheErrorCode) {
    tools::ValueEntry entry;
    EXPECT_EQ(entry.units, (model::UnitSettings{4, 3, 1}));
    entry.text = "250";
    EXPECT_EQ(entry.ParseLength(), 250.0);
    entry.units.length_unit = 2;  // millimetres
    // Results are in metres whatever the unit: 250 mm / 1000 = 0.25. A single number is not a
    // pair, so ParseLengthPair refuses it below.
    EXPECT_EQ(entry.ParseLength(), 0.25);
    EXPECT_EQ(entry.ParsePositiveLength(), 0.25);
    EXPECT_EQ(entry.ParseLengthPair(), std::nullopt);
    entry.text = "-1";
    EXPECT_EQ(entry.ParseLength(), -0.001);
    // A negative length parses as such and is refused here for its sign.
    EXPECT_EQ(entry.ParsePositiveLength(), std::nullopt);
    entry.text = "10;20";
    EXPECT_EQ(entry.ParseLengthPair(), (std::pair{0.01, 0.02}));
    entry.text = "abc";
    EXPECT_EQ(entry.ParseLength(), std::nullopt);
}

TEST(ValueEntry, FormatsWithItsUnitSettings) {
    tools::ValueEntry entry;
    EXPECT_EQ(entry.FormatLength(1.5), "1.500 m");
    // Now millimetres with one decimal and no unit suffix: 1.5 * 1000 gives "1500.0".
    entry.units = {2, 1, 0};
    EXPECT_EQ(entry.FormatLength(1.5), "1500.0");
}

}  // namespace
