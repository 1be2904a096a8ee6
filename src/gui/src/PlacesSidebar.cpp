// Places from the environment and the XDG user-dirs file, devices from the mounts table,
// and the browser's sidebar listing them with the bookmarks.
#include "gui/PlacesSidebar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <imgui.h>

#include "gui/FileBrowser.h"
#include "gui/PathText.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

const ImVec4 kSidebarBackground{0.106f, 0.129f, 0.149f, 1.0f};
const ImVec4 kHeadingColor{0.722f, 0.761f, 0.784f, 1.0f};

struct UserFolder {
    PlaceKind kind;
    const char* name;
    const char* key;  // in user-dirs.dirs
};
// The order here is the order in the sidebar. The name is both the label and the folder tried
// under home when the user-dirs file has no usable value for the key.
constexpr UserFolder kUserFolders[] = {
    {PlaceKind::Desktop, "Desktop", "XDG_DESKTOP_DIR"},
    {PlaceKind::Documents, "Documents", "XDG_DOCUMENTS_DIR"},
    {PlaceKind::Downloads, "Downloads", "XDG_DOWNLOAD_DIR"},
    {PlaceKind::Pictures, "Pictures", "XDG_PICTURES_DIR"},
};

// A variable set to an empty string counts as unset, so callers need only a null check.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The value of `key` in a user-dirs file: KEY="$HOME/Documents" or KEY="/abs/path".
std::optional<std::filesystem::path> UserDir(const std::string& text, std::string_view key,
                                             const std::filesystem::path& home) {
    std::istringstream lines(text);
    std::string line;
    // Reading continues after a match, so the last usable line for a key wins, as it would if a
    // shell sourced the file.
    std::optional<std::filesystem::path> found;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string_view rest = std::string_view(line).substr(first);
        // Requiring '=' right after the key stops XDG_DESKTOP_DIR from matching a longer name such
        // as XDG_DESKTOP_DIR_OLD. The size test keeps the index in range.
        if (!rest.starts_with(key) || rest.size() <= key.size() || rest[key.size()] != '=') continue;
        std::string value(rest.substr(key.size() + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value == "$HOME/") {
            found = home;
        } else if (value.starts_with("$HOME/")) {
            // Dropping the six characters of "$HOME/" leaves a relative path to join:
            // "$HOME/Documents" with home /home/u gives /home/u/Documents. Relative values without
            // this prefix are ignored and leave an earlier match in place.
            found = home / PathFromUtf8(std::string_view(value).substr(6));
        } else if (!value.empty() && value.front() == '/') {
            found = PathFromUtf8(value);
        }
    }
    return found;
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives the same empty text as an empty one, so callers fall back
    // to their defaults without an error path.
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "\040" and the other octal escapes of the mounts table.
std::string DecodeMountField(std::string_view field) {
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound guarantees three characters after the backslash. A shorter or non-octal
        // sequence is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; })) {
                // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space.
                decoded.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                // Skips the three digits; the loop's own increment steps past the backslash.
                i += 3;
                continue;
            }
        }
        decoded.push_back(field[i]);
    }
    return decoded;
}

// Something must follow the root: "/media/usb" qualifies, while "/mnt" and "/mnt/" do not.
bool UnderDeviceRoot(std::string_view mount) {
    for (std::string_view root : {"/media/", "/run/media/", "/mnt/"}) {
        if (mount.starts_with(root) && mount.size() > root.size()) return true;
    }
    return false;
}

}  // namespace

std::vector<Place> ListPlaces() {
    std::vector<Place> places;
    const char* home_text = Environment("HOME");
    // Both the config fallback and the default folders are built on home, so without it the list
    // stays empty.
    if (!home_text) return places;
    const std::filesystem::path home = home_text;
    if (IsExistingFolder(home)) places.push_back({PlaceKind::Home, "Home", home});
    const char* config = Environment("XDG_CONFIG_HOME");
    const std::filesystem::path dirs_file =
        (config ? std::filesystem::path(config) : home / ".config") / "user-dirs.dirs";
    const std::string dirs = ReadWhole(dirs_file);
    for (const UserFolder& folder : kUserFolders) {
        std::filesystem::path path = UserDir(dirs, folder.key, home).value_or(home / folder.name);
        // A user-dirs entry may point at home itself to switch that folder off; listing it would
        // repeat the Home entry. Folders that do not exist are dropped too.
        if (NormalizeFolder(path) == NormalizeFolder(home) || !IsExistingFolder(path)) continue;
        places.push_back({folder.kind, folder.name, std::move(path)});
    }
    return places;
}

// Starts with the root file system, so the result is not empty even for empty input.
std::vector<Place> DevicesFromMounts(std::string_view mounts) {
    std::vector<Place> devices{{PlaceKind::Device, "/", "/"}};
    std::size_t start = 0;
    while (start < mounts.size()) {
        auto end = mounts.find('\n', start);
        // The last line may lack a newline; start then moves past the end and the loop stops.
        if (end == std::string_view::npos) end = mounts.size();
        const std::string_view line = mounts.substr(start, end - start);
        start = end + 1;
        const auto first_space = line.find(' ');
        if (first_space == std::string_view::npos) continue;
        const auto second_space = line.find(' ', first_space + 1);
        // The mount point is the second field: "/dev/sdb1 /media/My\040Disk vfat rw" yields
        // "/media/My Disk". Decoding comes after splitting, or the decoded space would cut the
        // name. With no second space the length is huge and substr stops at the end of the line.
        const std::string mount = DecodeMountField(line.substr(first_space + 1, second_space - first_space - 1));
        if (!UnderDeviceRoot(mount)) continue;
        std::filesystem::path path = PathFromUtf8(mount);
        // A mount point can appear more than once in the table; the first one is kept.
        if (std::ranges::find(devices, path, &Place::path) != devices.end()) continue;
        // Braced values are evaluated left to right, so the name is taken from the path before the
        // path is moved.
        devices.push_back({PlaceKind::Device, PathToUtf8(NormalizeFolder(path).filename()), std::move(path)});
    }
    return devices;
}

std::vector<Place> ListDevices(const std::filesystem::path& mounts_file) {
    return DevicesFromMounts(ReadWhole(mounts_file));
}

// The switch has no default label, which lets compilers warn about an unhandled kind. The final
// return covers values outside the listed ones.
const char* PlaceIcon(PlaceKind kind) {
    switch (kind) {
        case PlaceKind::Home: return glyph::kHome;
        case PlaceKind::Desktop: return glyph::kDesktop;
        case PlaceKind::Documents: return glyph::kDocuments;
        case PlaceKind::Downloads: return glyph::kDownloads;
        case PlaceKind::Pictures: return glyph::kPicture;
        case PlaceKind::Device: return glyph::kDrive;
    }
    return glyph::kFolder;
}

// ---- the sidebar ------------------------------------------------------------------------

void ImFileBrowser::DrawSidebar(float width, float height) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kSidebarBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    const bool visible = ImGui::BeginChild("##Sidebar", ImVec2(width, height), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    // BeginChild has already read the padding and colour, so popping them here keeps them from the
    // contents and covers the early return as well.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (!visible) {
        // ImGui requires EndChild even when BeginChild returns false.
        ImGui::EndChild();
        return;
    }
    ImGui::Spacing();
    ImGui::TextColored(kHeadingColor, "%s", "Places");
    for (const Place& place : places_) DrawSidebarEntry(PlaceIcon(place.kind), place.name, place.path, false);
    if (!devices_.empty()) {
        ImGui::Spacing();
        ImGui::TextColored(kHeadingColor, "%s", "Devices");
        for (const Place& device : devices_) DrawSidebarEntry(glyph::kDrive, device.name, device.path, false);
    }
    ImGui::Spacing();
    ImGui::TextColored(kHeadingColor, "%s", "Bookmarks");
    // Removal waits until the loop is done, because erasing inside it would shift the bookmarks
    // still to be drawn.
    std::optional<std::size_t> removed;
    for (std::size_t i = 0; i < bookmarks_.size(); ++i) {
        // The context menu has the same identifier on each row, so the index gives each bookmark
        // its own popup.
        ImGui::PushID(static_cast<int>(i));
        std::string label = PathToUtf8(NormalizeFolder(bookmarks_[i]).filename());
        // A path such as "/" has no last component, so the whole path is shown instead.
        if (label.empty()) label = PathToUtf8(bookmarks_[i]);
        if (DrawSidebarEntry(glyph::kBookmark, label, bookmarks_[i], true)) removed = i;
        ImGui::PopID();
    }
    if (removed) {
        bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(*removed));
        bookmarks_changed_ = true;
    }
    const std::filesystem::path current = NormalizeFolder(CurrentFolderPath());
    // Checked after the removal, so dropping the current folder's bookmark brings the add row back
    // in the same frame. The comparison is exact, and folders added here are stored in normalized
    // form to match it.
    if (std::ranges::find(bookmarks_, current) == bookmarks_.end()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kHeadingColor);
        const bool add = ImGui::Selectable("+  Add this folder", false);
        ImGui::PopStyleColor();
        ItemTooltip("Bookmark " + PathToUtf8(current) + " (Ctrl+D)");
        if (add) {
            bookmarks_.push_back(current);
            bookmarks_changed_ = true;
        }
    }
    ImGui::EndChild();
}

// Returns true only in the frame when the remove item is chosen. The caller does the erasing,
// since this method has just a reference to the path.
bool ImFileBrowser::DrawSidebarEntry(const char* icon, const std::string& name, const std::filesystem::path& path,
                                     bool removable) {
    const std::string text = PathToUtf8(path);
    // Text after "##" is hidden but still counts towards the ImGui identifier, so two folders with
    // the same name remain separate entries.
    const std::string label = std::string(icon) + "  " + name + "##" + text;
    const bool selected = NormalizeFolder(path) == NormalizeFolder(CurrentFolderPath());
    if (ImGui::Selectable(label.c_str(), selected)) SetFolder(path);
    ItemTooltip(text);
    bool remove = false;
    if (removable) {
        if (ImGui::BeginPopupContextItem("##BookmarkMenu")) {
            // The popup body runs on each frame while the menu is open, so the flag is raised for
            // as long as it shows.
            popup_active_ = true;
            remove = ImGui::MenuItem("Remove bookmark");
            ImGui::EndPopup();
        }
    }
    return remove;
}

}  // namespace gui
