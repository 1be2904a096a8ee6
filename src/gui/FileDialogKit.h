// The base of the file dialog: one folder listed from std::filesystem, filtered by a
// chosen extension filter and a search text, shown as a table with one selection, plus
// the name, location and search buffers and the flags a dialog built on it reads. It
// draws only the file list and the filter combo; the header, content and footer belong
// to the class that derives from it (the file browser). No own window, no thumbnails.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

namespace gui {

// Configuration flags (the values are the ones the dialogs pass).
enum FileDialogFlags : std::uint32_t {
    kFileDialogHideDotFiles = 0x2,          // names beginning with "." are not listed
    kFileDialogNoCreateFolder = 0x4,        // (the kit has no button of its own)
    kFileDialogNoOwnWindow = 0x40,          // drawn inside the caller's window
    kFileDialogCaseInsensitiveExt = 0x100,  // ".ZELT" matches ".zelt"
    kFileDialogNoThumbnails = 0x400,
    kFileDialogNoPlaceMode = 0x800,
    kFileDialogNoQuickPath = 0x1000,
    kFileDialogNaturalSort = 0x4000,  // "a2" before "a10"
};

struct FileDialogConfig {
    std::string path;       // UTF-8 start folder; "." when empty
    std::string file_name;  // UTF-8 name placed in the name field (the dialog's default)
    std::uint32_t flags = 0;
};

// One filter of "Name{.a,.b},Other{.c}": a display name and its extensions (lower-case
// when compared without case); ".*" accepts every file.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool MatchesAll() const;
    bool Matches(std::string_view file_name, bool ignore_case) const;
};
// Comma-separated filters, each a name with extensions in braces, or a bare extension
// (its own name). Empty input gives none.
std::vector<FileFilter> ParseFilters(std::string_view text);

// Names compared as a person reads them: digit runs by value, letters without case.
bool NaturalLess(std::string_view a, std::string_view b);

// Colour, glyph (UTF-8, may be empty) and font of a listed name.
struct FileStyle {
    ImVec4 color{1, 1, 1, 1};
    std::string icon;
    ImFont* font = nullptr;  // the current font when null
};

struct FileEntry {
    std::string name;  // UTF-8
    bool folder = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    std::string extension;  // the last extension, lower-case (".py"); empty without
};

class FileDialogKit {
public:
    static constexpr std::size_t kBufferSize = 1024;
    using Buffer = std::array<char, kBufferSize>;

    FileDialogKit();
    virtual ~FileDialogKit();
    FileDialogKit(const FileDialogKit&) = delete;
    FileDialogKit& operator=(const FileDialogKit&) = delete;

    // --- opening and closing (by key)
    // Ignored while a dialog is open. Lists the configuration's folder.
    void OpenDialog(const std::string& key, const std::string& title, const char* filters,
                    const FileDialogConfig& config);
    void CloseDialog();
    bool IsOpened() const { return opened_; }
    bool IsOpened(const std::string& key) const { return opened_ && key == key_; }
    // Runs the dialog for one frame inside the current window: Escape rule, header,
    // content, footer. True on the frame it finished (confirmation flag: confirmed).
    bool Display(const std::string& key);

    // --- folder and listing
    std::string CurrentFolder() const { return folder_; }  // UTF-8; "." when empty
    // Sets the folder and rescans it; puts the default file name back into the name field.
    void SetCurrentFolder(std::string folder_utf8);
    void Rescan();
    const std::vector<FileEntry>& Entries() const { return entries_; }          // the whole folder, sorted
    const std::vector<std::size_t>& Visible() const { return visible_; }        // indices shown, in order
    std::vector<std::string> VisibleNames() const;
    // Hides entries the predicate refuses (besides dot-files under the flag).
    void SetEntryFilter(std::function<bool(const FileEntry&)> keep) { entry_filter_ = std::move(keep); }

    // --- filters and search
    bool HasFilters() const { return !filters_.empty(); }
    void SelectFilter(std::size_t index);
    void SetSearch(std::string text);  // case-insensitive substring of the name
    float FilterComboWidth() const { return kFilterComboWidth; }
    void DrawFilterCombo();

    // --- styles
    void SetFolderStyle(FileStyle style) { folder_style_ = std::move(style); }
    // For files: a style, or nothing to keep the default.
    void SetFileStyleFunction(std::function<std::optional<FileStyle>(const FileEntry&)> style) {
        file_style_ = std::move(style);
    }

    // --- the file list (table Name, Type, Size, Modified)
    void DrawFileList(ImVec2 size);
    std::optional<std::size_t> SelectedEntry() const { return selected_; }  // index into Entries()

    // --- buffers and flags the dialog reads and writes
    Buffer file_name_buffer{};
    Buffer location_buffer{};
    Buffer search_buffer{};
    bool location_mode = false;
    bool confirmed = false;       // the dialog was confirmed (Enter, button, double-click)
    bool file_input_active = false;
    bool search_active = false;
    bool location_active = false;
    bool list_active = false;     // the list took typed letters this frame
    bool exit_requested = false;  // Escape with none of the above active
    float footer_height = 0;

    std::string FileName() const { return file_name_buffer.data(); }
    void SetFileName(std::string_view name);
    bool MayContinue() const { return file_name_buffer[0] != '\0'; }
    const std::string& Title() const { return title_; }
    const FileDialogConfig& Config() const { return config_; }

protected:
    virtual void DrawHeader() {}
    virtual void DrawContent();
    virtual bool DrawFooter() { return false; }
    // Whether typed characters may pick entries of the list now; a dialog whose name field
    // is about to take the keyboard keeps them for it.
    virtual bool TypeAheadWanted() const { return true; }

private:
    static constexpr float kFilterComboWidth = 150.0f;
    void ApplyFilters();
    void TypeAhead();
    void Select(std::size_t entry);
    const FileStyle& StyleOf(const FileEntry& entry, FileStyle& scratch) const;

    bool opened_ = false;
    std::string key_;
    std::string title_;
    FileDialogConfig config_;
    std::string folder_ = ".";
    std::vector<FileFilter> filters_;
    std::size_t selected_filter_ = 0;
    std::string search_;
    std::vector<FileEntry> entries_;
    std::vector<std::size_t> visible_;
    std::optional<std::size_t> selected_;
    bool scroll_to_selected_ = false;
    std::optional<std::string> enter_folder_;  // a double-clicked folder, entered after the table
    std::function<bool(const FileEntry&)> entry_filter_;
    FileStyle folder_style_;
    std::function<std::optional<FileStyle>(const FileEntry&)> file_style_;
};

// Lists `folder`: entries that cannot be examined (a dangling link) are skipped; a folder
// that cannot be listed gives nothing. Folders first, then by name (NaturalLess under the
// natural-sort flag, else byte order).
std::vector<FileEntry> ListFolder(const std::filesystem::path& folder, std::uint32_t flags,
                                  const std::function<bool(const FileEntry&)>& keep = {});

}  // namespace gui
