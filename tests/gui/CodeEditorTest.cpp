// The code editor: whole text in and out, undo positions, Python colouring and the
// editing keys through the headless harness.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestHarness.h"
#include "KeyChord.h"
#include "gui/CodeEditor.h"

namespace gui::testing {
namespace {

// Each case loads a fresh editor. Line ends come back as \n, tabs as spaces, and a missing final
// newline is added unless the text is empty. Every byte that is not valid UTF-8 turns into its own
// U+FFFD, so the two bytes of the cut sequence give two.
TEST(CodeEditorText, SetThenReadBack) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Tabs fill up to the next multiple of four columns: after "x" that takes three spaces, after
    // "abcd" a full four.
    const Case cases[] = {
        {"a\r\nb", "a\nb\n"},
        {"\tx", "    x\n"},
        {"x\ty", "x   y\n"},
        {"abcd\tz", "abcd    z\n"},
        {"", ""},
        {"a\n", "a\n"},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD\n"},  // two U+FFFD
        {"caf\xC3\xA9", "caf\xC3\xA9\n"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD\n"},  // a cut sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        CodeEditor editor;
        editor.SetText(c.in);
        EXPECT_EQ(editor.GetText(), c.out);
    }
    // The replacement happens on loading: the bad byte is stored as one glyph, although GetText
    // writes it as three bytes.
    CodeEditor editor;
    editor.SetText("\xFF");
    ASSERT_EQ(editor.GetLine(0).size(), 1u);
    EXPECT_EQ(editor.GetLine(0)[0].code, U'\xFFFD');
}

// The undo index names a state of the text rather than counting edits, so undoing everything must
// bring back the very value read after loading.
TEST(CodeEditorText, UndoingBackReturnsToTheSameUndoPosition) {
    CodeEditor editor;
    editor.SetText("print(1)\n");
    const std::uint64_t loaded = editor.GetUndoIndex();
    // Column 8 is the end of "print(1)".
    editor.SetCursorPosition({0, 8});
    editor.InsertText("  # note");
    editor.NewLine();
    editor.InsertText("x");
    EXPECT_NE(editor.GetUndoIndex(), loaded);
    while (editor.CanUndo()) editor.Undo();
    EXPECT_EQ(editor.GetUndoIndex(), loaded);
    EXPECT_EQ(editor.GetText(), "print(1)\n");
    // A single redo restores only the note; the line break and the "x" belong to later steps.
    editor.Redo();
    EXPECT_EQ(editor.GetText(), "print(1)  # note\n");

    // A word typed in steps extends one step, under a new position each time.
    editor.SetCursorPosition({0, 0});
    editor.InsertText("a");
    const std::uint64_t after_a = editor.GetUndoIndex();
    editor.InsertText("b");
    EXPECT_NE(editor.GetUndoIndex(), after_a);
    // One undo removes both letters, which shows that they share a step even though the index
    // changed in between.
    editor.Undo();
    EXPECT_EQ(editor.GetText(), "print(1)  # note\n");

    // Clearing has to drop the marker and both directions of the undo history along with the text.
    editor.AddMarker({0, 0, 0, "a", "b"});
    editor.ClearDocument();
    EXPECT_EQ(editor.GetText(), "");
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.CanRedo());
    EXPECT_TRUE(editor.Markers().empty());
}

// Checks the colour stored with each glyph, without drawing a frame. Lines and columns count from
// 0.
TEST(CodeEditorColors, PythonSampleIsColouredByKind) {
    CodeEditor editor;
    editor.SetText(
        "def f(x):\n"             // 0: keyword
        "    return 42 # done\n"  // 1: keyword, number, comment
        "s = \"a # b\"\n"         // 2: a string holding "#"
        "t = '''one\n"            // 3: triple-quoted string opens
        "two # still\n"           // 4
        "three'''  # after\n");   // 5: closes, then a comment
    // Fetches the line anew on every call, so the checks after the insertion below see the new
    // colours.
    auto color = [&](int line, int column) { return editor.GetLine(line)[static_cast<std::size_t>(column)].color; };
    EXPECT_EQ(color(0, 0), CodeEditor::kKeyword);
    EXPECT_EQ(color(0, 4), CodeEditor::kDefault);  // f
    EXPECT_EQ(color(1, 4), CodeEditor::kKeyword);
    EXPECT_EQ(color(1, 11), CodeEditor::kNumber);
    EXPECT_EQ(color(1, 14), CodeEditor::kComment);
    EXPECT_EQ(color(2, 4), CodeEditor::kString);
    EXPECT_EQ(color(2, 7), CodeEditor::kString);  // "#" inside the string
    EXPECT_EQ(color(2, 10), CodeEditor::kString);
    EXPECT_EQ(color(3, 4), CodeEditor::kString);
    EXPECT_EQ(color(4, 0), CodeEditor::kString);
    EXPECT_EQ(color(4, 4), CodeEditor::kString);  // "#" inside the triple-quoted string
    EXPECT_EQ(color(5, 7), CodeEditor::kString);  // the closing quotes
    EXPECT_EQ(color(5, 10), CodeEditor::kComment);

    // Closing the string earlier recolours the lines after it.
    editor.InsertTextAt({3, 10}, "'''");
    EXPECT_EQ(color(4, 0), CodeEditor::kDefault);  // "two"
    EXPECT_EQ(color(4, 4), CodeEditor::kComment);
}

// Hosts the editor in a 600x400 window and gives it keyboard focus before each test. The first
// frame creates the window for the click to land in; the cursor is then put at the start, wherever
// the click left it.
struct EditorFixture : ::testing::Test {
    void SetUp() override {
        editor.SetText("alpha\n    beta\n");
        h.RunFrame(draw);
        h.Click(ImVec2(200, 60), draw);  // into the text: focus
        editor.SetCursorPosition({0, 0});
        h.RunFrame(draw);
    }
    void Key(int key, std::uint32_t modifiers = 0) { PressChord(h, draw, key, modifiers, 1); }
    CodeEditor editor;
    // What Render returned in the latest frame.
    bool focused = false;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Host");
        focused = editor.Render("##Code");
        ImGui::End();
    };
};

TEST_F(EditorFixture, ShiftArrowsSelectAndClipboardRoundTrips) {
    EXPECT_TRUE(focused);
    Key(window::key::kRight, window::kModShift);
    Key(window::key::kRight, window::kModShift);
    ASSERT_TRUE(editor.HasSelection());
    EXPECT_EQ(editor.GetTextRange(editor.GetSelectionStart(), editor.GetSelectionEnd()), "al");
    Key('C', window::kModControl);
    EXPECT_EQ(h.clipboard, "al");
    // End drops the selection, so the paste adds "al" after "alpha" instead of replacing the
    // selected letters.
    Key(window::key::kEnd);
    Key('V', window::kModControl);
    EXPECT_EQ(editor.GetText(), "alphaal\n    beta\n");
    Key('Z', window::kModControl);
    EXPECT_EQ(editor.GetText(), "alpha\n    beta\n");
    Key('Z', window::kModControl | window::kModShift);
    EXPECT_EQ(editor.GetText(), "alphaal\n    beta\n");
    Key('A', window::kModControl);
    Key('X', window::kModControl);
    EXPECT_EQ(editor.GetText(), "");
    EXPECT_EQ(h.clipboard, "alphaal\n    beta\n");
}

TEST_F(EditorFixture, BackspaceJoinsLinesAndEnterKeepsIndentation) {
    editor.SetCursorPosition({1, 0});
    // At column 0 only the line break goes; the four spaces of indentation stay between the words.
    Key(window::key::kBackspace);
    EXPECT_EQ(editor.GetText(), "alpha    beta\n");
    // The join is a fresh edit with nothing after it, so Ctrl+Y changes nothing and Ctrl+Z then
    // splits the lines again.
    Key('Y', window::kModControl);  // nothing to redo
    Key('Z', window::kModControl);
    editor.SetCursorPosition({1, 8});
    // Enter at the end of "    beta" copies its four spaces, so "x" lands in column 4 and the
    // cursor in column 5.
    Key(window::key::kEnter);
    h.TypeText("x");
    h.RunFrames(2, draw);
    EXPECT_EQ(editor.GetText(), "alpha\n    beta\n    x\n");
    EXPECT_EQ(editor.GetCursorPosition(), (CodeEditor::Position{2, 5}));
    // From column 5 the next tab stop is 8, so three spaces go in.
    Key(window::key::kTab);
    EXPECT_EQ(editor.GetText(), "alpha\n    beta\n    x   \n");
    // Home stops at the first non-blank, column 4, rather than at column 0.
    Key(window::key::kHome);
    EXPECT_EQ(editor.GetCursorPosition(), (CodeEditor::Position{2, 4}));
    // Extends upwards from {2, 4} to {1, 4}. The selection start is still the earlier position, so
    // the range reads forwards.
    Key(window::key::kUp, window::kModShift);
    EXPECT_EQ(editor.GetTextRange(editor.GetSelectionStart(), editor.GetSelectionEnd()), "beta\n    ");
}

TEST_F(EditorFixture, KeywordsAreDrawnInTheirOwnColour) {
    editor.SetText("for i in range(3):\n");
    h.RunFrame(draw);
    const ImRect host(0, 0, 600, 400);
    const auto& palette = editor.GetPalette();
    // If the two colours were equal, the draw checks below could not tell a keyword from other
    // text.
    EXPECT_NE(palette[CodeEditor::kKeyword], palette[CodeEditor::kDefault]);
    EXPECT_TRUE(h.DrawsColor(palette[CodeEditor::kKeyword], host));  // for, in
    EXPECT_TRUE(h.DrawsColor(palette[CodeEditor::kDefault], host));  // i
    EXPECT_TRUE(h.DrawsColor(palette[CodeEditor::kNumber], host));   // 3
}

TEST_F(EditorFixture, DoubleClickSelectsAWordAndMarkersShowTheirTooltip) {
    editor.AddMarker({1, IM_COL32(255, 0, 0, 255), IM_COL32(255, 0, 0, 40), "Line 2: boom", "Line 2: boom"});
    h.RunFrame(draw);
    const float line_height = ImGui::GetTextLineHeightWithSpacing();
    // Somewhere on "beta" (second line).
    const ImVec2 on_beta(ImGui::CalcTextSize("#").x * 12, h.FindWindow("Host")->ContentRegionRect.Min.y + line_height * 1.5f);
    h.DoubleClick(on_beta, draw);
    EXPECT_EQ(editor.GetTextRange(editor.GetSelectionStart(), editor.GetSelectionEnd()), "beta");
    // Looks for the marker's second, translucent colour among what was drawn.
    EXPECT_TRUE(h.DrawsColor(IM_COL32(255, 0, 0, 40), ImRect(0, 0, 600, 400)));
}

}  // namespace
}  // namespace gui::testing
