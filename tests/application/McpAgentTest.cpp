// The built program as an MCP server under the display, driven by a small Python agent
// (mcp_agent_client.py beside this file) over pipes and a UNIX socket pair: the session
// an agent opens, malformed traffic, inference through the whole chain, a closed input or
// output, standard input that is no pipe, a quit over unsaved changes, signals, an agent
// that never reads, a save under a file-size limit, and the official SDK's client.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ProcessRunner.h"

namespace {

using apptest::TempFolder;

const std::filesystem::path kClient = std::filesystem::path(ZELTRAV_APPLICATION_TEST_DATA) / "mcp_agent_client.py";
const std::filesystem::path kSdkClient = std::filesystem::path(ZELTRAV_APPLICATION_TEST_DATA) / "mcp_sdk_client.mjs";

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

// Answers carried the session's last tool input: shortcuts and menu items the interface
// took answered "handled: false", and a menu click after a commit answered "committed".
TEST(McpAgent, EachAnswerReportsItsOwnCallsInput) { RunScenario("report"); }

TEST(McpAgent, ClosedInputOrOutputDoesNotEndTheProgram) {
    RunScenario("closing");
    RunScenario("closing-socket");
}

TEST(McpAgent, InputThatIsNoPipeIsRefused) { RunScenario("refused"); }

// The agent's quit once ended the program at once, throwing a drawn line away.
TEST(McpAgent, AQuitOverUnsavedChangesLeavesTheQuestionWaiting) { RunScenario("quit-unsaved"); }

// SIGTERM went unhandled while a frame waited on an agent's full pipe, and nothing took
// SIGINT over unsaved changes as a close request.
TEST(McpAgent, SignalsEndTheRunInOrder) { RunScenario("signals"); }

// Answers were written on the frame thread: an agent that never read froze the window.
TEST(McpAgent, AnAgentThatNeverReadsDoesNotFreezeTheWindow) { RunScenario("never-reads"); }

// Under a file-size limit below the project's size, Ctrl+S killed the process by SIGXFSZ.
TEST(McpAgent, ASaveOverAFileSizeLimitFailsLikeAFullDisk) {
    const auto project = std::filesystem::path(ZELTRAV_APPLICATION_TEST_DATA) / ".." / "project" / "data" / "golden.zelt";
    RunScenario("file-size-limit", {project.string()});
}

// The official SDK's client (installed by scripts/install-deps.sh; ZELTRAV_MCP_SDK names
// another copy of the package folder) connects, lists the tools and passes its own checks
// of the structured results against the output schemas.
TEST(McpAgent, TheSdkClientConnectsAndCallsTools) {
    const char* configured = std::getenv("ZELTRAV_MCP_SDK");
    const std::filesystem::path sdk =
        configured ? configured : "/opt/zeltrav-test/mcp-sdk/node_modules/@modelcontextprotocol/sdk";
    const std::filesystem::path node = "/usr/bin/node";
    if (!std::filesystem::exists(node) || !std::filesystem::exists(sdk / "dist/esm/client/index.js")) {
        GTEST_SKIP() << "Node or the MCP SDK is not installed (scripts/install-deps.sh installs both)";
    }
    TempFolder folder;
    apptest::ProcessOptions options;
    options.arguments = {kSdkClient.string(), sdk.string(), ZELTRAV_BINARY, folder.Path().string()};
    options.timeout = std::chrono::seconds(120);
    const auto result = apptest::RunZeltrav(options, node);
    EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
}

}  // namespace
