// The Script Editor headless: its settings section, clean and dirty text, the unsaved
// question (also at quit), files, running blocks and files, auto-indent and run reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <imgui_internal.h>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "KeyChord.h"
#include "TempHome.h"
#include "gui/ScriptEditor.h"
#include "project/ProjectFiles.h"

namespace gui::testing {
namespace {

TEST(ScriptEditorSettings, ReadsItsLinesAndWritesThemInOrder) {
    struct Case {
        std::vector<std::string> lines;
        bool open;
        std::optional<std::filesystem::path> pending;
        std::size_t recent;
    };
    const Case cases[] = {
        {{"Open=1"}, true, std::nullopt, 0},
        {{"Open=true"}, false, std::nullopt, 0},
        {{"Open=1 "}, false, std::nullopt, 0},
        {{"File="}, false, std::nullopt, 0},
        {{"File=/a.py", "File=/b.py"}, false, "/b.py", 0},
        {{"Recent=/1", "Recent=/2", "Recent=/3", "Recent=/4", "Recent=/5", "Recent=/6", "Recent=/7", "Recent=/8",
          "Recent=/9", "Recent="},
         false, std::nullopt, 8},
        {{"open=1", "Nothing", "Recent"}, false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        ImScriptEditor editor;
        for (const auto& line : c.lines) editor.ReadSettingsLine(line);
        EXPECT_EQ(editor.IsOpen(), c.open);
        EXPECT_EQ(editor.PendingOpen(), c.pending);
        EXPECT_EQ(editor.Recent().size(), c.recent);
    }
    TempHome home;
    const auto script = home.File("s.py", "print(1)\n");
    ImScriptEditor editor;
    editor.ReadSettingsLine("Recent=/old.py");
    editor.OpenFile(script);
    editor.SetOpen(true);
    ImGuiTextBuffer buffer;
    editor.WriteSettings(buffer);
    EXPECT_EQ(std::string(buffer.c_str()), "[ZeltravScriptEditor][State]\nOpen=1\nFile=" + script.string() +
                                               "\nRecent=" + script.string() + "\nRecent=/old.py\n\n");
}

struct EditorWindowFixture : ::testing::Test {
    void SetUp() override {
        state.python_available = true;
        state.ready = true;
        editor.SetOpen(true);
        h.RunFrames(2, draw);
        Focus();
    }
    void Focus() {
        h.Click(h.FindWindow(ImScriptEditor::kTitle)->Rect().GetCenter(), draw);  // in the code area
        h.RunFrame(draw);
    }
    void Key(int key, std::uint32_t modifiers = 0) { PressChord(h, draw, key, modifiers); }
    void Type(const std::string& text) {
        h.TypeText(text);
        h.RunFrames(2, draw);
    }
    template <class T>
    std::vector<T> Emitted() const {
        std::vector<T> found;
        for (const UiCommand& command : commands) {
            if (const T* c = std::get_if<T>(&command)) found.push_back(*c);
        }
        return found;
    }
    // Answers the open file dialog with `path` (none: cancelled); `shown_kind` is the
    // dialog the picker shows (Save script as unless told otherwise).
    void AnswerDialog(std::optional<std::filesystem::path> path,
                      FileDialogKind shown_kind = FileDialogKind::SaveScriptAs) {
        ASSERT_TRUE(picker.IsOpen());
        const std::uint32_t kind =
            editor.DialogRequest() ? editor.DialogRequest()->kind : static_cast<std::uint32_t>(shown_kind);
        picker.Close();
        ASSERT_TRUE(picker.OpenDialog({kind, {}, {}, false}));
        h.RunFrame(draw);
        if (path) {
            ImGui::ClearActiveID();
            picker.Browser().SetFileName(path->string());
            h.Click(h.ItemCenter(KindInfo(kind).button, FilePicker::PopupName(kind)), draw);
        } else {
            h.Click(h.ItemCenter("Cancel", FilePicker::PopupName(kind)), draw);
        }
        h.RunFrames(2, draw);
    }
    bool PromptShown() const { return h.WindowActive("Unsaved script##ZeltravScriptEditor"); }
    void Answer(const char* button) {
        h.Click(h.ItemCenter(button, "Unsaved script##ZeltravScriptEditor"), draw);
        h.RunFrames(2, draw);
    }

    TempHome home;
    std::filesystem::path mounts = home.File("mounts", "");
    FilePicker picker{mounts};
    ImScriptEditor editor;
    InterfaceState state;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] {
        editor.Draw(state, picker, commands);
        picker.Draw();
        HandScriptDialogResult(picker, editor, commands);
    };
};

TEST_F(EditorWindowFixture, EditUndoneBackToTheSavedTextIsClean) {
    Type("x = 1");
    EXPECT_TRUE(editor.IsDirty());
    Key('Z', window::kModControl);
    EXPECT_EQ(editor.Editor().GetText(), "");
    EXPECT_FALSE(editor.IsDirty());
    Key('N', window::kModControl);
    EXPECT_FALSE(PromptShown());
}

TEST_F(EditorWindowFixture, NewWithUnsavedTextAsks) {
    Type("keep");
    Key('N', window::kModControl);
    ASSERT_TRUE(PromptShown());
    Answer("Cancel");
    EXPECT_EQ(editor.Editor().GetText(), "keep\n");

    Key('N', window::kModControl);
    Answer("Don't Save");
    EXPECT_EQ(editor.Editor().GetText(), "");
    EXPECT_FALSE(editor.IsDirty());

    // Save on an untitled script: the save dialog with "untitled.py", then New.
    Focus();
    Type("saved");
    Key('N', window::kModControl);
    Answer("Save");
    EXPECT_TRUE(picker.IsOpen());
    EXPECT_EQ(picker.Browser().FileName(), "untitled.py");
    const auto target = home / "Documents-less.py";
    AnswerDialog(target);
    EXPECT_EQ(ReadFile(target), "saved\n");
    EXPECT_EQ(editor.Editor().GetText(), "");  // New followed
    EXPECT_FALSE(editor.CurrentFile());
}

TEST_F(EditorWindowFixture, FailedSaveKeepsTheTextAndSaysSo) {
    const auto script = home.File("fail.py", "old\n");
    editor.OpenFile(script);
    h.RunFrame(draw);
    Focus();
    editor.Editor().SetCursorPosition({0, 3});
    Type("er");
    editor.SetWriter([](const std::filesystem::path& path, std::string_view text) {
        // The writer's own fault hook: the temporary cannot be named.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        return project::detail::ReplaceFileAtomically(path, std::span(bytes, text.size()), []() -> std::uint32_t {
                   throw std::runtime_error("no names");
               }).has_value();
    });
    Key('S', window::kModControl);
    EXPECT_EQ(editor.Message(), "Could not save fail.py.");
    EXPECT_TRUE(editor.IsDirty());
    EXPECT_EQ(editor.Editor().GetText(), "older\n");
    EXPECT_EQ(ReadFile(script), "old\n");  // byte for byte
    EXPECT_TRUE(Emitted<SaveCommand>().empty());
}

TEST_F(EditorWindowFixture, QuitIsInterceptedOnceAfterDontSave) {
    EXPECT_FALSE(editor.InterceptQuit());
    Type("unsaved");
    EXPECT_TRUE(editor.InterceptQuit());
    h.RunFrames(2, draw);
    ASSERT_TRUE(PromptShown());
    Answer("Don't Save");
    EXPECT_EQ(Emitted<QuitCommand>().size(), 1u);
    EXPECT_FALSE(editor.InterceptQuit());  // the next quit passes
    EXPECT_EQ(editor.Editor().GetText(), "unsaved\n");
    Focus();
    Type("!");
    EXPECT_TRUE(editor.InterceptQuit());  // changed since
}

TEST_F(EditorWindowFixture, FilesOpenAndSaveAsTheUserExpects) {
    // CRLF comes back as LF with a final newline, written atomically.
    const auto crlf = home.File("crlf.py", "a = 1\r\nb = 2");
    ::chmod(crlf.c_str(), 0750);
    editor.OpenFile(crlf);
    h.RunFrame(draw);
    Focus();
    editor.Editor().SetCursorPosition({1, 5});
    Type("3");
    Key('S', window::kModControl);
    EXPECT_EQ(ReadFile(crlf), "a = 1\nb = 23\n");
    struct stat info {};
    ::stat(crlf.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    // A deleted recent script: "Could not open", and it leaves the list.
    const auto gone = home.File("gone.py", "x\n");
    editor.OpenFile(gone);
    std::filesystem::remove(gone);
    editor.OpenFile(gone);
    EXPECT_EQ(editor.Message(), "Could not open gone.py.");
    EXPECT_EQ(std::ranges::count(editor.Recent(), gone), 0);
    EXPECT_EQ(editor.CurrentFile(), gone);  // the document stays

    // Too large to read on the interface thread.
    const auto big = home / "big.py";
    std::filesystem::resize_file(home.File("big.py", ""), 17u << 20);
    editor.OpenFile(big);
    EXPECT_EQ(editor.Message(), "Could not open big.py.");
}

// Open... on a project: the binary opened as text, one typed character and Ctrl+S
// rewrote it as UTF-8 (4,944 bytes became 6,844) and it no longer opened; the editor
// also reopened it at the next start. Anything but exact text is refused untouched.
TEST_F(EditorWindowFixture, FilesThatAreNotTextAreRefusedAndLeftAsTheyWere) {
    const std::string project_bytes("\x18\0\0\0ZELT\x0c\0\x10\0\xff\xfe\x01\x02\0\0\x80\x81 = 1\n", 25);
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"house.zelt", project_bytes},
        {"text.zelt", "print(1)\n"},  // a project by its name, whatever it holds
        {"model.SKP", "print(1)\n"},
        {"latin1.py", "caf\xe9 = 1\n"},
        {"overlong.py", "x = '\xc0\xaf'\n"},
        {"nul.py", std::string("a = 1\n\0", 7)},
    };
    const auto kept = home.File("kept.py", "kept = 1\n");
    editor.OpenFile(kept);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home.File(c.name, c.contents);
        Key('O', window::kModControl);
        AnswerDialog(path, FileDialogKind::OpenScript);
        EXPECT_EQ(editor.Message(), std::string(c.name) + " is not a text file; the Script Editor opens Python scripts.");
        EXPECT_EQ(editor.CurrentFile(), kept);
        EXPECT_EQ(std::ranges::count(editor.Editor().GetText(), '='), 1);
        EXPECT_EQ(std::ranges::count(editor.Recent(), path), 0);
        ImGuiTextBuffer settings;
        editor.WriteSettings(settings);
        EXPECT_EQ(std::string(settings.c_str()).find(c.name), std::string::npos) << settings.c_str();
        Focus();
        Type("#");
        Key('S', window::kModControl);
        EXPECT_EQ(ReadFile(path), c.contents);  // byte for byte
    }
    EXPECT_EQ(ReadFile(kept), editor.Editor().GetText());  // the open script still saves
    EXPECT_EQ(std::ranges::count(editor.Editor().GetText(), '#'), std::ssize(cases));

    // A fresh editor that finds a refused file in its settings does not open it.
    const auto project = home / "house.zelt";
    ImScriptEditor fresh;
    fresh.ReadSettingsLine("File=" + project.string());
    h.RunFrame([&] { fresh.Draw(state, picker, commands); });
    EXPECT_FALSE(fresh.CurrentFile());
    EXPECT_EQ(ReadFile(project), project_bytes);
}

// The open file replaced on disk by something else (here a project) after it was
// read: saving over it would destroy that, so the save is refused and the text kept.
TEST_F(EditorWindowFixture, SavingOverAFileThatChangedOnDiskIsRefused) {
    const auto script = home.File("guard.py", "a = 1\n");
    editor.OpenFile(script);
    h.RunFrame(draw);
    Focus();
    editor.Editor().SetCursorPosition({0, 5});
    Type("2");
    Key('S', window::kModControl);
    ASSERT_EQ(ReadFile(script), "a = 12\n");
    Type("3");
    Key('S', window::kModControl);  // the editor's own last write is what it checks against
    ASSERT_EQ(ReadFile(script), "a = 123\n");

    const std::string replaced("ZELT\0\0binary", 12);
    home.File("guard.py", replaced);
    Type("4");
    Key('S', window::kModControl);
    EXPECT_EQ(editor.Message(),
              "guard.py changed on disk since the Script Editor read it; not saved. Use Save As to keep this text.");
    EXPECT_EQ(ReadFile(script), replaced);
    EXPECT_TRUE(editor.IsDirty());
    EXPECT_EQ(editor.Editor().GetText(), "a = 1234\n");

    // Save As may replace another script, never a file that is not text.
    const struct {
        const char* name;
        std::string contents;
        bool replaced;
    } targets[] = {
        {"binary.py", std::string("\x7f" "ELF\0\0", 6), false},
        {"project.zelt", "text\n", false},
        {"long.py", std::string(ImScriptEditor::kGuardedLeadBytes - 1, 'x') + "\xc3\xa9 tail", true},
        {"other.py", "b = 1\n", true},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        const auto path = home.File(target.name, target.contents);
        Key('S', window::kModControl | window::kModShift);
        AnswerDialog(path);
        h.Click(h.ItemCenter("Replace", "Replace file?##ZeltravReplaceFile"), draw);
        h.RunFrames(2, draw);
        EXPECT_EQ(ReadFile(path), target.replaced ? "a = 1234\n" : target.contents);
        if (!target.replaced) {
            EXPECT_EQ(editor.Message(),
                      std::string(target.name) + " is not a text file; the Script Editor does not write over it.");
        }
    }
    EXPECT_EQ(editor.CurrentFile(), home / "other.py");
    EXPECT_FALSE(editor.IsDirty());
}

TEST_F(EditorWindowFixture, SavingThroughALinkReplacesItsTarget) {
    const auto target = home.File("real.py", "v = 1\n");
    const auto link = home / "link.py";
    std::filesystem::create_symlink(target, link);
    editor.OpenFile(link);
    h.RunFrame(draw);
    Focus();
    editor.Editor().SetCursorPosition({0, 5});
    Type("0");
    Key('S', window::kModControl);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "v = 10\n");
}

TEST_F(EditorWindowFixture, ShiftEnterSendsTheBlockAndMovesPastIt) {
    editor.Editor().SetText("for i in range(3):\n    print(i)\n\n        pass\nx = 1\n\ny = 2\n");
    editor.Editor().SetCursorPosition({0, 3});
    h.RunFrame(draw);
    Key(window::key::kEnter, window::kModShift);
    auto blocks = Emitted<RunConsoleBlockCommand>();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].code, "for i in range(3):\n    print(i)\n\n        pass");
    EXPECT_EQ(editor.Editor().GetCursorPosition(), (CodeEditor::Position{4, 0}));
    EXPECT_EQ(editor.Editor().GetText().find("\n\n\n"), std::string::npos);  // no newline typed

    Key(window::key::kEnter, window::kModShift);  // "x = 1"
    Key(window::key::kEnter, window::kModShift);  // blank: nothing sent, still moves
    blocks = Emitted<RunConsoleBlockCommand>();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].code, "x = 1");
    EXPECT_EQ(editor.Editor().GetCursorPosition(), (CodeEditor::Position{6, 0}));

    editor.Editor().SetSelection({0, 4}, {0, 5});
    Key(window::key::kEnter, window::kModShift);
    blocks = Emitted<RunConsoleBlockCommand>();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].code, "i");
    EXPECT_EQ(editor.Editor().GetCursorPosition(), (CodeEditor::Position{1, 0}));
}

TEST_F(EditorWindowFixture, F5SavesADirtyScriptThenRunsIt) {
    const auto script = home.File("run.py", "print(1)\n");
    editor.OpenFile(script);
    h.RunFrame(draw);
    Focus();
    editor.Editor().SetCursorPosition({0, 8});
    Type("#");
    Key(window::key::kF1 + 4);
    EXPECT_EQ(ReadFile(script), "print(1)#\n");
    const auto runs = Emitted<RunScriptFileCommand>();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].script, script);

    state.ready = false;  // busy: F5 does nothing
    Key(window::key::kF1 + 4);
    EXPECT_EQ(Emitted<RunScriptFileCommand>().size(), 1u);
}

TEST_F(EditorWindowFixture, EnterAfterABlockHeaderIndentsFourMore) {
    struct Case {
        const char* line;
        const char* after;
    };
    const Case cases[] = {
        {"if x:  ", "if x:  \n    y\n"},
        {"# note:", "# note:\ny\n"},
        {"    while True:", "    while True:\n        y\n"},
        {"x = 1", "x = 1\ny\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        editor.Editor().ClearDocument();
        editor.Editor().SetText(c.line);
        editor.Editor().SetCursorPosition({0, 100});
        Key(window::key::kEnter);
        Type("y");
        EXPECT_EQ(editor.Editor().GetText(), c.after);
    }
}

TEST_F(EditorWindowFixture, RunReportsMarkTheFailedLineOfThisFile) {
    const auto script = home.File("ten.py", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n");
    const auto other = home.File("other.py", "z\n");
    editor.OpenFile(script);
    struct Case {
        std::filesystem::path path;
        int line;
        std::optional<int> marked;
        std::string message;
    };
    const Case cases[] = {
        {script, 99, 9, "Line 99: boom"},
        {script, 0, 0, "Line 0: boom"},
        {script, 3, 2, "Line 3: boom"},
        {other, 3, 2, "Line 3: boom"},  // another file's report changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ++state.script_run_count;
        state.last_script_path = c.path;
        state.last_script_error_line = c.line;
        state.last_script_error_summary = "boom";
        h.RunFrame(draw);
        ASSERT_EQ(editor.Editor().Markers().size(), 1u);
        EXPECT_EQ(editor.Editor().Markers()[0].line, c.marked);
        EXPECT_EQ(editor.Editor().Markers()[0].line_tooltip, "boom");
        EXPECT_EQ(editor.Message(), c.message);
    }
    // A clean run of this file clears the mark.
    ++state.script_run_count;
    state.last_script_path = script;
    state.last_script_error_line.reset();
    h.RunFrame(draw);
    EXPECT_TRUE(editor.Editor().Markers().empty());
    EXPECT_EQ(editor.Message(), "");
}

TEST_F(EditorWindowFixture, FocusedEditorKeepsTheKeyboard) {
    EXPECT_TRUE(editor.IsFocused());
    EXPECT_EQ(h.Context()->WantCaptureKeyboardNextFrame, 1);
}

TEST_F(EditorWindowFixture, WithoutPythonNothingIsDrawn) {
    state.python_available = false;
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive(ImScriptEditor::kTitle));
    EXPECT_FALSE(editor.IsFocused());
}

// The code font's glyphs are drawn where the caret's columns are: each run of one colour
// used to start at its column but was drawn with the font's own advances, which left a
// space after every identifier ("zeltrav .active_model ()").
TEST_F(EditorWindowFixture, GlyphsStandAtTheCaretsColumns) {
    const std::string text = "m = zeltrav.active_model()";
    editor.Editor().SetText(text);
    h.RunFrames(2, draw);
    std::vector<DrawnGlyph> line;
    for (const DrawnGlyph& glyph : DrawnGlyphBoxes(*h.DrawData())) {
        if (!line.empty() && glyph.pen.y != line.front().pen.y) continue;
        if (line.empty() && glyph.code != 'm') continue;
        line.push_back(glyph);
    }
    ASSERT_EQ(line.size(), text.size() - 2);  // the two spaces draw nothing
    const float advance = line[3].pen.x - line[2].pen.x;  // "ze" in one run
    ASSERT_GT(advance, 0);
    std::size_t drawn = 0;
    for (std::size_t column = 0; column < text.size(); ++column) {
        if (text[column] == ' ') continue;
        SCOPED_TRACE(column);
        // Within the pixel ImGui rounds each text's start down to.
        EXPECT_NEAR(line[drawn].pen.x - line[0].pen.x, static_cast<float>(column) * advance, 1.0f);
        ++drawn;
    }
}

TEST_F(EditorWindowFixture, ScriptDialogsStayWithTheEditor) {
    Key('O', window::kModControl);
    ASSERT_TRUE(picker.IsOpen());
    // The dialog's name field took the keyboard: ImGui shows hover again once the pointer
    // has moved, which a pointer's first position in the window does not count as.
    h.MovePointer(ImVec2(5, 5));
    h.RunFrame(draw);
    h.Click(h.ItemCenter("Cancel", FilePicker::PopupName(5)), draw);
    h.RunFrames(2, draw);
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_FALSE(TakeApplicationDialogResult(picker));  // already handed to the editor
    EXPECT_FALSE(picker.PeekResultKind());
}

}  // namespace
}  // namespace gui::testing
