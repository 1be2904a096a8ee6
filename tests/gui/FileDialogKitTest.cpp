// The file-dialog kit: filter strings, listing and sorting a folder, search, and the
// file list's click, double-click, type-ahead and Escape rule, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GuiTestHarness.h"
#include "TempHome.h"
#include "gui/FileDialogKit.h"
#include "gui/FilePicker.h"

namespace gui::testing {
namespace {

// Covers the dialog kit from the bottom up: parsing and matching filter strings, natural order,
// listing a real folder on disk, and then the file list driven by mouse and keys. The listing and
// window tests use the same small folder layout, built anew on disk for each test. The window
// tests open the kit first, draw it inside a host window through the harness, and read its state
// once frames have run. The drawing function remembers a confirmation seen in any frame, so a
// check made later still finds it.
constexpr std::uint32_t kBrowserFlags = 0x5D46;

TEST(FileFilters, ParseAndMatchAsTheDialogsUseThem) {
    // Uses the filter string of a real dialog kind. Commas inside braces separate extensions and
    // those outside separate filters, so splitting at each comma would give four pieces here
    // instead of three filters.
    const auto models = ParseFilters(KindInfo(0).filter);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].name, "Models");
    EXPECT_EQ(models[0].extensions, (std::vector<std::string>{".zelt", ".skp"}));
    EXPECT_EQ(models[1].name, "Zeltrav project");
    EXPECT_EQ(models[2].name, "SketchUp model");

    struct Case {
        const char* filters;
        const char* name;
        bool ignore_case;
        bool matches;
    };
    // ".*" has no braces and still parses to one filter, which takes names with several dots as
    // well. The two HOUSE.ZELT rows differ only in ignore_case, so the flag alone decides between
    // them.
    const Case cases[] = {
        {"Models{.zelt,.skp}", "house.zelt", true, true},
        {"Models{.zelt,.skp}", "barn.skp", true, true},
        {"Models{.zelt,.skp}", "notes.txt", true, false},
        {"Models{.zelt,.skp}", "HOUSE.ZELT", true, true},
        {"Models{.zelt,.skp}", "HOUSE.ZELT", false, false},
        {"Python script{.py}", "run.py", true, true},
        {".*", "anything", true, true},
        {".*", "archive.tar.gz", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filters) + " / " + c.name);
        const auto filters = ParseFilters(c.filters);
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(filters[0].Matches(c.name, c.ignore_case), c.matches);
    }
    EXPECT_EQ(ParseFilters("Python script{.py}")[0].name, "Python script");
    // An empty string gives no filter at all, so code that indexes the result has to check for
    // that first.
    EXPECT_TRUE(ParseFilters("").empty());
}

TEST(FileFilters, NaturalOrderReadsNumbersByValue) {
    // Character by character "a10" would come first, since '1' is below '2'; a run of digits is
    // compared as one number instead, 2 against 10.
    EXPECT_TRUE(NaturalLess("a2", "a10"));
    EXPECT_FALSE(NaturalLess("a10", "a2"));
    EXPECT_TRUE(NaturalLess("House", "shed"));  // letters without case
    EXPECT_TRUE(NaturalLess("plan9", "plan10b"));
    // Equal names must compare as not less, since std::sort requires a strict ordering.
    EXPECT_FALSE(NaturalLess("same", "same"));
}

struct ListingFixture : ::testing::Test {
    void SetUp() override {
        folder = home.Folder("models");
        home.Folder("models/a10");
        home.Folder("models/a2");
        home.File("models/house.zelt");
        home.File("models/barn.skp");
        home.File("models/notes.txt");
        home.File("models/.bashrc");
        // missing.zelt is not created, so the link dangles. Its extension would pass the model
        // filter, so the name alone would not keep it out of the lists.
        std::filesystem::create_symlink(folder / "missing.zelt", folder / "gone.zelt");
    }
    TempHome home;
    std::filesystem::path folder;
};

TEST_F(ListingFixture, FoldersFirstNaturallySortedWithoutHiddenOrDanglingEntries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : ListFolder(folder, kBrowserFlags)) names.push_back(entry.name);
    // ListFolder is given no filter, so notes.txt is listed here; it is the kit that leaves it out
    // in the next test.
    EXPECT_EQ(names, (std::vector<std::string>{"a2", "a10", "barn.skp", "house.zelt", "notes.txt"}));
    // Without the hiding flag the dot-file shows.
    names.clear();
    for (const FileEntry& entry : ListFolder(folder, 0)) names.push_back(entry.name);
    EXPECT_NE(std::ranges::find(names, ".bashrc"), names.end());
}

TEST_F(ListingFixture, FilterSearchAndAVanishedFolder) {
    FileDialogKit kit;
    // The function returns true for entries to keep, and it applies together with the filter
    // string.
    kit.SetEntryFilter([](const FileEntry& e) { return e.name != ".."; });
    kit.OpenDialog("k", "Open model", KindInfo(0).filter, {folder.string(), "", kBrowserFlags});
    // Folders stay whatever the extension filter says, which keeps them reachable; only notes.txt
    // drops out.
    EXPECT_EQ(kit.VisibleNames(), (std::vector<std::string>{"a2", "a10", "barn.skp", "house.zelt"}));
    kit.SelectFilter(1);  // Zeltrav project
    EXPECT_EQ(kit.VisibleNames(), (std::vector<std::string>{"a2", "a10", "house.zelt"}));
    kit.SelectFilter(0);
    // Unlike the extension filter, the search removes folders too: neither a2 nor a10 contains
    // "ho".
    kit.SetSearch("ho");
    EXPECT_EQ(kit.VisibleNames(), (std::vector<std::string>{"house.zelt"}));
    kit.SetSearch("HO");
    EXPECT_EQ(kit.VisibleNames(), (std::vector<std::string>{"house.zelt"}));
    kit.SetSearch("");

    // The search was cleared first, so the empty list below can only come from the folder being
    // gone. Rescan has to cope with that without throwing.
    std::filesystem::remove_all(folder);
    kit.Rescan();
    EXPECT_TRUE(kit.VisibleNames().empty());
}

// The kit alone in a window: its file list fills the window.
struct KitFixture : ListingFixture {
    void SetUp() override {
        // The base goes first, because it creates the folder the kit is opened on.
        ListingFixture::SetUp();
        kit.OpenDialog("k", "Open model", KindInfo(0).filter, {folder.string(), "", kBrowserFlags});
        h.RunFrames(2, draw);
    }
    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 500));
        ImGui::Begin("Host");
        // Display stands on the left so that it is called in each frame; with finished first, the
        // short circuit would stop drawing the kit once it had finished.
        finished = kit.Display("k") || finished;
        confirmed = confirmed || kit.confirmed;  // raised in the frame of the gesture
        ImGui::End();
    }
    FileDialogKit kit;
    bool finished = false;
    bool confirmed = false;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST_F(KitFixture, ClickFillsTheNameDoubleClickConfirmsOrEnters) {
    h.Click(h.ItemCenter("house.zelt"), draw);
    EXPECT_EQ(kit.FileName(), "house.zelt");
    EXPECT_FALSE(confirmed);

    h.DoubleClick(h.ItemCenter("barn.skp"), draw);
    EXPECT_EQ(kit.FileName(), "barn.skp");
    EXPECT_TRUE(confirmed);

    // The fixture's flag stays set once raised, so without this reset the last check would still
    // see the confirmation of barn.skp.
    confirmed = false;
    h.RunFrame(draw);
    h.DoubleClick(h.ItemCenter("a10"), draw);
    h.RunFrame(draw);
    EXPECT_EQ(std::filesystem::path(kit.CurrentFolder()), folder / "a10");
    EXPECT_FALSE(confirmed);
}

TEST_F(KitFixture, TypedLetterMovesToTheNextNameStartingWithIt) {
    h.Click(h.ItemCenter("a2"), draw);  // the list takes focus
    h.TypeText("h");
    h.RunFrames(2, draw);
    ASSERT_TRUE(kit.SelectedEntry());
    EXPECT_EQ(kit.Entries()[*kit.SelectedEntry()].name, "house.zelt");
    EXPECT_EQ(kit.FileName(), "house.zelt");
    // No name after house.zelt starts with "a", so the search wraps round to a2. The second "a"
    // then moves on to a10 instead of being joined to the first as "aa".
    h.TypeText("a");
    h.RunFrames(2, draw);
    EXPECT_EQ(kit.Entries()[*kit.SelectedEntry()].name, "a2");
    h.TypeText("a");
    h.RunFrames(2, draw);
    EXPECT_EQ(kit.Entries()[*kit.SelectedEntry()].name, "a10");
}

TEST_F(KitFixture, EscapeRequestsExitOnlyWhenNoFieldOrTheListIsActive) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop body raise a different flag in each case; null stands
        // for no active widget.
        bool FileDialogKit::*mark;
        bool exit;
    };
    const Case cases[] = {
        {"none", nullptr, true},
        {"location", &FileDialogKit::location_active, false},
        {"search", &FileDialogKit::search_active, false},
        {"name", &FileDialogKit::file_input_active, false},
        {"list", &FileDialogKit::list_active, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.RunFrame(draw);
        if (c.mark) kit.*c.mark = true;  // as the widget marks it during the last frame
        h.TapKey(window::key::kEscape);
        h.RunFrame(draw);
        EXPECT_EQ(kit.exit_requested, c.exit);
        h.RunFrame(draw);  // without Escape the marks are cleared again
        EXPECT_FALSE(kit.exit_requested);
    }
}

}  // namespace
}  // namespace gui::testing
