// The report body: exact layout, substitutes for empty texts, escapes, and the 200-byte
// cut that never splits a UTF-8 sequence.
#include <gtest/gtest.h>

#include "analytics/SessionReport.h"

namespace {

// Comparing whole strings pins the field order and spacing as well as the values.
TEST(SessionReport, BodyLayoutIsExact) {
    // An empty version and operating system are reported as "unknown".
    const analytics::SessionInfo info{"i", "", "linux", ""};
    EXPECT_EQ(analytics::BuildSessionJson(info, "s", 0.0),
              R"({"installation_id":"i","session_id":"s","elapsed_seconds":0.000,"version":"unknown",)"
              R"("platform":"linux","os":"unknown"})");
    // An empty platform, in contrast, stays an empty string.
    const analytics::SessionInfo full{"id", "419ru53", "", "Linux 6.1"};
    // Elapsed time is rounded to three decimals: 61.23456 becomes 61.235.
    EXPECT_EQ(analytics::BuildSessionJson(full, "s", 61.23456),
              R"({"installation_id":"id","session_id":"s","elapsed_seconds":61.235,"version":"419ru53",)"
              R"("platform":"","os":"Linux 6.1"})");
    // A negative time is reported as zero.
    EXPECT_NE(analytics::BuildSessionJson(info, "s", -3.0).find(R"("elapsed_seconds":0.000,)"), std::string::npos);
}

TEST(SessionReport, EscapeTable) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"plain", R"("plain")"},
        {"a\nb", R"("a\u000ab")"},
        {"q\"q", R"("q\"q")"},
        {"b\\s", R"("b\\s")"},
        {std::string("\x01\x1f\t", 3), R"("\u0001\u001f\u0009")"},
        {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(analytics::EscapeJsonString(c.text), c.escaped);
    }
}

TEST(SessionReport, LongTextsAreCutWithoutSplittingACharacter) {
    const std::string two_byte = "\xc3\xa9";           // é
    const std::string four_byte = "\xf0\x9f\x98\x80";  // an emoji
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    // After 199 letters a two-byte character would fill bytes 200 and 201, so it is dropped whole
    // and 199 bytes remain. After 198 letters it ends exactly at 200 and is kept, while a
    // four-byte one would reach 202 and is dropped.
    const std::vector<Case> cases = {
        {"ASCII", std::string(250, 'a'), std::string(200, 'a')},
        {"exactly 200", std::string(200, 'a'), std::string(200, 'a')},
        {"two-byte character across the cut", std::string(199, 'a') + two_byte + std::string(49, 'b'),
         std::string(199, 'a')},
        {"two-byte character ending at the cut", std::string(198, 'a') + two_byte + std::string(50, 'b'),
         std::string(198, 'a') + two_byte},
        {"four-byte character across the cut", std::string(198, 'a') + four_byte + std::string(48, 'b'),
         std::string(198, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analytics::EscapeJsonString(c.text), "\"" + c.kept + "\"");
    }
}

TEST(SessionReport, OperatingSystemTextNamesTheKernelRelease) {
    const std::string text = analytics::OperatingSystemText();
    ASSERT_TRUE(text.starts_with("Linux ")) << text;
    // The prefix alone is 6 characters long, so some release text must follow it.
    EXPECT_GT(text.size(), 6u);
}

}  // namespace
