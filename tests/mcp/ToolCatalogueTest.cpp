// The tool catalogue as the agent reads it: compared with a hand-written golden file,
// with spot checks of the details agents' schema readers are strict about.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "mcp/ToolCatalogue.h"

namespace {

using nlohmann::json;

// The golden file without the whitespace between tokens (whitespace inside strings stays).
std::string CompactGolden() {
    // Binary mode keeps line ends as they are in the file, which is why the loop below also drops
    // carriage returns. If the file cannot be opened, nothing is read and the result is empty.
    std::ifstream file(std::string(ZELTRAV_MCP_TEST_DATA) + "/tool_catalogue.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string compact;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text.str()) {
        if (in_string) {
            compact += c;
            // The character after a backslash never ends the string. Without this, the inner
            // quotes of "say \"a b\"" would flip the state and the space between a and b would be
            // lost.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
            compact += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            compact += c;
        }
    }
    return compact;
}

TEST(ToolCatalogue, MatchesTheGoldenFileByteForByte) {
    const std::string golden = CompactGolden();
    // Catches a missing golden file here, before the comparison prints the whole catalogue as a
    // difference.
    ASSERT_FALSE(golden.empty());
    // dump() writes object members sorted by key, so the golden file has to list them in that
    // order; only whitespace is evened out.
    EXPECT_EQ(mcp::BuildToolCatalogue().dump(), golden);
}

TEST(ToolCatalogue, TwoCallsGiveTheSameValue) { EXPECT_EQ(mcp::BuildToolCatalogue(), mcp::BuildToolCatalogue()); }

TEST(ToolCatalogue, SpotChecks) {
    const json catalogue = mcp::BuildToolCatalogue();
    // Must hold before the indexing below, since reading past the end of a const json array is
    // undefined.
    ASSERT_EQ(catalogue.size(), 8u);
    const char* names[] = {"screenshot", "mouse_move", "mouse_click", "mouse_button",
                           "mouse_drag", "key",        "type_text",   "quit"};
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(catalogue[i]["name"], names[i]);
        // Exactly name, description, inputSchema and outputSchema.
        EXPECT_EQ(catalogue[i].size(), 4u);
        EXPECT_EQ(catalogue[i]["outputSchema"], mcp::InputReportSchema());
    }
    const std::string text = catalogue.dump();
    // A limit stored as a double would be written as 0.0 instead of 0.
    EXPECT_EQ(text.find("0.0"), std::string::npos);
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(text.rfind(R"([{"description":"Capture)", 0), 0u);
    // screenshot and quit take no arguments: properties must be an empty object, not null, and
    // there is no required list.
    for (const std::size_t bare : {std::size_t{0}, std::size_t{7}}) {
        EXPECT_EQ(catalogue[bare]["inputSchema"].dump(), R"({"additionalProperties":false,"properties":{},"type":"object"})");
    }
    EXPECT_EQ(catalogue[5]["inputSchema"]["properties"]["modifiers"]["default"].dump(), "[]");
    // Both members are required for mouse_button, so neither may offer a default; mouse_click does
    // offer one for its button.
    EXPECT_FALSE(catalogue[3]["inputSchema"]["properties"]["button"].contains("default"));
    EXPECT_FALSE(catalogue[3]["inputSchema"]["properties"]["state"].contains("default"));
    EXPECT_EQ(catalogue[2]["inputSchema"]["properties"]["button"]["default"], "left");
    EXPECT_EQ(catalogue[3]["inputSchema"]["required"].dump(), R"(["x","y","button","state"])");
    EXPECT_EQ(catalogue[4]["inputSchema"]["required"].dump(), R"(["from_x","from_y","to_x","to_y"])");
    EXPECT_EQ(mcp::InputReportSchema()["required"].dump(), R"(["handled","committed","rendered_frame"])");
}

TEST(ObjectSchema, ARepeatedNameKeepsTheLaterSchemaAndNoRequiredListIsLeftOut) {
    // The second entry for a replaces the first, and the empty list yields no required member at
    // all.
    const json schema = mcp::ObjectSchema({{"a", {{"type", "number"}}}, {"a", {{"type", "string"}}}}, {});
    EXPECT_EQ(schema.dump(), R"({"additionalProperties":false,"properties":{"a":{"type":"string"}},"type":"object"})");
}

}  // namespace
