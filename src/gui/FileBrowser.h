// The file browser inside the file picker: the kit's file list framed by our own header
// (Back, Parent, breadcrumbs that turn into a typed location, New folder, search), the
// places-and-bookmarks sidebar and a footer with the name field, the filter combo and
// the dialog buttons. It keeps the back history and the bookmarks; the picker persists
// them and turns the confirmed name into a path.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gui/FileDialogKit.h"
#include "gui/PlacesSidebar.h"

namespace gui {

// Glyphs of the icon font used by the dialogs (UTF-8).
namespace glyph {
inline constexpr const char* kDocuments = "\xEE\x80\x80";   // U+E000
inline constexpr const char* kConsole = "\xEE\x80\x85";     // U+E005, also .py files
inline constexpr const char* kFolder = "\xEE\x80\x86";      // U+E006
inline constexpr const char* kFile = "\xEE\x80\x87";        // U+E007, also the script editor
inline constexpr const char* kPicture = "\xEE\x80\x88";     // U+E008
inline constexpr const char* kHome = "\xEE\x80\x89";        // U+E009
inline constexpr const char* kDesktop = "\xEE\x80\x8A";     // U+E00A
inline constexpr const char* kDownloads = "\xEE\x80\x8B";   // U+E00B
inline constexpr const char* kDrive = "\xEE\x80\x8C";       // U+E00C
inline constexpr const char* kBookmark = "\xEE\x80\x8D";    // U+E00D
inline constexpr const char* kNewFolder = "\xEE\x80\x8E";   // U+E00E
inline constexpr const char* kBack = "\xEE\x80\x8F";        // U+E00F
inline constexpr const char* kParent = "\xEE\x80\x90";      // U+E010
inline constexpr const char* kSeparator = "\xEE\x80\x91";   // U+E011
inline constexpr const char* kSearch = "\xEE\x80\x92";      // U+E012
inline constexpr const char* kModel = "\xEE\x80\x93";       // U+E013
}  // namespace glyph

// The path in lexically normal form without a trailing separator, unless it is only a
// root: "/home/u/" gives "/home/u", "/" stays "/". Every comparison of folders uses it.
std::filesystem::path NormalizeFolder(const std::filesystem::path& path);

// One breadcrumb: its label (UTF-8) and the folder it opens.
struct Crumb {
    std::string label;
    std::filesystem::path path;
};
// The crumbs of `folder`: inside Home, the Home crumb and the elements below it; else
// the root crumb (U+E00C, alone when the path has no root name) and every element.
std::vector<Crumb> BuildCrumbs(const std::filesystem::path& folder, const std::vector<Place>& places);
// How many leading crumbs hide behind "…" so the rest fit `available`: button widths,
// the separator's width, the "…" button's width. The last crumb is never hidden.
std::size_t HiddenCrumbCount(const std::vector<float>& widths, float separator, float ellipsis, float available);

// A button showing `icon` with a transparent background and `tooltip` after the delay
// (also while disabled).
bool IconButton(const char* icon, const char* tooltip, bool enabled);

class ImFileBrowser : public FileDialogKit {
public:
    explicit ImFileBrowser(const std::filesystem::path& mounts_file = kMountsFile);

    // Opens the kit dialog with the hidden-dot, case-insensitive and natural-sort flags
    // (0x5D46) and the ".." filter; clears the history and the New folder fields.
    void Open(const std::string& key, const std::string& title, const char* filters, const FileDialogConfig& config,
              std::string confirm_label);
    // One frame; true when the dialog finished (the confirmation flag tells how).
    bool Display(const std::string& key);

    std::filesystem::path CurrentFolderPath() const;
    // Leaves location mode, enters `folder` and puts the default file name back.
    void SetFolder(const std::filesystem::path& folder);
    void ClearFileName() { SetFileName({}); }
    void FocusFileName() { focus_file_name_ = true; }
    void HoldKeyboard() { hold_keyboard_ = true; }

    // --- bookmarks
    const std::vector<std::filesystem::path>& Bookmarks() const { return bookmarks_; }
    void SetBookmarks(std::vector<std::filesystem::path> bookmarks) { bookmarks_ = std::move(bookmarks); }
    void AddBookmark(const std::filesystem::path& bookmark) { bookmarks_.push_back(bookmark); }
    bool TakeBookmarksChanged() { return std::exchange(bookmarks_changed_, false); }
    // Adds the normalized current folder unless it is bookmarked already (Ctrl+D).
    void BookmarkCurrentFolder();

    const std::vector<Place>& Places() const { return places_; }
    const std::vector<std::filesystem::path>& BackHistory() const { return back_history_; }
    void GoBack();
    void GoToParent();
    const std::string& NewFolderError() const { return new_folder_error_; }

protected:
    void DrawHeader() override;
    void DrawContent() override;
    bool DrawFooter() override;
    // Characters typed while the name field is being focused are the name's.
    bool TypeAheadWanted() const override { return !focus_file_name_ && !name_focus_sent_; }

private:
    void DrawBreadcrumbs(float width);
    void DrawLocationField(float width);
    void DrawNewFolder();
    void CreateNewFolder();
    void DrawSearchField(float width);
    void DrawSidebar(float width, float height);
    bool DrawSidebarEntry(const char* icon, const std::string& name, const std::filesystem::path& path, bool removable);
    void EnterLocationMode(const std::filesystem::path& text);

    std::vector<Place> places_;
    std::vector<Place> devices_;
    std::vector<std::filesystem::path> bookmarks_;
    std::vector<std::filesystem::path> back_history_;
    std::filesystem::path last_seen_folder_;
    std::string confirm_label_;
    std::string new_folder_name_;
    std::string new_folder_error_;
    bool bookmarks_changed_ = false;
    bool hold_keyboard_ = false;
    bool popup_active_ = false;
    bool file_name_active_ = false;
    bool focus_file_name_ = false;
    bool name_focus_sent_ = false;  // the last frame asked for the name field's focus
    bool select_name_stem_ = false;
    bool focus_location_ = false;
    bool focus_search_ = false;
};

}  // namespace gui
