/*
 * Turns typed text into an array count or a finite decimal number, giving an empty optional for
 * input it rejects. The array parser strips an operator from one end and accumulates the digits
 * itself. The decimal parser checks the syntax by hand before strtod converts, because strtod
 * alone would also take hexadecimal, "inf" and "nan".
 */
#include "tools/TypedValues.h"

#include <cmath>
#include <string>

namespace tools {
namespace {

bool IsArrayOperator(char c) { return c == 'x' || c == '*' || c == '/'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// An optional minus, digits with at most one point and at least one digit,
// then an optional exponent with its own sign and at least one digit.
bool IsDecimalSyntax(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // "1e" and "1e+" fail the first test for want of an exponent digit, "1e5m" the second.
    return i > exponent_start && i == text.size();
}

}  // namespace

// Looks at the two ends alone, so "x" and "x5y" count as array text although ParseArrayCount
// rejects them.
bool IsArrayText(std::string_view text) {
    return !text.empty() && (IsArrayOperator(text.front()) || IsArrayOperator(text.back()));
}

std::optional<ArrayCount> ParseArrayCount(std::string_view text) {
    if (!IsArrayText(text)) return std::nullopt;
    char op = text.front();
    // A leading operator wins: "x5/" loses its x and then fails on the slash.
    if (IsArrayOperator(op)) {
        text.remove_prefix(1);
    } else {
        op = text.back();
        text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t count = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit ends a long run as soon as it passes the limit.
        if (count > kMaxArrayCount) return std::nullopt;
    }
    if (count < 1) return std::nullopt;
    return ArrayCount{count, op == '/'};
}

std::optional<double> ParseDecimal(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        // Without this test "+-5" would lose its plus and pass as -5.
        if (text.size() > 1 && (text[1] == '+' || text[1] == '-')) return std::nullopt;
        text.remove_prefix(1);
    }
    if (!IsDecimalSyntax(text)) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The end test catches a locale whose decimal point is not '.', and the finite test catches
    // overflow such as 1e999.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace tools
