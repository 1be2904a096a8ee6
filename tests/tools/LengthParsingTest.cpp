// Typed lengths: every notation of the value field, the refusals and the
// range limits, then the positive and pair forms.
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tools/LengthParsing.h"

namespace {

using tools::LengthParseError;
using tools::ParseLength;

// The unit codes apply only to a number typed without a symbol; a symbol in the text overrides
// them, as the millimetre rows with feet and inches show.
constexpr std::uint32_t kInches = 0;
constexpr std::uint32_t kMillimetres = 2;
constexpr std::uint32_t kMetres = 4;
// A code that names no unit falls back to metres, so "2" gives 2.0.
constexpr std::uint32_t kNoSuchUnit = 7;
constexpr double kFoot = 0.3048;
constexpr double kInch = 0.0254;

struct ValueCase {
    std::string text;
    std::uint32_t unit;
    double metres;
};

TEST(ParseLength, AcceptedNotationsGiveMetres) {
    // Feet may be followed by inches, and inches may have a whole part and a fraction: 5' 3 1/2"
    // is 5 * 0.3048 + 3.5 * 0.0254 = 1.6129 metres. Spaces are accepted at the ends, between the
    // parts and around the slash.
    const ValueCase cases[] = {
        {"2", kMetres, 2.0},
        {"2", kMillimetres, 0.002},
        {"2", kNoSuchUnit, 2.0},
        {"2", kInches, 2 * kInch},
        {"  -1.5m  ", kMetres, -1.5},
        {"+.5", kMetres, 0.5},
        {"5.", kMetres, 5.0},
        {"5'", kMetres, 5 * kFoot},
        {"5' 6\"", kMetres, 5 * kFoot + 6 * kInch},
        {"5ft 6in", kMetres, 5 * kFoot + 6 * kInch},
        {"5ft6in", kMetres, 5 * kFoot + 6 * kInch},
        {"5 ft 6 in", kMetres, 5 * kFoot + 6 * kInch},
        {"5' 6 \"", kMillimetres, 5 * kFoot + 6 * kInch},
        {"6\"", kMillimetres, 6 * kInch},
        {"6 in", kMetres, 6 * kInch},
        {"1 1/2\"", kMetres, 1.5 * kInch},
        {"3/4in", kMetres, 0.75 * kInch},
        {"5' 3 1/2\"", kMetres, 5 * kFoot + 3.5 * kInch},
        {"1 /2", kMetres, 0.5},
        {"1/ 4", kMetres, 0.25},
        {"2 cm", kMetres, 0.02},
        {"3yd", kMetres, 3 * 0.9144},
        {"0' 0\"", kMetres, 0.0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" in unit " + std::to_string(c.unit));
        const auto value = ParseLength(c.text, c.unit);
        // The error is read only if the assertion fails, so error() is never called on a result
        // that holds a value.
        ASSERT_TRUE(value.has_value()) << static_cast<int>(value.error());
        // Allows a few units in the last place, since the parser may multiply and add in another
        // order than the table does.
        EXPECT_DOUBLE_EQ(*value, c.metres);
    }
}

TEST(ParseLength, ZeroKeepsItsSign) {
    const auto zero = ParseLength("0", kMetres);
    const auto negative_zero = ParseLength("-0", kMetres);
    ASSERT_TRUE(zero.has_value());
    ASSERT_TRUE(negative_zero.has_value());
    // -0.0 compares equal to 0.0, so this line alone could not tell the two results apart; signbit
    // can.
    EXPECT_EQ(*zero, 0.0);
    EXPECT_FALSE(std::signbit(*zero));
    EXPECT_EQ(*negative_zero, 0.0);
    EXPECT_TRUE(std::signbit(*negative_zero));
}

// The label names the case in a failure message, where an empty text or one of 400 digits would be
// of no use.
struct ErrorCase {
    std::string label;
    std::string text;
    std::uint32_t unit;
    LengthParseError error;
};

TEST(ParseLength, RefusedTextsGiveTheirError) {
    // 400 nines are far above the largest double, about 1.8e308.
    const std::string digits(400, '9');
    // Text that breaks the notation is kInvalid; text that is well formed but does not fit a
    // double is kOutOfRange. The huge denominator belongs to the second group, although the
    // quotient itself would only be tiny. The last row is 1e-321, and times 0.001 that is 1e-324,
    // which rounds to zero.
    const ErrorCase cases[] = {
        {"empty", "", kMetres, LengthParseError::kInvalid},
        {"only spaces", "   ", kMetres, LengthParseError::kInvalid},
        {"lone point", ".", kMetres, LengthParseError::kInvalid},
        {"tab is no space", "\t5", kMetres, LengthParseError::kInvalid},
        {"inches without mark", "5' 3", kMetres, LengthParseError::kInvalid},
        {"metres after feet", "5' 3m", kMetres, LengthParseError::kInvalid},
        {"decimal numerator", "1.5/2", kMetres, LengthParseError::kInvalid},
        {"decimal whole part", "1.5 1/2", kMetres, LengthParseError::kInvalid},
        {"two numbers", "1 1", kMetres, LengthParseError::kInvalid},
        {"missing denominator", "1 1/", kMetres, LengthParseError::kInvalid},
        {"zero denominator", "3/0", kMetres, LengthParseError::kInvalid},
        {"letter denominator", "3/x", kMetres, LengthParseError::kInvalid},
        {"exponent", "1e3", kMetres, LengthParseError::kInvalid},
        {"upper-case symbol", "5 MM", kMetres, LengthParseError::kInvalid},
        {"split symbol", "5 m m", kMetres, LengthParseError::kInvalid},
        {"space after sign", "- 5", kMetres, LengthParseError::kInvalid},
        {"double sign", "--5", kMetres, LengthParseError::kInvalid},
        {"negative inches", "5' -3\"", kMetres, LengthParseError::kInvalid},
        {"decimal comma", "1,5", kMetres, LengthParseError::kInvalid},
        {"400 digits", digits, kMetres, LengthParseError::kOutOfRange},
        {"400-digit denominator", "1/" + digits, kMetres, LengthParseError::kOutOfRange},
        {"underflow in millimetres", "." + std::string(320, '0') + "1", kMillimetres,
         LengthParseError::kOutOfRange},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto value = ParseLength(c.text, c.unit);
        // As above, the value is read only when the parse wrongly succeeded.
        ASSERT_FALSE(value.has_value()) << *value;
        EXPECT_EQ(value.error(), c.error);
    }
}

TEST(ParseLength, TinyValueInMetresIsKept) {
    // The same digits as the millimetre underflow case: 1e-321 is a subnormal,
    // not zero, so only the unit factor can push it out of range.
    const auto value = ParseLength("." + std::string(320, '0') + "1", kMetres);
    ASSERT_TRUE(value.has_value());
    // A parser that took each subnormal for an underflow would refuse this text or return zero.
    EXPECT_GT(*value, 0.0);
}

TEST(ParsePositiveLength, RefusesZeroAndNegativeValues) {
    EXPECT_EQ(tools::ParsePositiveLength("0", kMetres).error(), LengthParseError::kNotPositive);
    // Negative zero is refused like plain zero: the test is for greater than zero, not for a minus
    // sign.
    EXPECT_EQ(tools::ParsePositiveLength("-0", kMetres).error(), LengthParseError::kNotPositive);
    EXPECT_EQ(tools::ParsePositiveLength("-2", kMetres).error(), LengthParseError::kNotPositive);
    // An error from the parsing itself comes through unchanged and is not reported as
    // kNotPositive.
    EXPECT_EQ(tools::ParsePositiveLength("abc", kMetres).error(), LengthParseError::kInvalid);
    // Compares the whole result with a number, which can only be equal when it holds a value.
    EXPECT_EQ(tools::ParsePositiveLength("3cm", kMetres), 0.03);
}

TEST(ParseLengthPair, SplitsAtExactlyOneSeparator) {
    // The comma is free to separate the parts because ParseLength refuses it as a decimal sign.
    EXPECT_EQ(tools::ParseLengthPair("2,3", kMetres), (std::pair{2.0, 3.0}));
    // A semicolon separates as well, spaces around each part are ignored, and each part may carry
    // its own symbol: 2 takes the unit passed in, 3cm does not.
    const auto mixed = tools::ParseLengthPair(" 2 ; 3cm ", kMetres);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->first, 2.0);
    EXPECT_DOUBLE_EQ(mixed->second, 0.03);

    // Separators are counted before the parts are read, with comma and semicolon counted together,
    // so "2,3;" has two and is no pair. With exactly one, an empty side is kInvalid, and a zero or
    // negative side is kNotPositive.
    const ErrorCase cases[] = {
        {"no separator", "2", kMetres, LengthParseError::kNotAPair},
        {"empty", "", kMetres, LengthParseError::kNotAPair},
        {"three parts", "2,3,4", kMetres, LengthParseError::kNotAPair},
        {"trailing separator", "2,3;", kMetres, LengthParseError::kNotAPair},
        {"zero first", "0,3", kMetres, LengthParseError::kNotPositive},
        {"negative second", "2,-3", kMetres, LengthParseError::kNotPositive},
        {"letter first", "x,3", kMetres, LengthParseError::kInvalid},
        {"empty first", ",3", kMetres, LengthParseError::kInvalid},
        {"empty second", "3,", kMetres, LengthParseError::kInvalid},
        // The first part is checked before the second is read.
        {"zero first, bad second", "0,x", kMetres, LengthParseError::kNotPositive},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto pair = tools::ParseLengthPair(c.text, c.unit);
        ASSERT_FALSE(pair.has_value());
        EXPECT_EQ(pair.error(), c.error);
    }
}

}  // namespace
