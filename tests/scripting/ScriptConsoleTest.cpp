/*
 * Checks the console's text and queue apart from running them, then together. Submitting a line or
 * block echoes it into the transcript at once and queues complete statements; RunPending later
 * runs that queue against a document and adds the results. Revision() counts visible changes, so a
 * call that alters nothing must leave it as it was. The shared runtime serves all the consoles,
 * but each console has its own transcript, queue and unfinished statement.
 */
#include <gtest/gtest.h>

#include "ScriptingTestSupport.h"
#include "scripting/ScriptConsole.h"

namespace {

using scripting::ScriptConsole;
using scriptingtest::EmptyDocument;
using scriptingtest::ScriptFolder;
using scriptingtest::SharedRuntime;

// Lines are submitted in order to a new console; the other fields give the state expected after
// the last one.
struct LineCase {
    const char* name;
    std::vector<const char*> lines;
    const char* transcript;
    std::vector<std::string> queued;
    bool awaiting;
};

TEST(ScriptConsole, TypedLinesEchoWithPromptsAndQueueCompleteStatements) {
    // A statement's lines are joined with line breaks, so the empty line that closes the for loop
    // leaves a final break in the queued text. The syntax error is queued because no further input
    // could complete it; the error appears only when it runs.
    const LineCase cases[] = {
        {"blank line at the prompt", {""}, ">>> \n", {}, false},
        {"spaces at the prompt", {" \t"}, ">>>  \t\n", {}, false},
        {"one statement", {"x = 1"}, ">>> x = 1\n", {"x = 1"}, false},
        {"an open for statement", {"for i in range(2):", "  print(i)"}, ">>> for i in range(2):\n...   print(i)\n", {}, true},
        {"a for statement closed by a blank line",
         {"for i in range(2):", "  print(i)", ""},
         ">>> for i in range(2):\n...   print(i)\n... \n",
         {"for i in range(2):\n  print(i)\n"},
         false},
        {"a syntax error is queued at once", {"x = )"}, ">>> x = )\n", {"x = )"}, false},
    };
    auto& runtime = SharedRuntime();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptConsole console(runtime);
        for (const char* line : c.lines) console.SubmitLine(line);
        EXPECT_EQ(*console.Transcript(), c.transcript);
        EXPECT_EQ(console.IsAwaitingInput(), c.awaiting);
        // The sizes must match before the loop, which indexes the console's queue by the expected
        // count.
        ASSERT_EQ(console.QueuedCount(), c.queued.size());
        for (std::size_t i = 0; i < c.queued.size(); ++i) {
            EXPECT_EQ(console.Queued(i).text, c.queued[i]);
            EXPECT_FALSE(console.Queued(i).is_block);
        }
    }
}

TEST(ScriptConsole, BlocksEchoInOneChangeAndDropTrailingBlankLines) {
    auto& runtime = SharedRuntime();
    ScriptConsole console(runtime);
    console.SubmitLine("for i in range(2):");
    ASSERT_TRUE(console.IsAwaitingInput());
    const auto revision = console.Revision();
    // The block replaces the unfinished for statement: its echo stays in the transcript, but only
    // the block is queued, and prompts start again at >>>. The three line breaks after c are
    // dropped.
    console.SubmitBlock("a\nb\nc\n\n\n");
    EXPECT_EQ(console.Revision(), revision + 1);
    EXPECT_FALSE(console.IsAwaitingInput());
    EXPECT_EQ(*console.Transcript(), ">>> for i in range(2):\n>>> a\n... b\n... c\n");
    ASSERT_EQ(console.QueuedCount(), 1u);
    EXPECT_EQ(console.Queued(0).text, "a\nb\nc");
    EXPECT_TRUE(console.Queued(0).is_block);

    console.SubmitLine("for j in range(2):");
    const auto before = console.Revision();
    // A block of nothing but white space is ignored completely, so it neither echoes nor abandons
    // the open statement.
    console.SubmitBlock("  \n \t\n\n");
    EXPECT_EQ(console.Revision(), before);
    EXPECT_TRUE(console.IsAwaitingInput());
    EXPECT_EQ(console.QueuedCount(), 1u);
}

TEST(ScriptConsole, RunPendingRunsTheQueueInOrderAndShowsErrors) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptConsole console(runtime);
    console.SubmitLine("x = 6 * 7");
    console.SubmitLine("x = )");
    console.SubmitBlock("print('block')\nx");
    // The middle entry fails, yet the block after it still runs and prints 42, the value the first
    // entry assigned.
    console.RunPending(document, {});
    EXPECT_EQ(console.QueuedCount(), 0u);
    const std::string& transcript = *console.Transcript();
    const auto syntax = transcript.find("SyntaxError");
    const auto block = transcript.find("block\n42\n");
    ASSERT_NE(syntax, std::string::npos) << transcript;
    ASSERT_NE(block, std::string::npos) << transcript;
    EXPECT_LT(syntax, block);
    // Searching backwards from position 0 tests for a prefix. The three echoes come first because
    // they were written at submission, before anything ran.
    EXPECT_EQ(transcript.rfind(">>> x = 6 * 7\n>>> x = )\n>>> print('block')\n... x\n", 0), 0u) << transcript;
}

TEST(ScriptConsole, TheTranscriptKeepsWholeLinesUnderItsCap) {
    auto& runtime = SharedRuntime();
    ScriptConsole console(runtime);
    const std::string line(100000, 'a');
    console.AppendOutput(line);
    console.AppendOutput(line);
    // Text without a final line break gets one. Together the three lines would take 270003
    // characters, and the oldest is dropped whole, leaving 170002.
    console.AppendOutput(std::string(70000, 'b'));
    EXPECT_EQ(*console.Transcript(), line + "\n" + std::string(70000, 'b') + "\n");
    console.AppendOutput(std::string(100000, 'c') + "\n");
    const std::string& capped = *console.Transcript();
    EXPECT_LE(capped.size(), ScriptConsole::kTranscriptCap);
    EXPECT_EQ(capped.front(), 'b');
    EXPECT_EQ(capped.back(), '\n');

    const auto revision = console.Revision();
    // With its added line break this one line is as long as the cap. Nothing remains afterwards,
    // not even a cut-off piece, and the whole step counts as one revision.
    console.AppendOutput(std::string(ScriptConsole::kTranscriptCap - 1, 'd'));
    EXPECT_EQ(*console.Transcript(), "");
    EXPECT_EQ(console.Revision(), revision + 1);

    const auto unchanged = console.Revision();
    // Neither call changes the empty transcript, so the revision stands still; the append and
    // clear that follow count as two.
    console.AppendOutput("");
    console.Clear();
    EXPECT_EQ(console.Revision(), unchanged);
    console.AppendOutput("x");
    console.Clear();
    EXPECT_EQ(console.Revision(), unchanged + 2);
    EXPECT_EQ(*console.Transcript(), "");
}

TEST(ScriptConsole, AFileRunShowsItsNameOutputAndError) {
    auto& runtime = SharedRuntime();
    auto document = EmptyDocument();
    ScriptFolder folder;
    ScriptConsole console(runtime);
    auto ran = console.RunFile(document, folder.Write("s.py", "print('hi')\nraise ValueError('v')\n"), {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().code, 5);
    ASSERT_TRUE(ran.error().location);
    EXPECT_EQ(ran.error().location->line, 2);
    // The heading shows the file name without its folder. The error message closes the transcript
    // exactly as returned, with no line break added after it.
    EXPECT_EQ(*console.Transcript(), "# Running s.py\nhi\n" + ran.error().message);
}

}  // namespace
