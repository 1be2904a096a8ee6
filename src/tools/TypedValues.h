// Reading the values typed after a transform: plain decimal numbers (no units)
// and the array forms that repeat or divide a committed copy ("xN", "*N",
// "Nx", "N*" repeat; "/N", "N/" divide).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tools {

// Largest copy count of an array.
inline constexpr std::uint64_t kMaxArrayCount = 1000;

struct ArrayCount {
    std::uint64_t count = 1;
    bool divide = false;
};

// The text starts or ends with "x", "*" or "/".
bool IsArrayText(std::string_view text);
// The array form with a whole count from 1 to kMaxArrayCount; empty otherwise.
std::optional<ArrayCount> ParseArrayCount(std::string_view text);

// Blanks at both ends dropped, a leading "+" dropped unless a sign follows it;
// the rest must be a whole decimal number (optional "-", digits with at most one
// point, optional exponent) with a finite value.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace tools
