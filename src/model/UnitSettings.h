// Display units of a model: which length unit values are shown in, with how
// many decimals, and whether the unit symbol follows. Lengths are stored in
// metres everywhere; only formatting and typed input use these settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace model {

struct UnitSettings {
    std::uint32_t length_unit = 4;  // index into the unit table: 0 in, 1 ft, 2 mm, 3 cm, 4 m, 5 yd
    std::uint32_t decimals = 3;     // digits after the decimal point, 0 to 6
    std::uint8_t show_unit_suffix = 1;

    // Unit below 6 and decimals below 7. Settings entering a model are checked
    // with this; the formatters accept anything.
    bool IsValid() const { return length_unit < 6 && decimals < 7; }
    friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

struct LengthUnitInfo {
    std::string_view symbol;    // "in", "ft", "mm", "cm", "m", "yd"; empty for an unknown unit
    double metres_per_unit = 1;
};

// The unit table row; an unknown unit gives an empty symbol and factor 1.
LengthUnitInfo GetLengthUnitInfo(std::uint32_t length_unit);

// Formats metres in the settings' unit with exactly `decimals` digits and a
// point as separator whatever the locale. Values that would round to zero
// print as unsigned zero; NaN passes through. With the suffix shown, a blank
// and the unit symbol follow (the blank also for an unknown unit).
std::string FormatLength(double metres, const UnitSettings& settings);

// As FormatLength for square metres; the suffix is the symbol followed by "²".
std::string FormatArea(double square_metres, const UnitSettings& settings);

}  // namespace model
