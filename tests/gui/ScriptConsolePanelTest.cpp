// The Script Console window headless: output opening it, the context menu, the input
// line's history and submissions, the prompt and the busy state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "KeyChord.h"
#include "gui/ScriptConsolePanel.h"

namespace gui::testing {
namespace {

// Drives the Script Console window frame by frame and reads back its text, input line, history and
// commands. The test plays the host: Output replaces the transcript and raises its revision, while
// Submit types a line and presses Enter. The panel only appends commands, which Lines filters for
// submitted lines; nothing runs them, so the transcript changes only through Output. SetUp marks
// Python as available and ready before the first frame, and tests change these flags to reach the
// other states.
struct ConsoleFixture : ::testing::Test {
    void SetUp() override {
        state.python_available = true;
        state.ready = true;
    }
    void Output(const std::string& transcript) {
        state.console_transcript = std::make_shared<const std::string>(transcript);
        ++state.console_revision;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const UiCommand& command : commands) {
            if (const auto* line = std::get_if<RunConsoleLineCommand>(&command)) lines.push_back(line->line);
        }
        return lines;
    }
    void Submit(const std::string& text) {
        h.TypeText(text);
        h.RunFrame(draw);
        PressChord(h, draw, window::key::kEnter, 0, 3);
    }
    ImVec2 InputCenter() const { return h.ItemCenter("##Input"); }
    InterfaceState state;
    ScriptConsolePanel panel;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] {
        // Another window holds the keyboard, as the viewport would.
        ImGui::SetNextWindowPos(ImVec2(900, 600));
        ImGui::Begin("Elsewhere");
        ImGui::End();
        panel.Draw(state, commands);
    };
};

TEST_F(ConsoleFixture, OutputOpensTheWindowWithoutTakingFocus) {
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive(ScriptConsolePanel::kTitle));
    // Focus is put on the other window explicitly, so that the NavWindow check below can show that
    // the console did not take it.
    ImGui::FocusWindow(h.FindWindow("Elsewhere"));
    Output(">>> print(1)\n1\n");
    h.RunFrames(2, draw);
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_TRUE(h.WindowActive(ScriptConsolePanel::kTitle));
    EXPECT_EQ(h.Context()->NavWindow, h.FindWindow("Elsewhere"));
    EXPECT_TRUE(DrewText(*h.DrawData(), ">>> print(1)"));

    // The context menu: Copy All, then Clear, which neither closes nor reopens the window.
    const ImGuiWindow* window = h.FindWindow(ScriptConsolePanel::kTitle);
    // A point 100 units in from the window's corner lies over the output, where a right-click
    // opens the menu.
    const ImVec2 output(window->Pos.x + 100, window->Pos.y + 100);
    h.Click(output, draw, 1);
    // The menu must be drawn once before its items can be located.
    h.RunFrame(draw);
    h.Click(MenuItemCenter(h, "Copy All"), draw);
    EXPECT_EQ(h.clipboard, ">>> print(1)\n1\n");
    h.Click(output, draw, 1);
    h.RunFrame(draw);
    h.Click(MenuItemCenter(h, "Clear"), draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ClearConsoleCommand>(commands[0]));
    // Clear only issues a command, so the test answers as the host would, with an empty
    // transcript.
    Output("");
    h.RunFrames(2, draw);
    EXPECT_TRUE(panel.IsOpen());
    // Closed by hand this time: text had opened the window earlier, but an empty transcript must
    // leave it shut even though the revision rises.
    panel.SetOpen(false);
    Output("");
    h.RunFrames(2, draw);
    EXPECT_FALSE(panel.IsOpen());  // an emptied transcript does not reopen it
}

TEST_F(ConsoleFixture, HistoryKeepsLinesOnceAndEmptySubmissionsStillRun) {
    panel.Show();
    h.RunFrames(2, draw);
    Submit("x = 1");
    Submit("x = 1");
    Submit("");
    Submit("print(x)");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"x = 1", "x = 1", "", "print(x)"}));
    // Four submissions leave two entries: the immediate repeat of "x = 1" is stored once and the
    // empty line not at all, although both were run.
    EXPECT_EQ(panel.History(), (std::vector<std::string>{"x = 1", "print(x)"}));

    // Up goes from the empty line to "print(x)", then to "x = 1", and stays there. Down returns to
    // "print(x)" and then leaves the history with an empty line.
    PressChord(h, draw, window::key::kUp);
    EXPECT_EQ(panel.Input(), "print(x)");
    PressChord(h, draw, window::key::kUp);
    PressChord(h, draw, window::key::kUp);  // past the oldest: stays
    EXPECT_EQ(panel.Input(), "x = 1");
    PressChord(h, draw, window::key::kDown);
    PressChord(h, draw, window::key::kDown);  // past the newest: empty
    EXPECT_EQ(panel.Input(), "");
}

TEST_F(ConsoleFixture, EnterRightAfterASubmissionStillSubmits) {
    panel.Show();
    h.RunFrames(2, draw);
    h.Click(InputCenter(), draw);
    h.TypeText("a");
    h.RunFrame(draw);
    h.TapKey(window::key::kEnter);
    h.RunFrame(draw);  // submitted
    h.RunFrame(draw);  // Enter released
    // There is no click in between, so the input must still have the keyboard after the submission
    // for this Enter to count. It submits an empty line.
    h.TapKey(window::key::kEnter);
    h.RunFrames(3, draw);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", ""}));
}

// A line longer than the window wraps at its width instead of running off its right edge.
TEST_F(ConsoleFixture, LongLinesWrapWithinTheWindow) {
    // The numbered words make the end recognisable: finding "word39" below proves that the tail
    // was drawn and not cut off.
    std::string line = ">>> print(";
    for (int i = 0; i < 40; ++i) line += "word" + std::to_string(i) + " ";
    Output(line + ")\n");
    h.RunFrames(3, draw);
    const ImRect window = h.FindWindow(ScriptConsolePanel::kTitle)->Rect();
    const std::vector<DrawnGlyph> glyphs = DrawnGlyphBoxes(*h.DrawData());
    ASSERT_TRUE(DrewText(*h.DrawData(), "word39"));
    for (const DrawnGlyph& glyph : glyphs) {
        if (!window.Contains(glyph.min)) continue;  // other windows' text
        // Glyphs are picked by their top-left corner, so one that starts inside the window but
        // reaches past its right edge still fails here.
        EXPECT_LE(glyph.max.x, window.Max.x);
    }
}

TEST_F(ConsoleFixture, PromptBusyStateAndNoPython) {
    panel.Show();
    h.RunFrames(2, draw);
    // No output was given, so the only possible source of ">>>" is the prompt in front of the
    // input.
    EXPECT_TRUE(DrewText(*h.DrawData(), ">>>"));
    state.console_awaiting_input = true;
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "..."));
    EXPECT_FALSE(DrewText(*h.DrawData(), ">>>"));

    h.Click(InputCenter(), draw);
    h.TypeText("kept");
    h.RunFrames(2, draw);
    state.ready = false;  // busy: disabled, Enter does nothing, the text stays
    // Enter is tried twice, once with the focus left from typing and once after a click on the
    // disabled field. Neither may submit or clear the text.
    PressChord(h, draw, window::key::kEnter);
    h.Click(InputCenter(), draw);
    PressChord(h, draw, window::key::kEnter);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(panel.Input(), "kept");

    // The window was opened by Show and nobody closed it, yet without Python it is not drawn.
    state.python_available = false;
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive(ScriptConsolePanel::kTitle));
}

}  // namespace
}  // namespace gui::testing
