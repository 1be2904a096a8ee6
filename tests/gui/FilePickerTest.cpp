// The file picker: the kinds' table, turning a confirmed name into a path, the replace
// question, refusals while busy, the start folder and the settings section.
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "FilePickerFixture.h"
#include "gui/FileBrowser.h"

namespace gui::testing {
namespace {

// Follows a file request from the fixed settings of its kind to the single result it yields. A
// typical dialog test opens the picker in the temporary home, sets a name and presses the confirm
// button, then checks whether the picker closed with a path, entered a folder or stopped to ask
// about replacing. A result stays in the picker until it is taken and blocks new requests until
// then, so it has to be taken before the next opening. Start folder, settings lines and window
// size are tested on the same fixture.
TEST(FileDialogKinds, TitleFilterButtonExtensionAndQuestionPerKind) {
    struct Row {
        std::uint32_t kind;
        std::string title, filter, button, extension;
        bool ask;
    };
    // The kinds are written as plain numbers, so a reordered table shows up here as a wrong title.
    // Only kinds 1, 3 and 6, which save or export, add an extension, and of these only 3 and 6 ask
    // before replacing.
    const Row rows[] = {
        {0, "Open model", "Models{.zelt,.skp},Zeltrav project{.zelt},SketchUp model{.skp}", "Open", "", false},
        {1, "Save project as", "Zeltrav project{.zelt}", "Save", ".zelt", false},
        {2, "Import SketchUp model", "SketchUp model{.skp}", "Import", "", false},
        {3, "Export image", "PNG image{.png}", "Export", ".png", true},
        {4, "Run script", "Python script{.py}", "Run", "", false},
        {5, "Open script", "Python script{.py}", "Open", "", false},
        {6, "Save script as", "Python script{.py}", "Save", ".py", true},
        {7, "Select file", ".*", "OK", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const FileDialogKindInfo& info = KindInfo(row.kind);
        EXPECT_EQ(info.title, row.title);
        EXPECT_EQ(info.filter, row.filter);
        EXPECT_EQ(info.button, row.button);
        EXPECT_EQ(info.default_extension, row.extension);
        EXPECT_EQ(info.ask_before_replacing, row.ask);
    }
    // ImGui leaves the part from ## on out of the visible title but uses the full string for the
    // window's identity, so lookups need all of it.
    EXPECT_EQ(FilePicker::PopupName(0), "Open model##ZeltravFilePicker");
}

TEST_F(PickerFixture, SaveProjectAsTurnsTheTypedNameIntoAPath) {
    const std::filesystem::path f = home.Folder("F");
    home.File("F/house.zelt");
    home.Folder("F/sub");
    struct Case {
        std::string typed;
        std::optional<std::filesystem::path> result;  // none: still open
    };
    // A name without an extension gets ".zelt", while one that has an extension keeps it:
    // "house.old" does not become "house.old.zelt". An absolute path overrides the dialog's
    // folder, and "elsewhere" is not created here, so the target folder need not exist. "sub"
    // names a folder, so it is entered and gives no result.
    const Case cases[] = {
        {"house", f / "house.zelt"},
        {"house.old", f / "house.old"},
        {"house.zelt", f / "house.zelt"},  // exists: the application asks about projects itself
        {(home / "elsewhere" / "plan").string(), home / "elsewhere" / "plan.zelt"},
        {"sub", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Open(FileDialogKind::SaveProjectAs, f, "Untitled.zelt");
        Confirm(c.typed, "Save");
        if (c.result) {
            EXPECT_FALSE(picker.IsOpen());
            const auto result = picker.TakeResult();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->kind, 1u);
            EXPECT_EQ(result->path, c.result);
        } else {
            EXPECT_TRUE(picker.IsOpen());
            EXPECT_EQ(Folder(), f / "sub");
            // Entering a folder by its typed name leaves the field empty; the default
            // "Untitled.zelt" does not come back.
            EXPECT_EQ(picker.Browser().FileName(), "");
            EXPECT_FALSE(picker.TakeResult());
            // This case leaves the dialog open, and OpenDialog refuses a request while one is
            // open, so the next Open would fail its assertion.
            picker.Close();
        }
        h.RunFrame(draw);
    }
}

TEST_F(PickerFixture, ExportOntoAnExistingImageAsksFirst) {
    const std::filesystem::path f = home.Folder("F");
    home.File("F/shot.png");
    Open(FileDialogKind::ExportImage, f, "shot.png");
    // Typed without its extension: the name has to become shot.png before the check for an
    // existing file, or no question would appear.
    Confirm("shot", "Export");
    h.RunFrame(draw);
    ASSERT_EQ(picker.PendingReplacement(), f / "shot.png");
    EXPECT_TRUE(h.WindowActive("Replace file?##ZeltravReplaceFile"));
    EXPECT_TRUE(h.ItemRect("Replace"));

    // Cancel, then Escape: the dialog stays with the name field focused and no result.
    h.Click(h.ItemCenter("Cancel", "Replace file?##ZeltravReplaceFile"), draw);
    h.RunFrames(2, draw);
    EXPECT_FALSE(picker.PendingReplacement());
    EXPECT_TRUE(picker.IsOpen());
    // The window's GetID mixes the label with the window's own id, so this matches the name field
    // of this dialog and no field of the same label elsewhere.
    EXPECT_EQ(ImGui::GetActiveID(), PickerWindow()->GetID("##FileName"));
    Confirm("shot.png", "Export");
    h.RunFrame(draw);
    ASSERT_TRUE(picker.PendingReplacement());
    // Two popups are open now, and Escape may close only the upper one, the question.
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_FALSE(picker.PendingReplacement());
    EXPECT_TRUE(picker.IsOpen());
    // Both refusals left no result behind, so the one taken below comes from Replace.
    EXPECT_FALSE(picker.TakeResult());

    Confirm("shot", "Export");
    h.RunFrame(draw);
    h.Click(h.ItemCenter("Replace"), draw);
    h.RunFrame(draw);
    EXPECT_FALSE(picker.IsOpen());
    const auto result = picker.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, f / "shot.png");
}

TEST_F(PickerFixture, ReplaceQuestionNamesTheFileAndOnlyItsFolder) {
    const std::filesystem::path f = home.Folder("renders");
    home.File("renders/shot.png");
    Open(FileDialogKind::ExportImage, f);
    Confirm("shot", "Export");
    h.RunFrames(2, draw);
    // The text is looked up in the draw data, so the test covers what was drawn, not just what the
    // picker holds.
    const ImDrawData* data = h.DrawData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(DrewText(*data, "shot.png"));
    EXPECT_TRUE(DrewText(*data, "already exists."));
    EXPECT_TRUE(DrewText(*data, "Replacing it will overwrite its contents in"));
    // A full path would contain "renders" as well, which is why the next check looks for the
    // temporary home's own folder name.
    EXPECT_TRUE(DrewText(*data, "renders"));
    // The folder's name only, not its whole path.
    EXPECT_FALSE(DrewText(*data, home.Path().filename().string()));
}

TEST_F(PickerFixture, CancelGivesTheKindWithoutAPathAndKeepsTheLastFolder) {
    const std::filesystem::path f = home.Folder("F");
    Open(FileDialogKind::ExportImage, f);
    // No a.png exists in F, so this confirms at once without the replace question. The result has
    // to be taken before the next Open is accepted.
    Confirm("a", "Export");
    ASSERT_TRUE(picker.TakeResult());
    EXPECT_EQ(picker.LastFolder(), f);

    Open(FileDialogKind::OpenModel, documents);
    EXPECT_FALSE(picker.OpenDialog({0, {}, {}, false}));  // open
    h.Click(h.ItemCenter("Cancel", Window()), draw);
    h.RunFrame(draw);
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_FALSE(picker.OpenDialog({0, {}, {}, false}));  // a result waits
    // Peeking leaves the result in place: TakeResult still returns it afterwards.
    EXPECT_EQ(picker.PeekResultKind(), 0u);
    const auto result = picker.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, 0u);
    EXPECT_FALSE(result->path);
    EXPECT_FALSE(picker.TakeResult());  // taken once
    // The cancelled dialog stood in documents, yet the last folder is still F, the one of the last
    // confirmed path.
    EXPECT_EQ(picker.LastFolder(), f);
    EXPECT_TRUE(picker.OpenDialog({0, {}, {}, false}));
}

TEST_F(PickerFixture, StartFolderFallsBackInOrder) {
    const std::filesystem::path requested = home.Folder("requested");
    const std::filesystem::path last = home.Folder("last");
    // Each step takes away the folder that won the one before, which shows the order: requested
    // folder, last folder, Documents, home.
    Open(FileDialogKind::OpenModel, requested);
    EXPECT_EQ(Folder(), requested);
    picker.Close();
    picker.ReadSettingsLine("Directory=" + last.string());
    Open(FileDialogKind::OpenModel, home / "gone");
    EXPECT_EQ(Folder(), last);
    picker.Close();
    // std::filesystem::remove deletes only an empty directory, so nothing may be put into last, or
    // into documents below, before this.
    std::filesystem::remove(last);
    Open(FileDialogKind::OpenModel, {});
    EXPECT_EQ(Folder(), documents);
    picker.Close();
    std::filesystem::remove(documents);
    Open(FileDialogKind::OpenModel, {});
    EXPECT_EQ(Folder(), home.Path());
}

TEST_F(PickerFixture, SettingsSectionReadsAndWritesItsLines) {
    struct Case {
        std::vector<std::string> lines;
        ImVec2 size;
        std::vector<std::filesystem::path> bookmarks;
        std::string written;
    };
    // A fractional size is kept as read but written cut to whole pixels: 812.6 becomes 812.
    // "Size=812" lacks its second number and is ignored as a whole, and a size of 0,0 is not
    // written. Keys are case-sensitive, so "size=1,2" has no effect, and a bookmark's path may
    // contain spaces.
    const Case cases[] = {
        {{"Size=812.6,540"}, {812.6f, 540}, {}, "[ZeltravFileDialog][State]\nSize=812,540\n\n"},
        {{"Size=812"}, {0, 0}, {}, "[ZeltravFileDialog][State]\n\n"},
        {{"Bookmark=/a b", "Bookmark=/c", "size=1,2", "Nothing"}, {0, 0}, {"/a b", "/c"},
         "[ZeltravFileDialog][State]\nBookmark=/a b\nBookmark=/c\n\n"},
        {{"Directory=/x/y", "Size=10,20"}, {10, 20}, {}, "[ZeltravFileDialog][State]\nDirectory=/x/y\nSize=10,20\n\n"},
    };
    for (const Case& c : cases) {
        // Each case needs its own picker, because bookmark lines add up instead of replacing one
        // another.
        FilePicker fresh{mounts};
        for (const auto& line : c.lines) fresh.ReadSettingsLine(line);
        EXPECT_EQ(fresh.Size().x, c.size.x);
        EXPECT_EQ(fresh.Size().y, c.size.y);
        EXPECT_EQ(fresh.Browser().Bookmarks(), c.bookmarks);
        ImGuiTextBuffer buffer;
        fresh.WriteSettings(buffer);
        EXPECT_EQ(std::string(buffer.c_str()), c.written);
    }
}

TEST_F(PickerFixture, StoredSizeIsRestoredAndLimitedToTheWorkArea) {
    picker.ReadSettingsLine("Size=812.6,540");
    Open(FileDialogKind::OpenModel, documents);
    EXPECT_NEAR(PickerWindow()->Size.x, 812.6f, 1.0f);  // ImGui keeps whole pixels
    EXPECT_EQ(PickerWindow()->Size.y, 540);
    picker.Close();
    h.RunFrame(draw);

    // Larger than both limits below, so the test passes only if the stored size is cut down on
    // opening.
    picker.ReadSettingsLine("Size=3000,2000");
    Open(FileDialogKind::OpenModel, documents);
    EXPECT_LE(PickerWindow()->Size.x, 1280);
    EXPECT_LE(PickerWindow()->Size.y, 800);
}

}  // namespace
}  // namespace gui::testing
