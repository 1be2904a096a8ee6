/*
 * Runs the application's open and save dialogs as one modal popup at a time, each described by a
 * row of a table. A request is only stored at first; the next Draw picks the start folder and
 * opens the popup, and later Draws run the browser until it reports a choice or a cancel. A choice
 * may lead into a folder, raise a question about replacing a file, or end the dialog. The outcome
 * then waits until the caller takes it, and no new request is accepted before that. The last
 * folder, window size and bookmarks are kept in the ImGui settings.
 */
#include "gui/FilePicker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "gui/DialogSupport.h"
#include "gui/Fonts.h"
#include "gui/PathText.h"
#include "gui/Widgets.h"

namespace gui {
namespace {

// The request's kind is the position in this table, so rows cannot be moved without changing the
// numbers callers pass. Each row gives the title, the filter text in the form ParseFilters reads,
// the button label, the extension added to a bare name, and whether to ask before replacing a
// file.
constexpr FileDialogKindInfo kKinds[] = {
    {"Open model", "Models{.zelt,.skp},Zeltrav project{.zelt},SketchUp model{.skp}", "Open", "", false},
    {"Save project as", "Zeltrav project{.zelt}", "Save", ".zelt", false},
    {"Import SketchUp model", "SketchUp model{.skp}", "Import", "", false},
    {"Export image", "PNG image{.png}", "Export", ".png", true},
    {"Run script", "Python script{.py}", "Run", "", false},
    {"Open script", "Python script{.py}", "Open", "", false},
    {"Save script as", "Python script{.py}", "Save", ".py", true},
};
constexpr FileDialogKindInfo kOtherKind{"Select file", ".*", "OK", "", false};

const ImVec2 kDefaultSize{800, 520};
const ImVec2 kMinimumSize{560, 340};
const ImVec4 kMutedText{0.722f, 0.761f, 0.784f, 1.0f};
constexpr float kHeadingSize = 17.0f;
// ImGui shows only the part before "##" but derives the popup's ID from the whole string, so
// opening and drawing must use the same text.
constexpr const char* kReplacePopup = "Replace file?##ZeltravReplaceFile";

// Uses the overload that does not throw; a path that cannot be examined counts as absent.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

}  // namespace

// Kinds past the end of the table get the general entry, so any number is accepted.
const FileDialogKindInfo& KindInfo(std::uint32_t kind) {
    return kind < std::size(kKinds) ? kKinds[kind] : kOtherKind;
}

std::string FilePicker::PopupName(std::uint32_t kind) { return std::string(KindInfo(kind).title) + "##" + kKey; }

FilePicker::FilePicker(const std::filesystem::path& mounts_file) : browser_(mounts_file) {}

// Returns false while a dialog is open or a result has not been taken, so one request cannot
// overwrite another's outcome. The popup itself is opened by the next Draw.
bool FilePicker::OpenDialog(FileDialogRequest request) {
    if (IsOpen() || result_ready_) return false;
    // Read before the request is moved away on the next line.
    default_file_name_ = PathToUtf8(request.default_name);
    request_ = std::move(request);
    open_pending_ = true;
    return true;
}

// Leaves the result in place, so a caller can check that the kind is its own before taking it.
std::optional<std::uint32_t> FilePicker::PeekResultKind() const {
    if (!result_ready_) return std::nullopt;
    return result_kind_;
}

// Hands the result over once. A result without a path means the user cancelled, while no result at
// all means nothing has finished yet.
std::optional<FileDialogResult> FilePicker::TakeResult() {
    if (!result_ready_) return std::nullopt;
    result_ready_ = false;
    return FileDialogResult{result_kind_, std::exchange(result_path_, std::nullopt)};
}

// Abandons the dialog without producing a result, and discards one that was waiting. With the
// request gone, Draw returns at once.
void FilePicker::Close() {
    browser_.CloseDialog();
    request_.reset();
    result_ready_ = false;
    result_path_.reset();
    pending_replacement_.reset();
    open_pending_ = false;
}

// Tries the requested folder, the last one used, Documents and then the home folder, and settles
// for the current directory. The first two are checked because either may have been removed since
// it was recorded.
std::filesystem::path FilePicker::StartFolder() const {
    if (request_ && IsExistingFolder(request_->start_folder)) return request_->start_folder;
    if (IsExistingFolder(last_folder_)) return last_folder_;
    const std::vector<Place> places = ListPlaces();
    const auto documents = std::ranges::find(places, PlaceKind::Documents, &Place::kind);
    if (documents != places.end()) return documents->path;
    const auto home = std::ranges::find(places, PlaceKind::Home, &Place::kind);
    if (home != places.end()) return home->path;
    return ".";
}

void FilePicker::Draw() {
    if (!request_) return;
    const FileDialogKindInfo& info = KindInfo(request_->kind);
    const std::string popup = PopupName(request_->kind);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 work = viewport->WorkSize;
    // True for one frame per request, so the browser is set up and the popup opened only once.
    if (std::exchange(open_pending_, false)) {
        FileDialogConfig config;
        config.path = PathToUtf8(StartFolder());
        config.file_name = default_file_name_;
        browser_.Open(kKey, info.title, info.filter, config, info.button);
        ImGui::OpenPopup(popup.c_str());
        ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                                ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        // A size of zero means none has been stored yet. Either size is cut to the work area: on a
        // screen 700 wide, the default 800 becomes 700.
        const ImVec2 wanted = size_.x > 0 && size_.y > 0 ? size_ : kDefaultSize;
        ImGui::SetNextWindowSize(ImVec2(std::min(wanted.x, work.x), std::min(wanted.y, work.y)), ImGuiCond_Appearing);
    }
    // The minimum is cut to the work area as well, so that it never exceeds the maximum on a small
    // screen.
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(kMinimumSize.x, work.x), std::min(kMinimumSize.y, work.y)), work);
    if (!ImGui::BeginPopupModal(popup.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar)) {
        return;
    }
    const ImVec2 window_size = ImGui::GetWindowSize();
    // Follows the user's resizing, so the next dialog opens at the same size and the settings are
    // saved.
    if (window_size.x != size_.x || window_size.y != size_.y) {
        size_ = window_size;
        MarkSettingsDirty();
    }
    // The replace prompt handles Escape itself, so this has to come before Display, which tests
    // that key first.
    if (pending_replacement_) browser_.HoldKeyboard();
    // True means the browser is done for now; confirmed then tells a choice from a cancel. A full
    // path typed as the name replaces the folder, as the path operator does for absolute paths.
    if (browser_.Display(kKey)) {
        if (browser_.confirmed) {
            Accept(browser_.CurrentFolderPath() / PathFromUtf8(browser_.FileName()));
        } else {
            CloseAll();
            Finish(std::nullopt);
        }
    }
    if (browser_.TakeBookmarksChanged()) MarkSettingsDirty();
    // Comes after Accept, so a prompt opened there is drawn in the same frame.
    if (pending_replacement_ && DrawReplacePrompt()) {
        CloseAll();
        Finish(std::exchange(pending_replacement_, std::nullopt));
    }
    ImGui::EndPopup();
}

// CloseCurrentPopup acts on the popup being drawn, so this must be called between the picker's own
// begin and end, and not inside the replace prompt.
void FilePicker::CloseAll() {
    browser_.CloseDialog();
    ImGui::CloseCurrentPopup();
}

// Decides what a confirmed path leads to. A folder is entered and the dialog stays open; this also
// covers an empty file name, which leaves just the folder itself.
void FilePicker::Accept(std::filesystem::path chosen) {
    if (IsExistingFolder(chosen)) {
        browser_.SetFolder(chosen);
        // Cleared after the folder change, so the field ends up empty whatever that change put
        // into it.
        browser_.ClearFileName();
        browser_.FocusFileName();
        return;
    }
    const FileDialogKindInfo& info = KindInfo(request_->kind);
    // Done before the existence test, so the question is about the file really meant: for an
    // image, "view" becomes "view.png", while "view.jpg" is kept.
    if (*info.default_extension && chosen.extension().empty()) chosen += info.default_extension;
    if (info.ask_before_replacing && Exists(chosen)) {
        pending_replacement_ = std::move(chosen);
        ImGui::OpenPopup(kReplacePopup);
        return;
    }
    CloseAll();
    Finish(std::move(chosen));
}

// Publishes the outcome. Only a real choice updates the remembered folder. The kind is copied
// before the request is dropped, as TakeResult still needs it.
void FilePicker::Finish(std::optional<std::filesystem::path> path) {
    if (path) {
        last_folder_ = path->parent_path();
        MarkSettingsDirty();
    }
    result_kind_ = request_ ? request_->kind : 0;
    result_path_ = std::move(path);
    result_ready_ = true;
    request_.reset();
}

// Returns true only in the frame in which Replace is chosen, leaving the pending path for Draw to
// take. The position is read first, while the picker is still the current window, so the prompt is
// centred on it.
bool FilePicker::DrawReplacePrompt() {
    const ImVec2 position = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::SetNextWindowPos(ImVec2(position.x + size.x / 2, position.y + size.y / 2), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kReplacePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        // The prompt is no longer open, so the waiting path is forgotten and the picker carries
        // on.
        pending_replacement_.reset();
        return false;
    }
    PushFont(kSemiboldFont, kHeadingSize);
    ImGui::Text("\xE2\x80\x9C%s\xE2\x80\x9D already exists.", PathToUtf8(pending_replacement_->filename()).c_str());
    PopFont();
    ImGui::TextColored(kMutedText, "Replacing it will overwrite its contents in \xE2\x80\x9C%s\xE2\x80\x9D.",
                       PathToUtf8(pending_replacement_->parent_path().filename()).c_str());
    ImGui::Spacing();
    const DialogButtonsPressed pressed = DialogButtonRow({"Replace", true, true, std::nullopt});
    const bool cancelled = pressed.cancel || EscapePressed();
    // If both arrive in one frame, cancelling wins and the file is left alone.
    const bool replace = !cancelled && pressed.primary;
    if (cancelled || replace) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (cancelled) {
        pending_replacement_.reset();
        browser_.FocusFileName();
    }
    return replace;
}

// ---- settings ---------------------------------------------------------------------------

void FilePicker::RegisterSettingsHandler() { RegisterSettingsSection(kSettingsType, this); }

// Splits at the first equals sign only, so a path may contain others. Bookmark lines add up, one
// folder each, and unknown keys are ignored.
void FilePicker::ReadSettingsLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "Directory") {
        last_folder_ = PathFromUtf8(value);
    } else if (key == "Bookmark") {
        browser_.AddBookmark(PathFromUtf8(value));
    } else if (key == "Size") {
        float width = 0, height = 0;
        // Both numbers must be readable, or the earlier size is kept.
        if (std::sscanf(value.c_str(), "%f,%f", &width, &height) == 2) size_ = ImVec2(width, height);
    }
}

// Writes the lines that ReadSettingsLine understands. Folder and size are left out until they are
// known, and the size is stored in whole units.
void FilePicker::WriteSettings(ImGuiTextBuffer& buffer) const {
    buffer.appendf("[%s][State]\n", kSettingsType);
    if (!last_folder_.empty()) buffer.appendf("Directory=%s\n", PathToUtf8(last_folder_).c_str());
    if (size_.x > 0 && size_.y > 0) buffer.appendf("Size=%d,%d\n", static_cast<int>(size_.x), static_cast<int>(size_.y));
    for (const auto& bookmark : browser_.Bookmarks()) buffer.appendf("Bookmark=%s\n", PathToUtf8(bookmark).c_str());
    buffer.append("\n");
}

}  // namespace gui
