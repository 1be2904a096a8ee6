// The one file dialog of the interface: the file browser in a modal popup, asked for a
// file of a given kind by the application (kinds 0 to 4) or the script editor (5 and 6).
// It turns the confirmed name into a full path (the kind's default extension, a question
// before replacing an image or a script) and keeps the outcome until its owner takes it.
// It persists the last folder, the dialog size and the bookmarks in the settings file's
// "[ZeltravFileDialog][State]" section.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "application/UserInterface.h"
#include "gui/FileBrowser.h"

namespace gui {

enum class FileDialogKind : std::uint32_t {
    OpenModel = 0,
    SaveProjectAs = 1,
    ImportSketchUp = 2,
    ExportImage = 3,
    RunScript = 4,
    OpenScript = 5,
    SaveScriptAs = 6,
};

// Per kind: title, filter string, confirm button, extension appended to a name without
// one (empty: none), whether an existing file is only replaced after a question. Any
// other kind is "Select file", ".*", "OK".
struct FileDialogKindInfo {
    const char* title;
    const char* filter;
    const char* button;
    const char* default_extension;
    bool ask_before_replacing;
};
const FileDialogKindInfo& KindInfo(std::uint32_t kind);

using FileDialogRequest = application::FileDialogRequest;
using FileDialogResult = application::FileDialogResult;

class FilePicker {
public:
    static constexpr const char* kKey = "ZeltravFilePicker";
    static constexpr const char* kSettingsType = "ZeltravFileDialog";

    explicit FilePicker(const std::filesystem::path& mounts_file = kMountsFile);

    // False (nothing changes) while open or while a result waits to be taken.
    bool OpenDialog(FileDialogRequest request);
    // One frame of the dialog; nothing while not open.
    void Draw();
    bool IsOpen() const { return request_.has_value(); }
    std::optional<std::uint32_t> PeekResultKind() const;
    // The finished dialog's kind and path (none when cancelled), once.
    std::optional<FileDialogResult> TakeResult();
    // Closes the dialog and drops a waiting result and a pending replacement.
    void Close();

    // --- settings section
    void RegisterSettingsHandler();  // in the current context, once
    void ReadSettingsLine(std::string_view line);
    void WriteSettings(ImGuiTextBuffer& buffer) const;

    // The request's folder, else the last folder, else Documents, else Home, else ".".
    std::filesystem::path StartFolder() const;

    ImFileBrowser& Browser() { return browser_; }
    const std::filesystem::path& LastFolder() const { return last_folder_; }
    ImVec2 Size() const { return size_; }
    const std::optional<std::filesystem::path>& PendingReplacement() const { return pending_replacement_; }
    // The popup's name: title + "##ZeltravFilePicker".
    static std::string PopupName(std::uint32_t kind);

private:
    void Accept(std::filesystem::path chosen);
    void Finish(std::optional<std::filesystem::path> path);
    bool DrawReplacePrompt();
    void CloseAll();

    ImFileBrowser browser_;
    std::optional<FileDialogRequest> request_;
    std::uint32_t result_kind_ = 0;
    std::optional<std::filesystem::path> result_path_;
    bool result_ready_ = false;
    std::optional<std::filesystem::path> pending_replacement_;
    std::filesystem::path last_folder_;
    ImVec2 size_{0, 0};
    std::string default_file_name_;
    bool open_pending_ = false;
    bool open_replace_prompt_ = false;
};

}  // namespace gui
