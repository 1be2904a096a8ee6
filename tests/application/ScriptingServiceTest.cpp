// The application's Python: the embedded runtime behind the application's seam, its
// console running typed lines and files through a task host, and the error's location.
#include <fstream>

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "application/Scripting.h"
#include "document/Document.h"
#include "model/ModelBuilder.h"

namespace {

document::Document EmptyDocument() {
    auto model = model::ModelBuilder(4).Finish();
    EXPECT_TRUE(model);
    return document::Document(std::move(*model), {});
}

TEST(ApplicationScripting, TheConsoleRunsTypedLinesAndFilesThroughTheHost) {
    auto runtime = application::StartScriptRuntime();
    ASSERT_TRUE(runtime) << runtime.error();
    auto again = application::StartScriptRuntime();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "A Python interpreter is already running");

    auto document = EmptyDocument();
    auto console = (*runtime)->MakeConsole(document);
    console->SubmitLine("for i in range(2):");
    // The colon opens a block, so the console waits for more lines until the empty line closes it.
    EXPECT_TRUE(console->IsAwaitingInput());
    console->SubmitLine("    print(i * 21)");
    console->SubmitLine("");
    console->SubmitBlock("x = 6 * 7\nx\n\n");
    // Submitting only echoes and queues. The revision is read first so that its rise must come
    // from RunPending, and the transcript agrees: all the echoed input stands before the output.
    // The loop prints 0 * 21 and 1 * 21, giving 0 and 21, and the bare x of the block shows 6 * 7
    // as 42.
    const auto revision = console->Revision();
    console->RunPending();
    EXPECT_GT(console->Revision(), revision);
    EXPECT_EQ(*console->Transcript(),
              ">>> for i in range(2):\n...     print(i * 21)\n... \n>>> x = 6 * 7\n... x\n0\n21\n42\n");

    apptest::TempFolder folder;
    const auto script = folder / "s.py";
    std::ofstream(script) << "a = 1\nraise ValueError('v')\n";
    auto ran = console->RunFile(script);
    ASSERT_FALSE(ran);
    ASSERT_TRUE(ran.error().location);
    EXPECT_EQ(ran.error().location->line, 2);
    EXPECT_EQ(ran.error().location->summary, "ValueError: v");
    console->Clear();
    EXPECT_EQ(*console->Transcript(), "");
}

}  // namespace
