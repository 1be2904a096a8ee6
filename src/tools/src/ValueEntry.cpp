/*
 * Holds the text of a value being typed, one character at a time, and reads it as lengths in the
 * entry's units. The parse methods leave the text unchanged and reduce a failure to an empty
 * optional, so the reason for it is lost here.
 */
#include "tools/ValueEntry.h"

#include <string_view>

#include "tools/LengthParsing.h"

namespace tools {
namespace {

// A typed value starts with a sign, a digit or a decimal point.
constexpr std::string_view kValueStarts = "+-0123456789.";

template <typename T, typename E>
std::optional<T> ValueOrEmpty(const std::expected<T, E>& result) {
    return result ? std::optional<T>(*result) : std::nullopt;
}

}  // namespace

bool IsPrintableAscii(std::uint32_t character) { return character >= 32 && character <= 126; }

// The first character must be able to start a value; after that, printable ASCII passes, so units
// and separators can follow.
bool ValueEntry::AcceptsCharacter(std::uint32_t character) const {
    if (!IsPrintableAscii(character)) return false;
    return !text.empty() || kValueStarts.find(static_cast<char>(character)) != std::string_view::npos;
}

// Does not apply the first-character rule; that takes a call to AcceptsCharacter beforehand.
void ValueEntry::Append(std::uint32_t character) {
    if (IsPrintableAscii(character)) text.push_back(static_cast<char>(character));
}

void ValueEntry::Backspace() {
    if (!text.empty()) text.pop_back();
}

std::optional<double> ValueEntry::ParseLength() const {
    // The tools:: qualifier is needed because the member of the same name hides the free function.
    return ValueOrEmpty(tools::ParseLength(text, units.length_unit));
}

std::optional<double> ValueEntry::ParsePositiveLength() const {
    return ValueOrEmpty(tools::ParsePositiveLength(text, units.length_unit));
}

std::optional<std::pair<double, double>> ValueEntry::ParseLengthPair() const {
    return ValueOrEmpty(tools::ParseLengthPair(text, units.length_unit));
}

std::string ValueEntry::FormatLength(double metres) const { return model::FormatLength(metres, units); }

}  // namespace tools
