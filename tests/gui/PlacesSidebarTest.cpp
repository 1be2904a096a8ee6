// Places from the user-dirs file, devices from a mounts table, and bookmarks added,
// listed, selected and removed in the browser's sidebar.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "FilePickerFixture.h"
#include "KeyChord.h"
#include "gui/FileBrowser.h"
#include "gui/PlacesSidebar.h"

namespace gui::testing {
namespace {

// Checks which places, devices and bookmarks the sidebar offers and how keys and clicks change the
// bookmarks. The Places tests call the listing functions directly on a temporary home or a mounts
// text, and Named reduces the result to name and path pairs, so that one comparison covers content
// and order. The SidebarFixture tests work through the open picker instead: they act on an entry
// and read the browser's list back. ImGui's settings timer shows whether a change was marked for
// saving.
std::vector<std::pair<std::string, std::filesystem::path>> Named(const std::vector<Place>& places) {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    for (const Place& place : places) named.emplace_back(place.name, place.path);
    return named;
}

TEST(Places, UserDirsNameTheFoldersThatExist) {
    TempHome home;
    const auto docs = home.Folder("Docs");
    const auto downloads = home.Folder("Downloads");
    home.Folder("Pictures-elsewhere");
    // Desktop is named here but its folder was not created, so it is left out. The shown name
    // follows the key and not the folder, which is why Docs is listed as Documents.
    home.File("config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
              "XDG_PICTURES_DIR=\"$HOME/\"\n");  // switched off
    EXPECT_EQ(Named(ListPlaces()), (std::vector<std::pair<std::string, std::filesystem::path>>{
                                       {"Home", home.Path()}, {"Documents", docs}, {"Downloads", downloads}}));
}

TEST(Places, WithoutUserDirsTheUsualNamesUnderHome) {
    TempHome home;
    const auto pictures = home.Folder("Pictures");
    const auto desktop = home.Folder("Desktop");
    // Pictures was created first yet comes second, so the order does not follow creation. Usual
    // folders that do not exist are missing from the list.
    EXPECT_EQ(Named(ListPlaces()), (std::vector<std::pair<std::string, std::filesystem::path>>{
                                       {"Home", home.Path()}, {"Desktop", desktop}, {"Pictures", pictures}}));
}

TEST(Places, DevicesAreTheRootAndRemovableMounts) {
    // Mounts tables write a space as the octal escape \040, which must be decoded for both name
    // and path. The /mediax line guards the prefix test: it begins with /media but does not lie
    // below that folder.
    const char* mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/u/My\\040Disk vfat rw 0 0\n"
        "/dev/sdc1 /run/media/u/STICK vfat rw 0 0\n"
        "server:/x /mnt/share nfs rw 0 0\n"
        "/dev/sdd1 /mediax ext4 rw 0 0\n";
    EXPECT_EQ(Named(DevicesFromMounts(mounts)), (std::vector<std::pair<std::string, std::filesystem::path>>{
                                                   {"/", "/"},
                                                   {"My Disk", "/media/u/My Disk"},
                                                   {"STICK", "/run/media/u/STICK"},
                                                   {"share", "/mnt/share"}}));
    // A mounts file that cannot be read still yields one entry and not an empty list.
    EXPECT_EQ(Named(ListDevices("/nonexistent/mounts")).size(), 1u);
}

struct SidebarFixture : PickerFixture {
    ImFileBrowser& browser() { return picker.Browser(); }
    void CtrlD() { PressChord(h, draw, 'D', window::kModControl); }
    // ImGui sets this timer above zero when settings are marked as changed and counts it down
    // until they are saved.
    bool SettingsDirty() const { return h.Context()->SettingsDirtyTimer > 0; }
    void ClearDirty() { h.Context()->SettingsDirtyTimer = 0; }
};

TEST_F(SidebarFixture, CtrlDBookmarksTheFolderOnce) {
    Open(FileDialogKind::OpenModel, documents);
    EXPECT_TRUE(h.ItemRect("+  Add this folder", Window()));
    // Opening the picker may already have marked the settings, so the timer is cleared to tie the
    // later check to the key press alone.
    ClearDirty();
    CtrlD();
    EXPECT_EQ(browser().Bookmarks(), (std::vector<std::filesystem::path>{documents}));
    EXPECT_TRUE(SettingsDirty());
    EXPECT_FALSE(h.ItemRect("+  Add this folder", Window()));
    // The second press must neither add a duplicate nor take the bookmark away.
    CtrlD();
    EXPECT_EQ(browser().Bookmarks().size(), 1u);
}

TEST_F(SidebarFixture, RemovingTheMiddleBookmarkKeepsTheOthersInOrder) {
    const auto a = home.Folder("a"), b = home.Folder("b"), c = home.Folder("c");
    browser().SetBookmarks({a, b, c});
    Open(FileDialogKind::OpenModel, documents);
    // The full path after ## belongs to the item's ID, which keeps folders with equal names apart.
    const std::string entry = std::string(glyph::kBookmark) + "  b##" + b.string();
    h.Click(h.ItemCenter(entry, Window()), draw, 1);  // right-click: its menu
    // The popup needs a drawn frame before its menu item can be found.
    h.RunFrame(draw);
    ClearDirty();
    h.Click(MenuItemCenter(h, "Remove bookmark"), draw);
    h.RunFrame(draw);
    EXPECT_EQ(browser().Bookmarks(), (std::vector<std::filesystem::path>{a, c}));
    EXPECT_TRUE(SettingsDirty());
    EXPECT_TRUE(picker.IsOpen());
}

TEST_F(SidebarFixture, RootBookmarkShowsItsPathAndEqualEntriesShowSelected) {
    // The root has no last path component to use as a name, so its label falls back to the path
    // itself.
    browser().SetBookmarks({"/", documents});
    Open(FileDialogKind::OpenModel, documents);
    EXPECT_TRUE(h.ItemRect(std::string(glyph::kBookmark) + "  /##/", Window()));
    // Documents the place and Documents the bookmark: both selected (drawn with the header colour).
    const std::string place = std::string(glyph::kDocuments) + "  Documents##" + documents.string();
    // Place and bookmark share name and path, and only the icon makes their IDs differ.
    const std::string bookmark = std::string(glyph::kBookmark) + "  Documents##" + documents.string();
    const ImU32 selected = ImGui::GetColorU32(ImGuiCol_Header);
    ASSERT_TRUE(h.ItemRect(place, Window()));
    ASSERT_TRUE(h.ItemRect(bookmark, Window()));
    EXPECT_TRUE(h.DrawsColor(selected, *h.ItemRect(place, Window())));
    EXPECT_TRUE(h.DrawsColor(selected, *h.ItemRect(bookmark, Window())));
    // A click on an entry enters its folder.
    h.Click(h.ItemCenter(std::string(glyph::kBookmark) + "  /##/", Window()), draw);
    h.RunFrame(draw);
    EXPECT_EQ(Folder(), "/");
}

}  // namespace
}  // namespace gui::testing
