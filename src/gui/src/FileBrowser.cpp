// The file browser: header (shortcuts, Back, Parent, breadcrumbs or location, New folder,
// search), content (sidebar beside the kit's list) and footer (name, filter, buttons).
#include "gui/FileBrowser.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "gui/DialogSupport.h"
#include "gui/PathText.h"
#include "gui/Widgets.h"
#include "window/Event.h"

namespace gui {
namespace {

const ImVec4 kNameColor{0.953f, 0.945f, 0.922f, 1.0f};
const ImVec4 kTransparentButton{0.173f, 0.212f, 0.243f, 0.0f};
const ImVec4 kCurrentCrumb{0.173f, 0.212f, 0.243f, 1.0f};
const ImVec4 kSeparatorColor{0.722f, 0.761f, 0.784f, 1.0f};
const ImVec4 kErrorColor{1.0f, 0.678f, 0.678f, 1.0f};
constexpr std::uint32_t kBrowserFlags = 0x5D46;
constexpr float kSidebarShare = 0.35f;
constexpr float kSidebarMaxWidth = 190.0f;
constexpr float kSearchShare = 0.3f;
constexpr float kSearchMaxWidth = 220.0f;
constexpr float kFolderNameWidth = 260.0f;
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // "…"

// Text that does not fit is cut to leave room for the terminator: a buffer of 8 takes at most 7
// bytes.
void CopyToBuffer(FileDialogKit::Buffer& buffer, std::string_view text) {
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.begin(), length, buffer.begin());
    buffer[length] = '\0';
}

// True for "/work" and false for "/", so it tells whether there is a parent to go to.
bool HasPartBelowRoot(const std::filesystem::path& folder) { return folder.has_relative_path(); }

// Folders get no style here because the constructor registers theirs with SetFolderStyle.
// Extensions are compared exactly, with their leading dot; one that matches nothing gets the plain
// file icon.
std::optional<FileStyle> StyleByExtension(const FileEntry& entry) {
    if (entry.folder) return std::nullopt;
    const char* icon = glyph::kFile;
    if (entry.extension == ".py") icon = glyph::kConsole;
    else if (entry.extension == ".zelt" || entry.extension == ".skp") icon = glyph::kModel;
    else if (entry.extension == ".png" || entry.extension == ".jpg" || entry.extension == ".jpeg") icon = glyph::kPicture;
    return FileStyle{kNameColor, icon, nullptr};
}

// Selects the name's stem ("Untitled" of "Untitled.py") once, when asked to.
int SelectNameStem(ImGuiInputTextCallbackData* data) {
    // CallbackAlways runs this on each frame in which the field is active. The flag lives in the
    // browser and is cleared at the first run; otherwise the selection would come back while the
    // user types.
    bool* select = static_cast<bool*>(data->UserData);
    if (!*select) return 0;
    *select = false;
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const auto dot = text.rfind('.');
    // The last dot ends the stem, so "part.v2.py" selects "part.v2". A name without a dot, or with
    // its only dot in front like ".config", is selected whole.
    const int end = dot != std::string_view::npos && dot != 0 ? static_cast<int>(dot) : data->BufTextLen;
    data->SelectionStart = 0;
    data->SelectionEnd = end;
    data->CursorPos = end;
    return 0;
}

}  // namespace

// ---- free functions ---------------------------------------------------------------------

std::filesystem::path NormalizeFolder(const std::filesystem::path& path) {
    // This works on the text alone: the disk is not read and symbolic links are not resolved.
    std::filesystem::path normal = path.lexically_normal();
    // "/work/a/" has an empty last element, and parent_path turns it into "/work/a". A bare root
    // has no relative part and keeps its slash.
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

// Splits a folder into clickable steps, each with its full path. With Home at "/home/u", the
// folder "/home/u/a/b" gives Home, a, b, while "/tmp/x" gives the drive, tmp, x. Without a Home
// place the path starts at the drive.
std::vector<Crumb> BuildCrumbs(const std::filesystem::path& folder_in, const std::vector<Place>& places) {
    const std::filesystem::path folder = NormalizeFolder(folder_in);
    std::vector<Crumb> crumbs;
    std::filesystem::path base;
    std::filesystem::path rest;
    const auto home = std::ranges::find(places, PlaceKind::Home, &Place::kind);
    std::filesystem::path relative;
    if (home != places.end()) relative = folder.lexically_relative(NormalizeFolder(home->path));
    // The relative path starts with ".." when the folder lies outside Home and is empty when no
    // relative path exists, as between different roots. For Home itself it is ".", which the loop
    // below skips, leaving the Home crumb alone.
    if (home != places.end() && !relative.empty() && *relative.begin() != "..") {
        crumbs.push_back({std::string(glyph::kHome) + " " + home->name, home->path});
        base = home->path;
        rest = relative;
    } else {
        const std::string root_name = PathToUtf8(folder.root_name());
        crumbs.push_back({root_name.empty() ? std::string(glyph::kDrive) : std::string(glyph::kDrive) + " " + root_name,
                          folder.root_path()});
        base = folder.root_path();
        rest = folder.relative_path();
    }
    for (const auto& element : rest) {
        if (element.empty() || element == ".") continue;
        // base grows with each element, so each crumb stores the path down to itself.
        base /= element;
        crumbs.push_back({PathToUtf8(element), base});
    }
    return crumbs;
}

// Drops crumbs from the left until the rest fits, counting the ellipsis and its separator once
// something is hidden. Widths 50, 60, 70 with separator 10 and ellipsis 20 total 200. For 170
// available, hiding the first leaves 140, plus 30 makes 170, so the result is 1. The last crumb is
// kept even if it is too wide.
std::size_t HiddenCrumbCount(const std::vector<float>& widths, float separator, float ellipsis, float available) {
    if (widths.empty()) return 0;
    float total = 0;
    for (float width : widths) total += width;
    total += static_cast<float>(widths.size() - 1) * separator;
    std::size_t hidden = 0;
    while (hidden + 1 < widths.size()) {
        const bool fits = hidden == 0 ? total <= available : ellipsis + separator + total <= available;
        if (fits) break;
        total -= widths[hidden] + separator;
        ++hidden;
    }
    return hidden;
}

bool IconButton(const char* icon, const char* tooltip, bool enabled) {
    // The part after "##" is not shown but counts toward the ImGui ID, so buttons with the same
    // icon stay distinct as long as their tooltips differ.
    const std::string label = std::string(icon) + "##" + tooltip;
    ImGui::PushStyleColor(ImGuiCol_Button, kTransparentButton);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    // Refers to the button just drawn, so no other item may come between them.
    ItemTooltip(tooltip);
    return pressed;
}

// ---- the browser ------------------------------------------------------------------------

ImFileBrowser::ImFileBrowser(const std::filesystem::path& mounts_file)
    : places_(ListPlaces()), devices_(ListDevices(mounts_file)) {
    SetFolderStyle(FileStyle{kNameColor, glyph::kFolder, nullptr});
    SetFileStyleFunction(StyleByExtension);
}

// Starts the kit's dialog with the browser's own flags added to a copy of the configuration, then
// clears what an earlier use left behind.
void ImFileBrowser::Open(const std::string& key, const std::string& title, const char* filters,
                         const FileDialogConfig& config, std::string confirm_label) {
    FileDialogConfig amended = config;
    amended.flags |= kBrowserFlags;
    // The parent entry is dropped from the list; the header's Parent button and Alt+Up do its
    // work.
    SetEntryFilter([](const FileEntry& entry) { return entry.name != ".."; });
    OpenDialog(key, title, filters, amended);
    confirm_label_ = std::move(confirm_label);
    back_history_.clear();
    // An empty value tells Display that no folder has been seen yet, so the starting folder is not
    // preceded by a history entry.
    last_seen_folder_.clear();
    new_folder_name_.clear();
    new_folder_error_.clear();
    // The name field takes the keyboard at once; a given name has its stem selected so
    // that typing replaces it.
    focus_file_name_ = true;
    select_name_stem_ = !config.file_name.empty();
}

// Wraps the kit's frame. Keyboard state is settled before it, and the folder is compared after it
// to keep the history. True means the dialog is finished, with confirmed telling how.
bool ImFileBrowser::Display(const std::string& key) {
    const bool held = std::exchange(hold_keyboard_, false);
    bool escape_cancels = false;
    if (held || popup_active_) file_input_active = true;
    else if (file_name_active_) escape_cancels = EscapePressed();

    const bool finished = FileDialogKit::Display(key);

    const std::filesystem::path current = CurrentFolderPath();
    // Comparing folders catches a change however it was made. Starting in /a and moving to /b
    // stores /a in the history.
    if (IsOpened() && current != last_seen_folder_) {
        if (!last_seen_folder_.empty()) back_history_.push_back(last_seen_folder_);
        last_seen_folder_ = current;
    }
    // Escape in the name field cancels the whole dialog, unless the kit has already finished, in
    // which case its result stands.
    if (escape_cancels && !finished) {
        confirmed = false;
        return true;
    }
    return finished;
}

std::filesystem::path ImFileBrowser::CurrentFolderPath() const { return PathFromUtf8(CurrentFolder()); }

// Leaves the location field as well, so the breadcrumbs show the new folder.
void ImFileBrowser::SetFolder(const std::filesystem::path& folder) {
    location_mode = false;
    SetCurrentFolder(PathToUtf8(folder));
}

// Normalizing first makes "/work/a/" and "/work/a" the same bookmark. The changed flag is set just
// for a real addition.
void ImFileBrowser::BookmarkCurrentFolder() {
    const std::filesystem::path folder = NormalizeFolder(CurrentFolderPath());
    if (std::ranges::find(bookmarks_, folder) != bookmarks_.end()) return;
    bookmarks_.push_back(folder);
    bookmarks_changed_ = true;
}

void ImFileBrowser::GoBack() {
    if (back_history_.empty()) return;
    // Set to the target before moving, so Display sees no change and does not put the folder just
    // left into the history. From /b with /a stored, Back goes to /a and the history ends up
    // empty.
    last_seen_folder_ = back_history_.back();
    back_history_.pop_back();
    SetFolder(last_seen_folder_);
}

void ImFileBrowser::GoToParent() {
    const std::filesystem::path folder = NormalizeFolder(CurrentFolderPath());
    // last_seen_folder_ is left alone, so Display records this move and Back can undo it.
    if (HasPartBelowRoot(folder)) SetFolder(folder.parent_path());
}

void ImFileBrowser::EnterLocationMode(const std::filesystem::path& text) {
    location_mode = true;
    CopyToBuffer(location_buffer, PathToUtf8(text));
    focus_location_ = true;
}

// ---- header -----------------------------------------------------------------------------

void ImFileBrowser::DrawHeader() {
    // Cleared on each drawing; DrawNewFolder sets it again while its popup is open.
    popup_active_ = false;
    // The shortcuts need focus in this window or one of its children. They run before the buttons,
    // so Back and Parent are drawn for the folder just reached.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
        if (KeyChordPressed(window::key::kLeft, window::kModAlt)) GoBack();
        else if (KeyChordPressed(window::key::kUp, window::kModAlt)) GoToParent();
        else if (KeyChordPressed('L', window::kModControl)) EnterLocationMode(CurrentFolderPath());
        else if (KeyChordPressed('F', window::kModControl)) focus_search_ = true;
        else if (KeyChordPressed('D', window::kModControl)) BookmarkCurrentFolder();
    }
    if (IconButton(glyph::kBack, "Back (Alt+Left)", !back_history_.empty())) GoBack();
    ImGui::SameLine(0, 2);
    if (IconButton(glyph::kParent, "Parent folder (Alt+Up)", HasPartBelowRoot(NormalizeFolder(CurrentFolderPath())))) {
        GoToParent();
    }
    ImGui::SameLine();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float available = ImGui::GetContentRegionAvail().x;
    const float search_width = std::min(kSearchShare * available, kSearchMaxWidth);
    // The path area gets what remains after the search field, the New folder button and two gaps.
    // With 900 available, spacing 8, padding 10 and an icon of 20, search takes 220 and the path
    // 624. A very narrow window gives 0, not a negative width.
    const float path_width =
        std::max(0.0f, available - (2 * style.ItemSpacing.x + 2 * style.FramePadding.x +
                                    ImGui::CalcTextSize(glyph::kNewFolder).x + search_width));
    // A fixed position keeps the New folder button in place whether breadcrumbs or the location
    // field are shown.
    const float new_folder_x = ImGui::GetCursorPosX() + path_width + style.ItemSpacing.x;
    if (location_mode) DrawLocationField(path_width);
    else DrawBreadcrumbs(path_width);
    ImGui::SameLine(new_folder_x);
    DrawNewFolder();
    ImGui::SameLine();
    DrawSearchField(search_width);
}

void ImFileBrowser::DrawBreadcrumbs(float width) {
    const std::vector<Crumb> crumbs = BuildCrumbs(CurrentFolderPath(), places_);
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<float> widths;
    for (const Crumb& crumb : crumbs) widths.push_back(2 * style.FramePadding.x + ImGui::CalcTextSize(crumb.label.c_str()).x);
    // One full ItemSpacing stands for the two halves that the separate lambda puts around the
    // glyph; the two have to stay equal for the fit to be right.
    const float separator = ImGui::CalcTextSize(glyph::kSeparator).x + style.ItemSpacing.x;
    const float ellipsis = 2 * style.FramePadding.x + ImGui::CalcTextSize(kEllipsis).x;
    const std::size_t hidden = HiddenCrumbCount(widths, separator, ellipsis, width);

    // Clicks are noted here and carried out after EndChild, so the row is drawn to its end before
    // the folder or mode changes.
    std::optional<std::filesystem::path> go_to;
    std::optional<std::filesystem::path> type_location;
    ImGui::BeginChild("##Breadcrumbs", ImVec2(width, ImGui::GetFrameHeight()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleColor(ImGuiCol_Button, kTransparentButton);
    auto separate = [&] {
        ImGui::SameLine(0, style.ItemSpacing.x / 2);
        ImGui::TextColored(kSeparatorColor, "%s", glyph::kSeparator);
        ImGui::SameLine(0, style.ItemSpacing.x / 2);
    };
    if (hidden > 0) {
        // The ellipsis leads to the nearest hidden folder: with two crumbs hidden it opens
        // crumbs[1].
        if (ImGui::Button(kEllipsis)) go_to = crumbs[hidden - 1].path;
        separate();
    }
    for (std::size_t i = hidden; i < crumbs.size(); ++i) {
        if (i > hidden) separate();
        const bool last = i + 1 == crumbs.size();
        // The index keeps the IDs apart when two folders in the path share a name, as in
        // "src/src".
        ImGui::PushID(static_cast<int>(i));
        if (last) ImGui::PushStyleColor(ImGuiCol_Button, kCurrentCrumb);
        if (ImGui::Button(crumbs[i].label.c_str())) {
            // The last crumb is the folder already shown, so a click on it offers its path for
            // editing. A right click does so for the other crumbs too.
            if (last) type_location = crumbs[i].path;
            else go_to = crumbs[i].path;
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) type_location = crumbs[i].path;
        if (last) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::PopStyleColor();
    ImGui::EndChild();
    // After EndChild the child is the last item, so the tooltip covers the whole breadcrumb area.
    ItemTooltip("Click the current folder or press Ctrl+L to type a location");
    if (type_location) EnterLocationMode(*type_location);
    else if (go_to) SetFolder(*go_to);
}

void ImFileBrowser::DrawLocationField(float width) {
    // The focus request applies to the next item, so it has to come directly before the field, and
    // it is used up at once.
    if (std::exchange(focus_location_, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    const bool entered = ImGui::InputTextWithHint("##Location", "Type a folder or file location", location_buffer.data(),
                                                  location_buffer.size(),
                                                  ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsItemActive()) location_active = true;
    if (entered) {
        location_mode = false;
        const std::filesystem::path typed = PathFromUtf8(location_buffer.data());
        // A folder is opened. Otherwise, if the parent exists, that is opened and the last part
        // goes to the name field: "/work/new.py" opens /work with "new.py", whether or not the
        // file exists. Anything else just returns to the breadcrumbs.
        if (IsExistingFolder(typed)) {
            SetFolder(typed);
        } else if (IsExistingFolder(typed.parent_path()) && typed.has_filename()) {
            SetFolder(typed.parent_path());
            SetFileName(PathToUtf8(typed.filename()));
        }
    } else if (ImGui::IsItemDeactivated()) {
        location_mode = false;
    }
}

void ImFileBrowser::DrawNewFolder() {
    if (IconButton(glyph::kNewFolder, "New folder", true)) {
        new_folder_name_.clear();
        new_folder_error_.clear();
        ImGui::OpenPopup("##NewFolder");
    }
    if (!ImGui::BeginPopup("##NewFolder")) return;
    popup_active_ = true;
    ImGui::TextUnformatted("New folder");
    // Focus is requested in the popup's first frame alone, so the user can move to the Create
    // button afterwards.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(kFolderNameWidth);
    const bool entered = ImGui::InputTextWithHint("##FolderName", "Folder name", &new_folder_name_,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    if (!new_folder_error_.empty()) ImGui::TextColored(kErrorColor, "%s", new_folder_error_.c_str());
    ImGui::BeginDisabled(new_folder_name_.empty());
    const bool create = ImGui::Button("Create", ImVec2(kDialogButtonWidth, 0));
    ImGui::EndDisabled();
    // The disabled button does not stop Enter in the field, so the empty name is tested here
    // again. After an error the popup stays open with the message.
    if ((create || entered) && !new_folder_name_.empty()) CreateNewFolder();
    else if (EscapePressed()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Must run while the New folder popup is being drawn, since CloseCurrentPopup acts on the current
// one. The caller has ruled out an empty name.
void ImFileBrowser::CreateNewFolder() {
    const std::filesystem::path name = PathFromUtf8(new_folder_name_);
    // A name equals its own filename when it is a single element: "a/b" gives "b" and is refused.
    // "." and ".." pass that test and are therefore listed.
    if (name != name.filename() || name == "." || name == "..") {
        new_folder_error_ = "Folder names cannot contain slashes.";
        return;
    }
    const std::filesystem::path target = CurrentFolderPath() / name;
    std::error_code error;
    if (std::filesystem::create_directory(target, error)) {
        ImGui::CloseCurrentPopup();
        SetFolder(target);
    } else if (!error) {
        new_folder_error_ = "A folder with that name already exists.";
    } else {
        new_folder_error_ = error.message();
    }
}

void ImFileBrowser::DrawSearchField(float width) {
    if (std::exchange(focus_search_, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    const std::string hint = std::string(glyph::kSearch) + "  Search";
    // The field returns true when its text changed, so the search is not set again on each frame.
    if (ImGui::InputTextWithHint("##Search", hint.c_str(), search_buffer.data(), search_buffer.size())) {
        SetSearch(search_buffer.data());
    }
    if (ImGui::IsItemActive()) search_active = true;
}

// ---- content and footer -----------------------------------------------------------------

void ImFileBrowser::DrawContent() {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // footer_height comes from the last DrawFooter, as the footer is drawn below this content. The
    // clamp keeps the height from going negative in a low window.
    const float height = std::max(0.0f, available.y - footer_height);
    // The sidebar takes 35% of the width up to 190: 175 of 500, but 190 of 800.
    const float sidebar = std::min(kSidebarShare * available.x, kSidebarMaxWidth);
    DrawSidebar(sidebar, height);
    ImGui::SameLine();
    DrawFileList(ImVec2(ImGui::GetContentRegionAvail().x, height));
}

// Draws the name row and the buttons and returns true when the dialog should end, with confirmed
// false for cancel and true for the primary action.
bool ImFileBrowser::DrawFooter() {
    const float start_y = ImGui::GetCursorPosY();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    float name_width = ImGui::GetContentRegionAvail().x;
    // Leaves room for the filter list and the gap before it on the same line.
    if (HasFilters()) name_width -= FilterComboWidth() + ImGui::GetStyle().ItemSpacing.x;
    const bool focus_now = std::exchange(focus_file_name_, false);
    if (focus_now) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(name_width);
    if (ImGui::InputText("##FileName", file_name_buffer.data(), file_name_buffer.size(),
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways, SelectNameStem,
                         &select_name_stem_)) {
        confirmed = true;
    }
    file_name_active_ = ImGui::IsItemActive();
    name_focus_sent_ = focus_now;
    if (file_name_active_) file_input_active = true;
    if (HasFilters()) {
        ImGui::SameLine();
        DrawFilterCombo();
    }
    const bool primary_enabled = MayContinue();
    const DialogButtonsPressed pressed = DialogButtonRow({confirm_label_, primary_enabled, true, std::nullopt});
    bool finished = false;
    // Cancelling is tested first, so it wins over a confirmation in the same frame. An Enter or
    // other confirmation counts just when MayContinue allows it, as for the button.
    if (pressed.cancel || exit_requested) {
        confirmed = false;
        finished = true;
    } else if (primary_enabled && (pressed.primary || confirmed)) {
        confirmed = true;
        finished = true;
    } else {
        confirmed = false;  // Enter on an empty name does not confirm a name typed later
    }
    // Measured after everything is drawn, so the next DrawContent leaves exactly this much room.
    footer_height = ImGui::GetCursorPosY() - start_y;
    return finished;
}

}  // namespace gui
