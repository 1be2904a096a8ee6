// The command line as a user meets it: help, refused values and option combinations,
// the profiler variable and undecodable arguments, each through the real program.
#include <fstream>

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "application/AppOptions.h"

namespace {

using apptest::Isolated;
using apptest::RunZeltrav;
using apptest::TempFolder;

// Most tests here start the real program in a temporary folder and judge it by exit code, standard
// output and standard error; the last two call the option parser directly. Together they fix the
// order of the start-up checks: arguments are decoded first, then parsed, and only then is the
// profiler variable looked at. Each stage ends the run with its own status or message, which is
// how the tests tell them apart.
constexpr int kValidationExit = 105;  // the parser's status for a failed check

TEST(CommandLine, HelpGoesToStandardOutputAndToStandardErrorWithMcp) {
    TempFolder folder;
    const auto help = RunZeltrav(Isolated(folder, {"--help"}));
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.standard_output.find("Open and edit Zeltrav and SketchUp projects."), std::string::npos);
    EXPECT_NE(help.standard_output.find("Examples:"), std::string::npos);
    EXPECT_NE(help.standard_output.find("Run a Python file after document initialization"), std::string::npos);

    const auto mcp_help = RunZeltrav(Isolated(folder, {"--mcp", "--help"}));
    EXPECT_EQ(mcp_help.exit_code, 0);
    // With --mcp, standard output must stay completely empty, even for help, so the same text is
    // expected in standard error.
    EXPECT_EQ(mcp_help.standard_output, "");
    EXPECT_NE(mcp_help.standard_error.find("Open and edit Zeltrav and SketchUp projects."), std::string::npos);
}

TEST(CommandLine, RefusedValuesAndCombinationsNameTheirRule) {
    TempFolder folder;
    const std::string script = (folder / "s.py").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program is started.
    std::ofstream(script) << "print('hi')\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exit_code;
        std::string message;  // expected in standard error
    };
    // Each row breaks one rule and leaves the rest satisfied where it can: the --mcp row passes an
    // existing script, so the exclusion is what fails, not the file check. "out.png" and
    // "./out.png" differ as text but name one file, so the comparison cannot be on the raw
    // strings.
    const std::vector<Case> cases = {
        {"upper-case extension", {"--snapshot-viewport", "a.PNG"}, kValidationExit,
         "--snapshot-viewport: snapshot output must use the .png extension"},
        {"same output twice", {"--snapshot-viewport", "out.png", "--snapshot-ui", "./out.png"}, kValidationExit,
         "--snapshot-ui: snapshot output paths must be different"},
        {"script is a folder", {"--run-script", folder.Path().string()}, kValidationExit,
         "--run-script: file does not exist"},
        {"script is missing", {"--run-script", (folder / "none.py").string()}, kValidationExit,
         "--run-script: file does not exist"},
        {"background alone", {"--background"}, 107, "--background requires --run-script"},
        {"background with mcp", {"--background", "--run-script", script, "--mcp"}, 108, "excludes"},
        {"mcp with a snapshot", {"--mcp", "--snapshot-ui", "x.png"}, 108, "excludes"},
        {"background given a value", {"--background=false", "--run-script", script}, 114, "disallowed flag override"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunZeltrav(Isolated(folder, c.arguments));
        EXPECT_EQ(result.exit_code, c.exit_code);
        // Only a part of the error text is matched, so the full text is printed when the search
        // fails.
        EXPECT_NE(result.standard_error.find(c.message), std::string::npos) << result.standard_error;
        EXPECT_EQ(result.standard_output, "");
    }
}

TEST(CommandLine, ProfilerRequestEndsTheRunAfterParsing) {
    TempFolder folder;
    const std::string script = (folder / "s.py").string();
    std::ofstream(script) << "print('hi')\n";
    constexpr const char* kRefusal = "ZELTRAV_WAIT_FOR_TRACY requires a build with ZELTRAV_ENABLE_TRACY=ON.\n";

    // These arguments are valid by themselves, so exit code 1 can only come after parsing has
    // succeeded. The exact match on standard error also shows that nothing else was reported.
    auto requested = Isolated(folder, {"--background", "--run-script", script});
    requested.environment.push_back({"ZELTRAV_WAIT_FOR_TRACY", "1"});
    const auto refused = RunZeltrav(requested);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.standard_error, kRefusal);

    // An empty value counts as unset: the background run goes on (and fails without Python).
    auto empty = Isolated(folder, {"--background", "--run-script", script});
    empty.environment.push_back({"ZELTRAV_WAIT_FOR_TRACY", ""});
    const auto ignored = RunZeltrav(empty);
    // Only the missing message is checked, not the exit code, because the outcome of the script
    // run depends on whether Python is available.
    EXPECT_EQ(ignored.standard_error.find("ZELTRAV_WAIT_FOR_TRACY"), std::string::npos);

    // A parse error is reported first.
    auto broken = Isolated(folder, {"--background"});
    // Both faults are present at once: --background lacks --run-script, and the variable is set.
    // Status 107 is the one the "background alone" case gets without the variable.
    broken.environment.push_back({"ZELTRAV_WAIT_FOR_TRACY", "1"});
    const auto parse_error = RunZeltrav(broken);
    EXPECT_EQ(parse_error.exit_code, 107);
    EXPECT_EQ(parse_error.standard_error.find("ZELTRAV_WAIT_FOR_TRACY"), std::string::npos);
}

TEST(CommandLine, UndecodableArgumentIsRefusedBeforeParsing) {
    TempFolder folder;
    // None of these is well-formed UTF-8: a byte that never occurs in it, an overlong form, a
    // surrogate, and a code point above U+10FFFF. The last sits inside an option value, so
    // decoding has to cover the whole argument. Exit code 1 instead of a parser status shows that
    // the parser was not reached.
    for (const std::string argument : {"\xff", "a\xc0\xafz", "\xed\xa0\x80", "--snapshot-viewport=\xf4\x90\x80\x80.png"}) {
        SCOPED_TRACE(argument);
        const auto result = RunZeltrav(Isolated(folder, {argument}));
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.standard_error, "Could not decode a command-line argument.\n");
        EXPECT_EQ(result.standard_output, "");
    }
}

TEST(CommandLine, ClosedOutputPipeDoesNotKillTheProgram) {
    TempFolder folder;
    auto options = Isolated(folder, {"--help"});
    // Writing to a pipe whose reader has gone raises SIGPIPE on POSIX systems, which ends a
    // process by default. A signal of 0 together with exit code 0 means the program finished
    // normally despite the failed write.
    options.close_standard_output_early = true;
    const auto result = RunZeltrav(options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(ParseAppOptions, SnapshotsComeViewportFirstAndAMissingModelIsAccepted) {
    TempFolder folder;
    const std::string model = (folder / "missing.zelt").string();
    // Laid out like argv, with the program name first. The interface snapshot is given before the
    // viewport one, so the expected order below cannot simply be the order of the arguments. The
    // pointer from model.c_str() is valid only while `model` lives unchanged.
    const std::vector<const char*> arguments = {"zeltrav", model.c_str(), "--snapshot-ui", "u.png",
                                                "--snapshot-viewport", "v.png"};
    const application::AppOptions options = application::ParseAppOptions(arguments);
    EXPECT_EQ(options.model, model);
    const std::vector<application::SnapshotRequest> expected = {
        {"v.png", application::SnapshotKind::Viewport, true},
        {"u.png", application::SnapshotKind::Interface, true},
    };
    EXPECT_EQ(options.snapshots, expected);
    EXPECT_FALSE(options.mcp);
    EXPECT_FALSE(options.background);
    EXPECT_TRUE(options.run_script.empty());
}

TEST(ParseAppOptions, DifferentFoldersMayHoldSnapshotsOfOneName) {
    // The counterpart of the "same output twice" case: the file names are equal but the folders
    // differ, so whole paths must be compared, not just their last parts.
    const std::vector<const char*> arguments = {"zeltrav", "--snapshot-viewport", "a/out.png", "--snapshot-ui",
                                                "b/out.png"};
    const application::AppOptions options = application::ParseAppOptions(arguments);
    // ASSERT ends the test here when the count is wrong, so the indexing below stays in range.
    ASSERT_EQ(options.snapshots.size(), 2u);
    EXPECT_EQ(options.snapshots[0].path, "a/out.png");
    EXPECT_EQ(options.snapshots[1].path, "b/out.png");
}

}  // namespace
