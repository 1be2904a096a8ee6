/*
 * Checks the text made from metres and square metres, and the limits of the unit settings. One
 * table of cases is run twice, first under the locale the process has and then under a German one,
 * and must give the same strings both times. A guard object switches the locale and puts the old
 * one back, so the order of the tests does not matter.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/UnitSettings.h"

namespace {

using model::UnitSettings;

struct FormatCase {
    const char* name;
    bool area;
    double value;
    // Unit, number of decimals and suffix flag, in that order.
    UnitSettings settings;
    std::string expected;
};

// Areas divide by the square of the unit: 2 square metres in centimetres are 2 / 0.01^2 = 20000. A
// negative value that rounds to zero loses its sign, so -0.0004 gives "0.000" but -0.0006 gives
// "-0.001".
const FormatCase kFormatCases[] = {
    {"metre in millimetres", false, 1.0, {2, 2, 1}, "1000.00 mm"},
    {"foot", false, 0.3048, {1, 2, 1}, "1.00 ft"},
    {"tiny negative rounds to unsigned zero", false, -0.004, {4, 2, 1}, "0.00 m"},
    {"square centimetres", true, 2.0, {3, 2, 1}, "20000.00 cm\xC2\xB2"},
    {"below half a digit", false, -0.0004, {4, 3, 1}, "0.000 m"},
    {"above half a digit keeps its sign", false, -0.0006, {4, 3, 1}, "-0.001 m"},
    {"unknown unit keeps the blank", false, 2.0, {6, 2, 1}, "2.00 "},
    {"area without suffix is bare", true, 2.0, {4, 2, 0}, "2.00"},
    {"no decimals", false, 2.4, {4, 0, 1}, "2 m"},
    {"inches", false, 0.0254, {0, 1, 1}, "1.0 in"},
    {"yards", false, 0.9144 * 3, {5, 2, 1}, "3.00 yd"},
    {"nan passes through", false, std::numeric_limits<double>::quiet_NaN(), {4, 2, 1}, "nan m"},
};

void ExpectFormatTable() {
    for (const auto& tc : kFormatCases) {
        const std::string got = tc.area ? model::FormatArea(tc.value, tc.settings)
                                        : model::FormatLength(tc.value, tc.settings);
        EXPECT_EQ(got, tc.expected) << tc.name;
    }
}

TEST(Units, FormatsLengthsAndAreas) { ExpectFormatTable(); }

// Restores the process locale on scope exit.
class LocaleGuard {
public:
    // Passing a null name only queries the locale. The result is copied into a string because a
    // later setlocale call may overwrite it.
    explicit LocaleGuard(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        applied_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    bool Applied() const { return applied_; }

private:
    std::string saved_;
    bool applied_ = false;
};

TEST(Units, FormattingIgnoresTheLocale) {
    // German writes a decimal comma, so locale-dependent formatting would give "1000,00 mm".
    LocaleGuard guard("de_DE.UTF-8");
    ASSERT_TRUE(guard.Applied()) << "the test command installs de_DE.UTF-8";
    ExpectFormatTable();
}

TEST(Units, ValidityAndUnitTable) {
    // The refused values lie one past each limit: units end at 5 and decimals at 6, and {5, 6, 1}
    // sits on both.
    EXPECT_FALSE((UnitSettings{6, 3, 1}.IsValid()));
    EXPECT_FALSE((UnitSettings{4, 7, 1}.IsValid()));
    EXPECT_TRUE((UnitSettings{5, 6, 1}.IsValid()));
    EXPECT_TRUE(UnitSettings{}.IsValid());
    EXPECT_EQ(UnitSettings{}, (UnitSettings{4, 3, 1}));
    // An unknown unit acts as metres without a symbol, which is why the table expects "2.00 " for
    // unit 6.
    for (std::uint32_t unknown : {6u, 0xFFFFFFFFu}) {
        const auto info = model::GetLengthUnitInfo(unknown);
        EXPECT_EQ(info.symbol, "");
        EXPECT_EQ(info.metres_per_unit, 1.0);
    }
    EXPECT_EQ(model::GetLengthUnitInfo(1).symbol, "ft");
    EXPECT_EQ(model::GetLengthUnitInfo(1).metres_per_unit, 0.3048);
}

}  // namespace
