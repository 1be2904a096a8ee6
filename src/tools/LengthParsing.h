// Typed lengths: the grammar of the value field, turning text into metres.
// Accepted: plain decimals ("2", "+.5", "5."), fractions ("3/4"), mixed numbers
// ("1 1/2"), a unit symbol ("in", "ft", "mm", "cm", "m", "yd", case-sensitive,
// spaces allowed before it), inches as a double quote and feet and inches as
// "5' 6\"" or "5ft 6in". A value without a symbol is in the given length unit
// (an unknown unit counts as metres). Only the ASCII space separates; there is
// no exponent and no digit grouping. The parsers never throw and return either
// a value or an error, never a partial result.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

namespace tools {

enum class LengthParseError : int {
    kInvalid = 0,      // the text does not follow the grammar
    kOutOfRange = 1,   // a number beyond double range, or a non-zero value that becomes 0 or infinite
    kNotPositive = 2,  // a length that must be positive is 0 or negative
    kNotAPair = 3,     // a pair without exactly one "," or ";" separator
};

// Metres of `text` in `length_unit` (model unit numbering). The sign is the
// text's optional first character after trimming, directly before the number.
// "-0" gives -0.0.
std::expected<double, LengthParseError> ParseLength(std::string_view text, std::uint32_t length_unit);

// As ParseLength; a value <= 0 gives kNotPositive.
std::expected<double, LengthParseError> ParsePositiveLength(std::string_view text, std::uint32_t length_unit);

// Two lengths separated by exactly one "," or ";" (kNotAPair otherwise, also
// for an empty text). The first part is parsed and must be positive before
// the second is looked at; the second must be positive too.
std::expected<std::pair<double, double>, LengthParseError> ParseLengthPair(std::string_view text,
                                                                         std::uint32_t length_unit);

}  // namespace tools
