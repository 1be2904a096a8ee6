// The dialogs inside the interface object: the application's file dialogs and the script
// editor's, their settings kept across runs through ImGui's settings text, and the file
// browser's shortcuts only while it has the focus.
#include <gtest/gtest.h>

#include <string>

#include <imgui_internal.h>

#include "GuiFixture.h"
#include "KeyChord.h"
#include "TempHome.h"
#include "gui/FileBrowser.h"
#include "gui/FilePicker.h"
#include "gui/ScriptEditor.h"

namespace gui::testing {
namespace {

TEST(GuiDialogs, TheApplicationGetsItsOwnKindsOnly) {
    TempHome home;
    GuiFixture f;
    f.state.python_available = true;
    f.Frames(2);
    f.gui.OpenFileDialog({3, home.Path(), "shot.png", false});
    f.Frames(3);
    EXPECT_TRUE(f.gui.InputCapture().keyboard && f.gui.InputCapture().mouse);  // the picker takes everything
    f.ClickItem("Cancel", FilePicker::PopupName(3));
    f.Frames(1);
    const auto result = f.gui.TakeFileDialogResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, 3u);
    EXPECT_FALSE(result->path);

    // A script dialog's result goes to the editor in the frame it finishes.
    f.gui.OpenFileDialog({5, home.Path(), {}, false});
    f.Frames(3);
    f.ClickItem("Cancel", FilePicker::PopupName(5));
    f.Frames(1);
    EXPECT_FALSE(f.gui.TakeFileDialogResult());
    EXPECT_FALSE(f.gui.State().file_picker.PeekResultKind());
}

TEST(GuiDialogs, PickerAndEditorSettingsSurviveARestart) {
    TempHome home;
    const auto script = home.File("tool.py", "print(1)\n");
    const auto folder = home.Folder("models");
    std::string saved;
    {
        GuiTestHarness h;
        FilePicker picker{home / "none"};
        ImScriptEditor editor;
        picker.RegisterSettingsHandler();
        editor.RegisterSettingsHandler();
        picker.ReadSettingsLine("Directory=" + folder.string());
        picker.ReadSettingsLine("Size=900,600");
        picker.Browser().SetBookmarks({folder, "/"});
        editor.OpenFile(script);
        editor.SetOpen(true);
        saved = ImGui::SaveIniSettingsToMemory();
    }
    GuiTestHarness h;
    FilePicker picker{home / "none"};
    ImScriptEditor editor;
    picker.RegisterSettingsHandler();
    editor.RegisterSettingsHandler();
    ImGui::LoadIniSettingsFromMemory(saved.c_str(), saved.size());
    EXPECT_EQ(picker.LastFolder(), folder);
    EXPECT_EQ(picker.Size().x, 900);
    EXPECT_EQ(picker.Size().y, 600);
    EXPECT_EQ(picker.Browser().Bookmarks(), (std::vector<std::filesystem::path>{folder, "/"}));
    EXPECT_TRUE(editor.IsOpen());
    EXPECT_EQ(editor.PendingOpen(), script);
    EXPECT_EQ(editor.Recent(), (std::vector<std::filesystem::path>{script}));
}

TEST(GuiDialogs, BrowserShortcutsActOnlyWhileItHasTheFocus) {
    TempHome home;
    ImFileBrowser browser{home / "none"};
    browser.Open("k", "Open model", KindInfo(0).filter, {home.Path().string(), "", 0}, "Open");
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 500));
        ImGui::Begin("Host");
        browser.Display("k");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(800, 600));
        ImGui::Begin("Other");
        ImGui::End();
    };
    h.RunFrames(2, draw);
    ImGui::FocusWindow(h.FindWindow("Other"));
    PressChord(h, draw, 'D', window::kModControl);
    PressChord(h, draw, 'L', window::kModControl);
    EXPECT_TRUE(browser.Bookmarks().empty());
    EXPECT_FALSE(browser.location_mode);
    ImGui::FocusWindow(h.FindWindow("Host"));
    PressChord(h, draw, 'D', window::kModControl);
    EXPECT_EQ(browser.Bookmarks().size(), 1u);
}

// Keys typed right after a dialog was asked for (before the frame that shows it) belong
// to its name field: the export dialog dropped the first ones ("shot" became "hot.png"),
// and the Open dialog did not focus its name field at all.
TEST(GuiDialogs, KeysTypedAsADialogOpensGoToItsNameField) {
    struct Case {
        std::uint32_t kind;
        const char* default_name;
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {3, "untitled.png", "shot", "shot.png"},  // the stem is replaced, the extension stays
        {1, "untitled.zelt", "house", "house.zelt"},
        {0, "", "house.zelt", "house.zelt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempHome home;
        GuiFixture f;
        f.Frames(2);
        f.gui.OpenFileDialog({c.kind, home.Path(), c.default_name, false});
        f.h.TypeText(c.typed);
        f.Frame();
        EXPECT_EQ(f.gui.State().file_picker.Browser().FileName(), c.name);
    }
}

}  // namespace
}  // namespace gui::testing
