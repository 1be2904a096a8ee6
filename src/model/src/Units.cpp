/*
 * Turns lengths in metres and areas in square metres into display text: the settings' unit index
 * picks a table row, the value is divided by that row's scale, and one shared formatter rounds it
 * and appends the symbol if asked.
 */
#include "model/UnitSettings.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace model {
namespace {

// Rows are looked up by position, so reordering them changes what a stored length_unit means.
constexpr std::array<LengthUnitInfo, 6> kUnits{{
    {"in", 0.0254},
    {"ft", 0.3048},
    {"mm", 0.001},
    {"cm", 0.01},
    {"m", 1.0},
    {"yd", 0.9144},
}};

// Values below half of the last shown digit become +0 so that a tiny negative
// value never prints as "-0.00". fmt formats independently of the C locale.
std::string FormatValue(double value, const UnitSettings& settings, std::string_view suffix) {
    // With 2 decimals the threshold is 0.005, so -0.004 becomes 0 and prints as "0.00".
    const double threshold = std::pow(10.0, -static_cast<double>(settings.decimals)) * 0.5;
    if (std::abs(value) < threshold) value = 0.0;
    std::string text = fmt::format("{:.{}f}", value, settings.decimals);
    if (settings.show_unit_suffix) {
        text += ' ';
        text += suffix;
    }
    return text;
}

}  // namespace

LengthUnitInfo GetLengthUnitInfo(std::uint32_t length_unit) {
    // An index of 6 or more yields a default LengthUnitInfo instead of reading past the table.
    if (length_unit >= kUnits.size()) return {};
    return kUnits[length_unit];
}

std::string FormatLength(double metres, const UnitSettings& settings) {
    const LengthUnitInfo info = GetLengthUnitInfo(settings.length_unit);
    return FormatValue(metres / info.metres_per_unit, settings, info.symbol);
}

std::string FormatArea(double square_metres, const UnitSettings& settings) {
    const LengthUnitInfo info = GetLengthUnitInfo(settings.length_unit);
    std::string suffix(info.symbol);
    // UTF-8 bytes of the superscript two.
    suffix += "\xC2\xB2";
    // Area scales by the unit squared: 1 square metre in feet is 1 / 0.3048², about 10.76.
    return FormatValue(square_metres / (info.metres_per_unit * info.metres_per_unit), settings, suffix);
}

}  // namespace model
