// Strict UTF-8: which byte strings are well-formed and the code points they decode to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/Utf8.h"

namespace {

using CodePoints = std::vector<std::uint32_t>;

// Runs one table through both entry points, so the decoder and the yes/no check have to agree on
// each row. A refused row yields no partial text: "ok" followed by a cut-off four-byte sequence
// gives nothing, not the two letters.
TEST(Utf8, WellFormedSequencesDecodeAndEveryOtherFormIsRefused) {
    struct Case {
        const char* name;
        // Carries its own length, so the row built with length 3 keeps its zero byte; a bare
        // literal would end there.
        std::string bytes;
        // An empty list differs from nothing: the empty string is well-formed and decodes to zero
        // code points.
        std::optional<CodePoints> code_points;  // nothing: not well-formed
    };
    // E2 82 AC decodes as 0x2000 + 0x80 + 0x2C = 0x20AC. C0 AF would come to 0x2F, which fits in
    // one byte, so the two-byte form is refused as overlong.
    const std::vector<Case> cases = {
        {"empty", "", CodePoints{}},
        {"ASCII with a zero byte", std::string("a\0b", 3), CodePoints{0x61, 0, 0x62}},
        {"every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", CodePoints{0x61, 0xE9, 0x20AC, 0x1F600}},
        {"smallest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", CodePoints{0x80, 0x800, 0x10000}},
        {"just below the surrogates", "\xED\x9F\xBF", CodePoints{0xD7FF}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", CodePoints{0x10FFFF}},
        {"overlong NUL C0 80", "\xC0\x80", std::nullopt},
        {"overlong slash C0 AF", "\xC0\xAF", std::nullopt},
        {"overlong C1 BF", "\xC1\xBF", std::nullopt},
        {"overlong three-byte E0 80 AF", "\xE0\x80\xAF", std::nullopt},
        {"overlong four-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF", std::nullopt},
        {"surrogate ED A0 80", "\xED\xA0\x80", std::nullopt},
        {"last surrogate ED BF BF", "\xED\xBF\xBF", std::nullopt},
        {"above U+10FFFF: F4 90 80 80", "\xF4\x90\x80\x80", std::nullopt},
        {"lead F5", "\xF5\x80\x80\x80", std::nullopt},
        {"lead F8", "\xF8\x88\x80\x80\x80", std::nullopt},
        {"lead FF", "\xFF", std::nullopt},
        {"cut off E2 82", "\xE2\x82", std::nullopt},
        {"cut off after a lead", "\xC3", std::nullopt},
        {"cut off at the end of a longer text", "ok\xF0\x9F\x98", std::nullopt},
        {"bare continuation 80", "\x80", std::nullopt},
        {"continuation after ASCII", "a\x80", std::nullopt},
        {"lead followed by ASCII", "\xC3(", std::nullopt},
        {"third byte not a continuation", "\xE2\x82(", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the optionals as a whole, so a refusal matches only a row without code points.
        EXPECT_EQ(text::DecodeUtf8(c.bytes), c.code_points);
        EXPECT_EQ(text::IsWellFormedUtf8(c.bytes), c.code_points.has_value());
    }
}

}  // namespace
