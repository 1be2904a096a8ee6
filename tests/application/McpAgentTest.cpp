// The built program as an MCP server under the display, driven by a small Python agent
// (mcp_agent_client.py beside this file) over pipes and a UNIX socket pair: the session
// an agent opens, malformed traffic, inference through the whole chain, a closed input or
// output, and standard input that is no pipe.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ProcessRunner.h"

namespace {

using apptest::TempFolder;

const std::filesystem::path kClient = std::filesystem::path(__FILE__).parent_path() / "mcp_agent_client.py";

void RunScenario(const std::string& scenario, const std::vector<std::string>& extra = {}) {
    SCOPED_TRACE(scenario);
    TempFolder folder;
    apptest::ProcessOptions options;
    options.arguments = {kClient.string(), ZELTRAV_BINARY, scenario, folder.Path().string()};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    options.timeout = std::chrono::seconds(180);
    const auto result = apptest::RunZeltrav(options, "/usr/bin/python3");
    EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
}

TEST(McpAgent, InitializeListScreenshotClickAndQuit) { RunScenario("session"); }

TEST(McpAgent, MalformedTrafficIsAnsweredAndTheServerStaysUp) {
    RunScenario("malformed");
    RunScenario("malformed-socket");
}

TEST(McpAgent, LineToolReportsInferenceAndCommit) { RunScenario("inference"); }

TEST(McpAgent, ClosedInputOrOutputDoesNotEndTheProgram) { RunScenario("closing"); }

TEST(McpAgent, InputThatIsNoPipeIsRefused) { RunScenario("refused"); }

}  // namespace
