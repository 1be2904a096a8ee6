/*
 * Draws a file browser with Dear ImGui and supplies the folder listing, filter parsing and name
 * ordering behind it. Opening the dialog stores the configuration and then reads the start folder
 * into entries_, which is sorted once per scan. The filter and the search text only choose from
 * that listing: visible_ holds indices into entries_, and selected_ is an index of the same kind.
 * A new scan therefore has to drop the selection and rebuild visible_. While the dialog is open,
 * Display settles the Escape key, draws header, list and footer in that order, and returns the
 * footer's answer to the caller.
 */
#include "gui/FileDialogKit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "gui/PathText.h"

namespace gui {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of UTF-8 text can be where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

// Compares whole tails rather than the part after the last dot, so a compound extension such as
// ".tar.gz" works too. With ignore_case, "photo.PNG" ends with ".png".
bool EndsWith(std::string_view text, std::string_view tail, bool ignore_case) {
    if (tail.size() > text.size()) return false;
    const std::string_view end = text.substr(text.size() - tail.size());
    if (!ignore_case) return end == tail;
    return std::equal(end.begin(), end.end(), tail.begin(), tail.end(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

// Strips spaces and tabs only. Text made of nothing else gives an empty string, which ParseFilters
// uses to skip blank items.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string FormatSize(std::uintmax_t size) {
    constexpr double kKilo = 1024.0;
    if (size < 1024) return fmt::format("{} B", size);
    const double kb = static_cast<double>(size) / kKilo;
    if (kb < kKilo) return fmt::format("{:.1f} KB", kb);
    const double mb = kb / kKilo;
    if (mb < kKilo) return fmt::format("{:.1f} MB", mb);
    return fmt::format("{:.1f} GB", mb / kKilo);
}

// Converts the file clock to the system clock, then to local time. The result is empty when the
// local time cannot be worked out.
std::string FormatTime(std::filesystem::file_time_type time) {
    const auto system = std::chrono::file_clock::to_sys(time);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, length);
}

// Case-insensitive substring test; an empty needle matches.
bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return Lower(a) == Lower(b); });
    return it != haystack.end();
}

}  // namespace

// ---- filters ----------------------------------------------------------------------------

bool FileFilter::MatchesAll() const {
    // The wildcard must be the entire extension entry. Something like "*.png" is not a pattern
    // here and would be compared literally as a tail.
    return std::ranges::any_of(extensions, [](const std::string& e) { return e == ".*" || e == "*.*"; });
}

// A filter whose extension list is empty matches no file, since there is no tail to try.
bool FileFilter::Matches(std::string_view file_name, bool ignore_case) const {
    if (MatchesAll()) return true;
    return std::ranges::any_of(extensions,
                               [&](const std::string& e) { return EndsWith(file_name, e, ignore_case); });
}

// Splits on commas outside braces, so "Models{.zelt,.skp},Zeltrav project{.zelt}" yields two
// filters, the first with two extensions. An item without braces, such as ".*", serves as both
// name and extension. Blank items are dropped, and empty text gives no filters at all.
std::vector<FileFilter> ParseFilters(std::string_view text) {
    std::vector<FileFilter> filters;
    std::size_t start = 0;
    int depth = 0;
    auto flush = [&](std::size_t end) {
        const std::string item = Trim(text.substr(start, end - start));
        // Moves past the comma before the blank test below, so that an empty item is stepped over
        // and not joined to the next one.
        start = end + 1;
        if (item.empty()) return;
        FileFilter filter;
        const auto brace = item.find('{');
        if (brace == std::string::npos) {
            filter.name = item;
            filter.extensions.push_back(item);
        } else {
            filter.name = Trim(std::string_view(item).substr(0, brace));
            const auto close = item.find('}', brace);
            // Without a closing brace the list runs to the end of the item. The scan below then
            // never returns to depth 0, so that item also takes in the rest of the text.
            std::string_view list = std::string_view(item).substr(brace + 1, close == std::string::npos
                                                                                  ? std::string::npos
                                                                                  : close - brace - 1);
            while (!list.empty()) {
                const auto comma = list.find(',');
                std::string extension = Trim(list.substr(0, comma));
                if (!extension.empty()) filter.extensions.push_back(std::move(extension));
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
        }
        filters.push_back(std::move(filter));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && depth > 0) --depth;
        else if (text[i] == ',' && depth == 0) flush(i);
    }
    // The last item has no comma after it and has to be flushed by hand.
    flush(text.size());
    return filters;
}

// Orders names with digit runs compared as numbers and other characters without case, so "file2"
// comes before "file10". It has to stay a strict ordering, because ListFolder hands it to
// std::ranges::sort.
bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Runs are compared as text, never converted, so a long run of digits cannot overflow.
            // Once leading zeros are gone, the longer run is the larger number, and runs of equal
            // length compare digit by digit. One digit is kept so that "000" still counts as 0.
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
            continue;
        }
        const char ca = Lower(a[i]), cb = Lower(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with characters left sorts later: "file"
    // comes before "file2".
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal but for case or leading zeros: a fixed order all the same
}

// ---- listing ----------------------------------------------------------------------------

std::vector<FileEntry> ListFolder(const std::filesystem::path& folder, std::uint32_t flags,
                                  const std::function<bool(const FileEntry&)>& keep) {
    // A folder that cannot be opened gives an empty list, with no error passed on. If reading
    // fails part of the way through, the entries gathered so far are still sorted and returned.
    std::vector<FileEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        FileEntry entry;
        entry.name = PathToUtf8(it->path().filename());
        // Tested before the stat call, so hidden names cost no further file system access.
        if ((flags & kFileDialogHideDotFiles) && !entry.name.empty() && entry.name.front() == '.') continue;
        // One stat per entry (links followed); what cannot be examined (a dangling link,
        // a file gone meanwhile) is skipped.
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0) continue;
        entry.folder = S_ISDIR(info.st_mode);
        // The size is filled in for regular files only; for folders, devices and the like it keeps
        // its initial value.
        if (S_ISREG(info.st_mode)) entry.size = static_cast<std::uintmax_t>(info.st_size);
        const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
        entry.modified = std::chrono::file_clock::from_sys(
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
        if (!entry.folder) entry.extension = ToLower(PathToUtf8(it->path().filename().extension()));
        // The callback runs last, so it sees the entry with name, kind, size, time and extension
        // already set.
        if (keep && !keep(entry)) continue;
        entries.push_back(std::move(entry));
    }
    const bool natural = (flags & kFileDialogNaturalSort) != 0;
    std::ranges::sort(entries, [natural](const FileEntry& a, const FileEntry& b) {
        // Folders come before files whichever name order is in use.
        if (a.folder != b.folder) return a.folder;
        return natural ? NaturalLess(a.name, b.name) : a.name < b.name;
    });
    return entries;
}

// ---- the kit ----------------------------------------------------------------------------

FileDialogKit::FileDialogKit() = default;
FileDialogKit::~FileDialogKit() = default;

void FileDialogKit::OpenDialog(const std::string& key, const std::string& title, const char* filters,
                               const FileDialogConfig& config) {
    // A dialog that is already open keeps its key, filters and folder; the second request is
    // dropped without notice.
    if (opened_) return;
    opened_ = true;
    key_ = key;
    title_ = title;
    config_ = config;
    filters_ = ParseFilters(filters ? filters : "");
    selected_filter_ = 0;
    search_.clear();
    search_buffer.fill('\0');
    location_buffer.fill('\0');
    location_mode = false;
    confirmed = false;
    file_input_active = search_active = location_active = list_active = false;
    exit_requested = false;
    folder_.clear();
    // Must come last: it scans with the flags, filter and search text set above, and takes the
    // file name from config_.
    SetCurrentFolder(config.path);
}

// Entries and the indices that point into them are cleared together, so no stale index outlives
// the listing. A folder change still waiting to be carried out is dropped as well.
void FileDialogKit::CloseDialog() {
    opened_ = false;
    key_.clear();
    entries_.clear();
    visible_.clear();
    selected_.reset();
    enter_folder_.reset();
}

// An empty name stands for the current directory. Each call also puts the configured file name
// back in the field, replacing what was typed there, so a caller wanting another name must set it
// afterwards.
void FileDialogKit::SetCurrentFolder(std::string folder_utf8) {
    folder_ = folder_utf8.empty() ? std::string(".") : std::move(folder_utf8);
    Rescan();
    SetFileName(config_.file_name);
}

// Reads the folder again but keeps the filter and the search text. The selection is reset because
// its index refers to the old entries_.
void FileDialogKit::Rescan() {
    entries_ = ListFolder(PathFromUtf8(folder_), config_.flags, entry_filter_);
    selected_.reset();
    ApplyFilters();
}

// Out-of-range indices are ignored, which keeps selected_filter_ valid for DrawFilterCombo. The
// folder is not read again; only visible_ is rebuilt.
void FileDialogKit::SelectFilter(std::size_t index) {
    if (index >= filters_.size()) return;
    selected_filter_ = index;
    ApplyFilters();
}

void FileDialogKit::SetSearch(std::string text) {
    search_ = std::move(text);
    ApplyFilters();
}

// Rebuilds visible_ in the order of entries_, so no new sort is needed. Folders pass any extension
// filter, as one could not browse into them otherwise, but the search text applies to them too.
// With no filters, every file passes this first test.
void FileDialogKit::ApplyFilters() {
    visible_.clear();
    const bool ignore_case = (config_.flags & kFileDialogCaseInsensitiveExt) != 0;
    const FileFilter* filter = selected_filter_ < filters_.size() ? &filters_[selected_filter_] : nullptr;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const FileEntry& entry = entries_[i];
        if (!entry.folder && filter && !filter->Matches(entry.name, ignore_case)) continue;
        if (!ContainsNoCase(entry.name, search_)) continue;
        visible_.push_back(i);
    }
    // A selected entry that is now hidden is deselected, so that the selection always refers to a
    // listed row.
    if (selected_ && std::ranges::find(visible_, *selected_) == visible_.end()) selected_.reset();
}

std::vector<std::string> FileDialogKit::VisibleNames() const {
    std::vector<std::string> names;
    names.reserve(visible_.size());
    for (std::size_t i : visible_) names.push_back(entries_[i].name);
    return names;
}

// Copies at most kBufferSize - 1 bytes and cuts off the rest, leaving room for the terminator that
// ImGui text fields need.
void FileDialogKit::SetFileName(std::string_view name) {
    const std::size_t length = std::min(name.size(), kBufferSize - 1);
    std::copy_n(name.begin(), length, file_name_buffer.begin());
    file_name_buffer[length] = '\0';
}

// Takes an index into entries_, not a row number. Choosing a folder leaves the typed file name
// alone.
void FileDialogKit::Select(std::size_t entry) {
    selected_ = entry;
    if (!entries_[entry].folder) SetFileName(entries_[entry].name);
}

// The result refers either to the shared folder style or to scratch, so it is valid only until
// scratch is reused for the next row. The callback may decline by returning nothing, and the file
// then gets the theme's text colour.
const FileStyle& FileDialogKit::StyleOf(const FileEntry& entry, FileStyle& scratch) const {
    if (entry.folder) return folder_style_;
    if (file_style_) {
        if (auto style = file_style_(entry)) {
            scratch = std::move(*style);
            return scratch;
        }
    }
    scratch = FileStyle{ImGui::GetStyleColorVec4(ImGuiCol_Text), {}, nullptr};
    return scratch;
}

bool FileDialogKit::Display(const std::string& key) {
    if (!IsOpened(key)) return false;
    // Escape closes the dialog only when no field and not the list holds the keyboard.
    exit_requested = false;
    confirmed = false;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        // The flags still hold what the previous frame left in them. They are cleared only on
        // frames without an Escape press, ready for the drawing code to set them again, so an
        // Escape that belongs to a field does not close the dialog.
        exit_requested = !(location_active || search_active || file_input_active || list_active);
    } else {
        location_active = search_active = file_input_active = list_active = false;
    }
    DrawHeader();
    DrawContent();
    return DrawFooter();
}

void FileDialogKit::DrawContent() { DrawFileList(ImGui::GetContentRegionAvail()); }

void FileDialogKit::DrawFilterCombo() {
    if (filters_.empty()) return;
    ImGui::SetNextItemWidth(kFilterComboWidth);
    if (ImGui::BeginCombo("##Filters", filters_[selected_filter_].name.c_str())) {
        for (std::size_t i = 0; i < filters_.size(); ++i) {
            // The index serves as the ID, so two filters with the same name remain separate items.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(filters_[i].name.c_str(), i == selected_filter_)) SelectFilter(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// Selects the next entry whose name starts with the typed character. It is called from inside the
// table, so the focus test concerns the list's own scrolling window, and it stands back while any
// widget is active.
void FileDialogKit::TypeAhead() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.InputQueueCharacters.empty() || ImGui::IsAnyItemActive() || visible_.empty() || !TypeAheadWanted()) return;
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) return;
    for (ImWchar c : io.InputQueueCharacters) {
        // Only ASCII above the space is used, because the match looks at a single byte of the
        // UTF-8 name.
        if (c >= 0x80 || c <= ' ') continue;
        list_active = true;
        const char wanted = Lower(static_cast<char>(c));
        std::size_t start = 0;
        if (selected_) {
            const auto at = std::ranges::find(visible_, *selected_);
            if (at != visible_.end()) start = static_cast<std::size_t>(at - visible_.begin()) + 1;
        }
        // Starts after the selection and wraps round, trying the selected row last. With apple,
        // avocado and bear listed and apple selected, "a" picks avocado, and a second "a" goes
        // past bear back to apple.
        for (std::size_t k = 0; k < visible_.size(); ++k) {
            const std::size_t entry = visible_[(start + k) % visible_.size()];
            if (!entries_[entry].name.empty() && Lower(entries_[entry].name.front()) == wanted) {
                Select(entry);
                scroll_to_selected_ = true;
                break;
            }
        }
    }
    io.InputQueueCharacters.resize(0);  // the list took them
}

void FileDialogKit::DrawFileList(ImVec2 size) {
    constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                            ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                            ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##FileList", 4, kTableFlags, size)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 4.0f);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthStretch, 1.8f);
        ImGui::TableHeadersRow();
        // Runs before the selected row is looked up, so a row picked by typing is scrolled to in
        // this same frame.
        TypeAhead();

        std::optional<int> selected_row;
        if (selected_) {
            const auto at = std::ranges::find(visible_, *selected_);
            if (at != visible_.end()) selected_row = static_cast<int>(at - visible_.begin());
        }
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(visible_.size()));
        // The clipper submits only rows in view, yet the scroll call below works only from a
        // submitted row. This forces the selected one in and has to precede the first Step.
        if (scroll_to_selected_ && selected_row) clipper.ForceDisplayRangeByIndices(*selected_row, *selected_row + 1);
        FileStyle scratch;
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const std::size_t index = visible_[static_cast<std::size_t>(row)];
                const FileEntry& entry = entries_[index];
                const FileStyle& style = StyleOf(entry, scratch);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::PushID(row);
                if (style.font) ImGui::PushFont(style.font);
                ImGui::PushStyleColor(ImGuiCol_Text, style.color);
                const std::string label = style.icon.empty() ? entry.name : style.icon + "  " + entry.name;
                const bool is_selected = selected_ == index;
                if (ImGui::Selectable(label.c_str(), is_selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                    Select(index);
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                        // Only noted here, because changing folder now would replace entries_ and
                        // visible_ while this loop still refers to them.
                        if (entry.folder) enter_folder_ = entry.name;
                        else confirmed = true;
                    }
                }
                // Popped before the next column, so the entry's font and colour apply to the name
                // alone.
                ImGui::PopStyleColor();
                if (style.font) ImGui::PopFont();
                if (is_selected && scroll_to_selected_) {
                    ImGui::SetScrollHereY(0.5f);
                    // Cleared after one use; otherwise the list would jump back to the selection
                    // every frame and could not be scrolled by hand.
                    scroll_to_selected_ = false;
                }
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(entry.folder ? "Folder" : (entry.extension.empty() ? "File" : entry.extension.c_str()));
                ImGui::TableNextColumn();
                if (!entry.folder) ImGui::TextUnformatted(FormatSize(entry.size).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(FormatTime(entry.modified).c_str());
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (enter_folder_) {
        // The name is taken out and the request cleared before the folder changes, so the step is
        // carried out once.
        const std::string name = *std::exchange(enter_folder_, std::nullopt);
        SetCurrentFolder(PathToUtf8(PathFromUtf8(folder_) / PathFromUtf8(name)));
    }
}

}  // namespace gui
