// The file browser: folder normal form and breadcrumbs, collapsing crumbs, the back
// history, the typed location, New folder, the name stem and the dialog's shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilePickerFixture.h"
#include "KeyChord.h"
#include "gui/FileBrowser.h"
#include "gui/PathText.h"

namespace gui::testing {
namespace {

// Tests the file browser on two levels: the path and crumb functions are called directly with
// tables of cases, while the rest drives a picker opened headless in a temporary home. In the
// second kind, input goes through the harness, frames are drawn so that the dialog can react, and
// then the folder, name, history or error is read back. The frames between input and check are
// needed, since the dialog handles input while it is drawn. Picker, harness and home are fixture
// members, so state does not carry over from one test to the next.
TEST(FolderPaths, NormalFormDropsTrailingSeparatorsButKeepsTheRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/", "/home/u"}, {"/", "/"}, {"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b"}, {"/home/u", "/home/u"}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        // std::filesystem::path compares element by element, and a trailing slash adds an empty
        // last element, so "/home/u/" returned unchanged would not equal "/home/u".
        EXPECT_EQ(NormalizeFolder(in), std::filesystem::path(out));
    }
}

TEST(FolderPaths, CrumbsStartAtHomeInsideIt) {
    // Documents is a place too, yet a folder inside it still starts at Home: the first case gives
    // Home, Documents, plans.
    const std::vector<Place> places{{PlaceKind::Home, "Home", "/home/u"}, {PlaceKind::Documents, "Documents", "/home/u/Documents"}};
    const std::string home = std::string(glyph::kHome) + " Home";
    const std::string root = glyph::kDrive;
    struct Case {
        const char* folder;
        std::vector<std::pair<std::string, std::string>> crumbs;  // label, path
    };
    // "/home/user2" begins with the characters of "/home/u" but is not inside it, so the test for
    // being inside Home has to compare whole path elements. Outside Home the crumbs start at the
    // root.
    const Case cases[] = {
        {"/home/u/Documents/plans",
         {{home, "/home/u"}, {"Documents", "/home/u/Documents"}, {"plans", "/home/u/Documents/plans"}}},
        {"/data", {{root, "/"}, {"data", "/data"}}},
        {"/home/u", {{home, "/home/u"}}},
        {"/home/u/", {{home, "/home/u"}}},
        {"/", {{root, "/"}}},
        {"/home/user2", {{root, "/"}, {"home", "/home"}, {"user2", "/home/user2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::pair<std::string, std::string>> got;
        for (const Crumb& crumb : BuildCrumbs(c.folder, places)) got.emplace_back(crumb.label, crumb.path.string());
        EXPECT_EQ(got, c.crumbs);
    }
}

TEST(FolderPaths, LeadingCrumbsHideUntilTheRestFits) {
    // Four crumbs of 50, separators of 10, "…" of 20.
    const std::vector<float> widths{50, 50, 50, 50};
    // With nothing hidden the row needs 4 x 50 + 3 x 10 = 230, and an exact fit counts as fitting.
    // Hiding one crumb costs 30 for "…" and its separator and leaves 3 x 50 + 2 x 10 = 170, so 200
    // in all. The next widths are each one below what the previous answer needs: 229, 199 and 139.
    EXPECT_EQ(HiddenCrumbCount(widths, 10, 20, 230), 0u);  // 200 + 30
    EXPECT_EQ(HiddenCrumbCount(widths, 10, 20, 229), 1u);  // "…" and separator 30 + 170
    EXPECT_EQ(HiddenCrumbCount(widths, 10, 20, 199), 2u);  // 30 + 110
    EXPECT_EQ(HiddenCrumbCount(widths, 10, 20, 139), 3u);  // 30 + 50
    EXPECT_EQ(HiddenCrumbCount(widths, 10, 20, 10), 3u);   // the last crumb always stays
}

struct BrowserFixture : PickerFixture {
    ImFileBrowser& browser() { return picker.Browser(); }
    void Chord(int key, std::uint32_t modifiers) { PressChord(h, draw, key, modifiers); }
};

TEST_F(BrowserFixture, NarrowDialogCollapsesLeadingCrumbs) {
    const std::filesystem::path deep = home.Folder("first-long-folder-name/second-long-folder-name/third-long-folder-name/fourth-long-folder-name/fifth");
    // Set before Open, so that the frames Open runs already lay out the crumbs in the narrow
    // display.
    h.SetDisplaySize(ImVec2(560, 400));
    Open(FileDialogKind::OpenModel, deep);
    // The bytes are "…" in UTF-8, the label standing for the hidden crumbs. This is an ASSERT
    // because the click below needs the item's position.
    ASSERT_TRUE(h.ItemRect("\xE2\x80\xA6", Window()));
    EXPECT_TRUE(h.ItemRect("fifth", Window()));  // the current folder stays
    EXPECT_FALSE(h.ItemRect(std::string(glyph::kHome) + " Home", Window()));
    h.Click(h.ItemCenter("\xE2\x80\xA6", Window()), draw);
    h.RunFrame(draw);
    // The last hidden crumb's folder: one of the ancestors, above the shown ones.
    EXPECT_TRUE(Folder() != deep && deep.string().starts_with(Folder().string()));
}

TEST_F(BrowserFixture, BackRetracesFolderChangesAndNavigationRestoresTheDefaultName) {
    const auto a = home.Folder("a"), b = home.Folder("a/b"), c = home.Folder("c");
    Open(FileDialogKind::SaveScriptAs, documents, "untitled.py");
    for (const auto& folder : {a, b, c}) {
        browser().SetFolder(folder);
        h.RunFrame(draw);
    }
    // Each SetFolder records the folder being left, oldest first: documents, then a, then b. The
    // current folder c is not in the list.
    EXPECT_EQ(browser().BackHistory(), (std::vector<std::filesystem::path>{documents, a, b}));
    // The name field can still be active after opening, and an active field writes its own text
    // back over the one set next.
    ImGui::ClearActiveID();
    browser().SetFileName("typed.py");
    Chord(window::key::kLeft, window::kModAlt);
    EXPECT_EQ(Folder(), b);
    // Going back discards the typed name and brings back the one given in the request.
    EXPECT_EQ(browser().FileName(), "untitled.py");
    // Button and chord work on the same history: the chord led to b, the button now leads to a.
    // ImGui shows only the part of the label before ##.
    h.Click(h.ItemCenter(std::string(glyph::kBack) + "##Back (Alt+Left)", Window()), draw);
    EXPECT_EQ(Folder(), a);
    Chord(window::key::kLeft, window::kModAlt);
    EXPECT_EQ(Folder(), documents);
    // A step back removes its entry and does not record the folder it leaves, so three steps empty
    // the three entries.
    EXPECT_TRUE(browser().BackHistory().empty());

    Chord(window::key::kUp, window::kModAlt);  // parent
    EXPECT_EQ(Folder(), home.Path());
    // The history belongs to one opening: the same picker opened again has nothing to go back to.
    picker.Close();
    Open(FileDialogKind::OpenModel, a);
    EXPECT_TRUE(browser().BackHistory().empty());
}

TEST_F(BrowserFixture, ParentIsDisabledAtTheRoot) {
    Open(FileDialogKind::OpenModel, "/");
    Chord(window::key::kUp, window::kModAlt);
    EXPECT_EQ(Folder(), "/");
    ImGuiWindow* window = PickerWindow();
    ASSERT_NE(window, nullptr);
    const auto crumbs = BuildCrumbs(Folder(), browser().Places());
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].label, glyph::kDrive);
}

TEST_F(BrowserFixture, TypedLocationEntersAFolderOrFillsTheName) {
    const auto in = home.Folder("in");
    Open(FileDialogKind::ExportImage, documents);
    struct Case {
        std::string typed;
        std::filesystem::path folder;
        std::string name;
    };
    // The cases share one open dialog, so their order matters: the last one is expected to keep
    // the folder and the empty name left by the second. report.png is not created here; its folder
    // existing is enough for the last element to become the file name.
    const Case cases[] = {
        {(in / "report.png").string(), in, "report.png"},
        {in.string(), in, ""},
        {(home / "nothing" / "here.png").string(), in, ""},  // names nothing: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Chord('L', window::kModControl);
        ASSERT_TRUE(browser().location_mode);
        h.TypeText(c.typed);  // over the selected current folder
        h.RunFrame(draw);
        h.TapKey(window::key::kEnter);
        h.RunFrames(2, draw);
        EXPECT_FALSE(browser().location_mode);
        EXPECT_EQ(Folder(), c.folder);
        EXPECT_EQ(browser().FileName(), c.name);
    }
    // Escape in the field only leaves location mode.
    Chord('L', window::kModControl);
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_FALSE(browser().location_mode);
    EXPECT_TRUE(picker.IsOpen());
}

TEST_F(BrowserFixture, NewFolderRefusesBadNamesAndEntersTheNewOne) {
    home.Folder("Documents/existing");
    Open(FileDialogKind::OpenModel, documents);
    const std::string button = std::string(glyph::kNewFolder) + "##New folder";
    struct Case {
        std::string name;
        std::string error;  // empty: created
    };
    // "fresh" has to come last, since success enters the new folder while the refusals expect to
    // be still in documents. The 300 characters exceed the 255 bytes that common file systems
    // allow for a name, and the text expected for them is the system's error message.
    const Case cases[] = {
        {"a/b", "Folder names cannot contain slashes."},
        {".", "Folder names cannot contain slashes."},
        {"..", "Folder names cannot contain slashes."},
        {"existing", "A folder with that name already exists."},
        {std::string(300, 'n'), "File name too long"},
        {"fresh", ""},
    };
    for (const Case& c : cases) {
        // Shortened so that the 300-character name does not flood the failure output.
        SCOPED_TRACE(c.name.substr(0, 20));
        h.Click(h.ItemCenter(button, Window()), draw);
        h.RunFrame(draw);
        h.TypeText(c.name);
        h.RunFrame(draw);
        h.TapKey(window::key::kEnter);
        h.RunFrames(2, draw);
        EXPECT_EQ(browser().NewFolderError(), c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(Folder(), documents);
            h.TapKey(window::key::kEscape);  // closes the popup only
            h.RunFrames(2, draw);
            EXPECT_TRUE(picker.IsOpen());
            // ImGui keeps a window object after its popup closes, so finding it proves nothing;
            // Active tells whether it is still being drawn.
            EXPECT_FALSE(h.FindWindow("##NewFolder") && h.FindWindow("##NewFolder")->Active);
        }
    }
    EXPECT_EQ(Folder(), documents / "fresh");
    EXPECT_TRUE(std::filesystem::is_directory(documents / "fresh"));
}

TEST_F(BrowserFixture, DefaultNameSelectsItsStemAndEscapeThereCancels) {
    // Only the stem is selected, so "X" replaces "Untitled" and ".py" stays. A leading dot does
    // not start an extension: ".bashrc" is all stem and is replaced whole.
    const std::pair<const char*, const char*> cases[] = {{"Untitled.py", "X.py"}, {".bashrc", "X"}, {"plain", "X"}};
    for (const auto& [name, after] : cases) {
        SCOPED_TRACE(name);
        Open(FileDialogKind::SaveScriptAs, documents, name);
        h.TypeText("X");  // types over the selection
        h.RunFrame(draw);
        h.RunFrame(draw);
        ImGui::ClearActiveID();
        EXPECT_EQ(browser().FileName(), after);
        picker.Close();
        h.RunFrame(draw);
    }
    Open(FileDialogKind::SaveScriptAs, documents, "Untitled.py");
    // The name field has the focus from opening, as the typing above relies on. Escape there
    // cancels the whole dialog, unlike in the location and search fields.
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_FALSE(picker.IsOpen());
    // A cancel is a result too, one without a path.
    const auto result = picker.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->path);
}

TEST_F(BrowserFixture, SearchShortcutAndEscapeInSearchKeepTheDialog) {
    home.File("Documents/house.zelt");
    home.File("Documents/barn.zelt");
    Open(FileDialogKind::OpenModel, documents);
    Chord('F', window::kModControl);
    h.TypeText("ho");
    h.RunFrames(2, draw);
    // Both files pass the model filter, so it is the search text that removes barn.zelt.
    EXPECT_EQ(browser().VisibleNames(), (std::vector<std::string>{"house.zelt"}));
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_TRUE(picker.IsOpen());
    // Nothing active: Escape cancels.
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_FALSE(picker.IsOpen());
}

}  // namespace
}  // namespace gui::testing
