// The length grammar, read left to right. A number is a decimal token (digits
// with at most one point), optionally a fraction N/D or a mixed number W N/D;
// the rest of the text after the number decides the unit.
#include "tools/LengthParsing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "model/UnitSettings.h"

namespace tools {
namespace {

using Error = LengthParseError;

// Factors to metres for the inch and foot forms that ReadUnit handles itself; the other units take
// theirs from the model's table.
constexpr double kMetresPerInch = 0.0254;
constexpr double kMetresPerFoot = 0.3048;
constexpr char kFootMark = '\'';
constexpr char kInchMark = '"';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Strips the space character only; tabs stay and make the text invalid later. An empty or blank
// text gives an empty view.
std::string_view TrimSpaces(std::string_view text) {
    text = SkipSpaces(text);
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// A run of digits with at most one point, converted to the nearest double.
std::expected<double, Error> ConvertToken(std::string_view token) {
    double value = 0;
    // Fixed format rules out exponents, and from_chars ignores the locale, so the decimal
    // separator is the point everywhere.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                              std::chars_format::fixed);
    // Reported for values too large for a double and also for nonzero values too small for one.
    if (error == std::errc::result_out_of_range) return std::unexpected(Error::kOutOfRange);
    if (error != std::errc{} || end != token.data() + token.size()) return std::unexpected(Error::kInvalid);
    return value;
}

// The point flag is kept because fractions and mixed numbers accept whole numbers only.
struct Token {
    std::string_view text;
    bool has_point = false;
};

// The longest prefix of digits with at most one decimal point.
Token LeadingToken(std::string_view text) {
    Token token;
    std::size_t length = 0;
    for (; length < text.size(); ++length) {
        const char c = text[length];
        if (c == '.' && !token.has_point) {
            token.has_point = true;
        } else if (!IsDigit(c)) {
            break;
        }
    }
    token.text = text.substr(0, length);
    return token;
}

std::string_view LeadingDigits(std::string_view text) {
    const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
    return text.substr(0, static_cast<std::size_t>(end - text.begin()));
}

// The rest is a view into the caller's text, so it is valid only as long as that text is.
struct Number {
    double value = 0;
    std::string_view rest;  // the text after the number
};

// `after_bar` starts right after the "/" of a fraction whose numerator is known.
std::expected<Number, Error> ReadDenominator(double numerator, std::string_view after_bar) {
    const std::string_view text = SkipSpaces(after_bar);
    const std::string_view digits = LeadingDigits(text);
    if (digits.empty()) return std::unexpected(Error::kInvalid);
    const auto denominator = ConvertToken(digits);
    if (!denominator) return std::unexpected(denominator.error());
    // Refused here, since the division would give infinity or NaN. A nonzero denominator is at
    // least 1, so the quotient cannot overflow.
    if (*denominator == 0) return std::unexpected(Error::kInvalid);
    return Number{numerator / *denominator, SkipSpaces(text.substr(digits.size()))};
}

// A number at the start of `text`: a decimal token, a fraction or a mixed number.
std::expected<Number, Error> ReadNumber(std::string_view text) {
    const Token token = LeadingToken(text);
    // Refuses an empty token and a lone point, while ".5" and "5." pass.
    if (!std::ranges::any_of(token.text, IsDigit)) return std::unexpected(Error::kInvalid);
    const auto value = ConvertToken(token.text);
    if (!value) return std::unexpected(value.error());

    std::string_view rest = text.substr(token.text.size());
    // Assumes a plain number at first; the branches below replace it when a fraction follows.
    std::expected<Number, Error> number = Number{*value, rest};
    if (!rest.empty() && rest.front() == ' ') {
        rest = SkipSpaces(rest);
        number = Number{*value, rest};
        // A digit after the space can only begin the N/D part. For "2 3/4" the numerator is 3,
        // ReadDenominator returns 0.75, and the whole part 2 is added afterwards.
        if (!rest.empty() && IsDigit(rest.front())) {
            // Mixed number W N/D: the whole part has no point, N is plain digits.
            if (token.has_point) return std::unexpected(Error::kInvalid);
            const std::string_view digits = LeadingDigits(rest);
            const auto numerator = ConvertToken(digits);
            if (!numerator) return std::unexpected(numerator.error());
            const std::string_view bar = SkipSpaces(rest.substr(digits.size()));
            if (bar.empty() || bar.front() != '/') return std::unexpected(Error::kInvalid);
            number = ReadDenominator(*numerator, bar.substr(1));
            if (number) number->value += *value;
        } else if (!rest.empty() && rest.front() == '/') {
            if (token.has_point) return std::unexpected(Error::kInvalid);
            number = ReadDenominator(*value, rest.substr(1));
        }
    } else if (!rest.empty() && rest.front() == '/') {
        if (token.has_point) return std::unexpected(Error::kInvalid);
        number = ReadDenominator(*value, rest.substr(1));
    }
    // Each part is finite by now, but the sum of a huge whole part and a huge fraction can still
    // overflow.
    if (number && !std::isfinite(number->value)) return std::unexpected(Error::kOutOfRange);
    return number;
}

// The symbols and factors of the model's units 0 to 5, read once from the unit table.
struct UnitSymbol {
    std::string_view symbol;
    double metres_per_unit = 1;
};

const std::array<UnitSymbol, 6>& UnitSymbols() {
    // Filled on the first call and shared afterwards; C++ makes this initialization safe when
    // several threads arrive at once.
    static const std::array<UnitSymbol, 6> symbols = [] {
        std::array<UnitSymbol, 6> table{};
        for (std::uint32_t unit = 0; unit < table.size(); ++unit) {
            const model::LengthUnitInfo info = model::GetLengthUnitInfo(unit);
            table[unit] = {info.symbol, info.metres_per_unit};
        }
        return table;
    }();
    return symbols;
}

// Inches after a foot mark or "ft": empty, or a number followed by exactly
// "in" or an inch mark (spaces allowed before the mark).
std::expected<double, Error> ReadInchPart(std::string_view text) {
    text = TrimSpaces(text);
    if (text.empty()) return 0.0;
    const auto number = ReadNumber(text);
    if (!number) return std::unexpected(number.error());
    // The mark is a single char without a terminator, so the view needs an explicit length of 1.
    if (number->rest != "in" && number->rest != std::string_view(&kInchMark, 1)) {
        return std::unexpected(Error::kInvalid);
    }
    return number->value;
}

// Feet and inches need two parts: the factor applies to the number already read, and the inches
// are added on top.
struct Unit {
    double metres_per_unit = 1;
    double inches = 0;
};

// Maps the text after the number to a factor. Matching is exact and case-sensitive, and leftover
// text after a unit is an error.
std::expected<Unit, Error> ReadUnit(std::string_view rest, std::uint32_t default_unit) {
    // A bare number takes the caller's default unit.
    if (rest.empty()) return Unit{model::GetLengthUnitInfo(default_unit).metres_per_unit, 0};
    std::string_view inch_part;
    if (rest.front() == kFootMark) {
        inch_part = rest.substr(1);
    } else if (rest == std::string_view(&kInchMark, 1)) {
        return Unit{kMetresPerInch, 0};
    } else if (rest.starts_with("ft")) {
        inch_part = rest.substr(2);
    } else {
        for (const UnitSymbol& unit : UnitSymbols()) {
            if (rest == unit.symbol) return Unit{unit.metres_per_unit, 0};
        }
        return std::unexpected(Error::kInvalid);
    }
    const auto inches = ReadInchPart(inch_part);
    if (!inches) return std::unexpected(inches.error());
    return Unit{kMetresPerFoot, *inches};
}

}  // namespace

// Returns metres. The sign must touch the number, so "- 5" fails, and it covers the whole length:
// -5'6" is -(5 * 0.3048 + 6 * 0.0254) = -1.6764.
std::expected<double, LengthParseError> ParseLength(std::string_view text, std::uint32_t length_unit) {
    text = TrimSpaces(text);
    double sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    const auto number = ReadNumber(text);
    if (!number) return std::unexpected(number.error());
    const auto unit = ReadUnit(number->rest, length_unit);
    if (!unit) return std::unexpected(unit.error());
    const double value = sign * (unit->metres_per_unit * number->value + kMetresPerInch * unit->inches);
    // Separates a typed zero, which is a valid length here, from a tiny value that became zero
    // when multiplied by its unit factor; the latter is out of range.
    const bool zero_typed = number->value == 0 && unit->inches == 0;
    if (!std::isfinite(value) || (value == 0 && !zero_typed)) return std::unexpected(Error::kOutOfRange);
    return value;
}

// Zero, negative zero and negative lengths fail as not positive; parse errors pass through
// unchanged.
std::expected<double, LengthParseError> ParsePositiveLength(std::string_view text, std::uint32_t length_unit) {
    const auto value = ParseLength(text, length_unit);
    if (value && *value <= 0) return std::unexpected(Error::kNotPositive);
    return value;
}

std::expected<std::pair<double, double>, LengthParseError> ParseLengthPair(std::string_view text,
                                                                         std::uint32_t length_unit) {
    // Exactly one comma or semicolon is required. A comma is therefore never a decimal sign: "1,5"
    // is the pair 1 and 5.
    const std::size_t separator = text.find_first_of(",;");
    if (separator == std::string_view::npos || text.find_first_of(",;", separator + 1) != std::string_view::npos) {
        return std::unexpected(Error::kNotAPair);
    }
    // Each half is trimmed and carries its own unit, so "1 m; 20 cm" works. If both halves are
    // wrong, the error of the first is returned.
    const auto first = ParsePositiveLength(text.substr(0, separator), length_unit);
    if (!first) return std::unexpected(first.error());
    const auto second = ParsePositiveLength(text.substr(separator + 1), length_unit);
    if (!second) return std::unexpected(second.error());
    return std::pair{*first, *second};
}

}  // namespace tools
