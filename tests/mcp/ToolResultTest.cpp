// The pieces of tool results: base64 of the picture and the input report object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/ToolResult.h"

namespace {

TEST(EncodeBase64, Rfc4648Examples) {
    const struct {
        // A std::string with an explicit length, because the last case contains a zero byte. Its
        // bytes ff fe 00 split into the six-bit values 63, 63, 56 and 0, giving "//4A" without
        // padding.
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Converting to uint8_t keeps the bit pattern even where char is signed, so 0xff becomes
        // 255.
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(mcp::EncodeBase64(bytes), c.text);
    }
}

TEST(InputReportToJson, OptionalMembers) {
    mcp::InputReport report;
    report.rendered_frame = 7;
    // The two flags and the frame are written even when false; model_point and inferences appear
    // only once set.
    EXPECT_EQ(mcp::InputReportToJson(report).dump(), R"({"committed":false,"handled":false,"rendered_frame":7})");
    report.model_point = cgmath::Point3<double>{1, 2, 3};
    EXPECT_EQ(mcp::InputReportToJson(report).dump(),
              R"({"committed":false,"handled":false,"model_point":[1.0,2.0,3.0],"rendered_frame":7})");
    report.handled = true;
    report.committed = true;
    report.inferences = {"endpoint", "none"};
    // Whole doubles keep a decimal, so 0 is written as 0.0.
    report.model_point = cgmath::Point3<double>{0.1, -2.5, 0};
    EXPECT_EQ(mcp::InputReportToJson(report).dump(),
              R"({"committed":true,"handled":true,"inferences":["endpoint","none"],"model_point":[0.1,-2.5,0.0],"rendered_frame":7})");
}

}  // namespace
