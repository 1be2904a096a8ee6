// Number conversions of the reader with the C library's rules in the "C"
// locale, whatever the process locale is, and ASCII-only case folding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace openskp::detail {

// strtol rules, base 10 (white space, sign, digits; stops at the first
// non-digit). None without digits or outside the 32-bit signed range.
std::optional<std::int32_t> ToInt32(const std::string& text);
// strtoll rules, base 10. None without digits; `out_of_range` is set when the
// value does not fit 64 bits (then the result is none too).
std::optional<std::int64_t> ToInt64(const std::string& text, bool* out_of_range = nullptr);
// strtod rules; none without a conversion or on a range error.
std::optional<double> ToDouble(const std::string& text);

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace openskp::detail
