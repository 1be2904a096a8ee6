// The Script Editor window: one Python file in the code editor, saved atomically, run in
// the open model or sent line by line to the console, with an unsaved-changes question
// (also at quit), the 8 most recent scripts and the "[ZeltravScriptEditor][State]"
// settings section. It runs nothing itself: running emits interface commands.
// It opens only text (well-formed UTF-8 without NUL bytes, never a project or a
// SketchUp file) and never writes over a file whose leading bytes changed since it
// read them, so a binary file cannot be opened and rewritten as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "application/UiCommand.h"
#include "gui/CodeEditor.h"
#include "gui/FilePicker.h"
#include "gui/InterfaceState.h"

namespace gui {

class ImScriptEditor {
public:
    enum class Action : std::uint32_t { None = 0, New = 1, Open = 2, OpenRecent = 3, Run = 4, Quit = 5 };
    static constexpr const char* kSettingsType = "ZeltravScriptEditor";
    static constexpr const char* kTitle = "\xEE\x80\x87  Script Editor###Script Editor";
    static constexpr std::size_t kMaxRecent = 8;
    // Larger files are refused ("Could not open <name>.") instead of being read whole.
    static constexpr std::uintmax_t kMaxFileSize = 16u << 20;
    // How many leading bytes of the open file must still be on disk, unchanged, before
    // a save writes over it.
    static constexpr std::size_t kGuardedLeadBytes = 4096;
    // Writes a script whole; false leaves the old file as it was.
    using Writer = std::function<bool(const std::filesystem::path&, std::string_view)>;

    ImScriptEditor();

    // --- called by the interface object
    void RegisterSettingsHandler();  // in the current context, once
    bool DrawMenuItem();             // the Window menu's toggle; true when clicked
    void Draw(const InterfaceState& state, FilePicker& picker, std::vector<UiCommand>& commands);
    // The viewport the window first opens over (the main viewport's work area until set).
    void SetFirstUseArea(const ImRect& area) { first_use_area_ = area; }
    static bool OwnsDialogKind(std::uint32_t kind);
    void HandleDialogResult(const FileDialogResult& result, std::vector<UiCommand>& commands);
    bool IsFocused() const { return focused_; }
    // With unsaved text: asks about it (the answer may emit QuitCommand) and returns true.
    bool InterceptQuit();

    // --- settings section
    void ReadSettingsLine(std::string_view line);
    void WriteSettings(ImGuiTextBuffer& buffer) const;

    // --- state (tests and the interface read it)
    CodeEditor& Editor() { return editor_; }
    bool IsOpen() const { return open_; }
    void SetOpen(bool open) { open_ = open; }
    const std::optional<std::filesystem::path>& CurrentFile() const { return current_file_; }
    const std::vector<std::filesystem::path>& Recent() const { return recent_; }
    const std::optional<std::filesystem::path>& PendingOpen() const { return pending_open_; }
    const std::optional<FileDialogRequest>& DialogRequest() const { return dialog_request_; }
    bool IsDirty() const { return dirty_; }
    bool HasUnsavedText() const;
    const std::string& Message() const { return message_; }
    void SetWriter(Writer writer) { writer_ = std::move(writer); }
    // Opens a script now (as a recent entry would). A file that is not text, or any
    // .zelt or .skp file, is refused with "<name> is not a text file; the Script
    // Editor opens Python scripts." and leaves the editor and its recent list without it.
    void OpenFile(const std::filesystem::path& path);

private:
    void DrawToolbar(const InterfaceState& state, std::vector<UiCommand>& commands);
    void DrawRecentPopup(std::vector<UiCommand>& commands);
    void HandleShortcuts(const InterfaceState& state, std::vector<UiCommand>& commands);
    void DrawUnsavedPrompt(std::vector<UiCommand>& commands);
    void RequestAction(Action action, std::vector<UiCommand>& commands);
    void PerformAction(Action action, std::vector<UiCommand>& commands);
    void RunRule(const InterfaceState& state, std::vector<UiCommand>& commands);
    void SaveCurrent();
    bool SaveFile(const std::filesystem::path& path);
    // The message that refuses writing over `path`, or nothing when it may be written.
    std::optional<std::string> RefuseOverwrite(const std::filesystem::path& path) const;
    void BeginSaveAs(Action follow_up);
    void LoadText(std::string_view text, std::optional<std::filesystem::path> path);
    void RememberRecent(const std::filesystem::path& path);
    void RunSelectionOrLine(const InterfaceState& state, std::vector<UiCommand>& commands);
    void AutoIndent();
    void ShowRunResult(const InterfaceState& state);
    std::string ScriptName() const;

    CodeEditor editor_;
    bool open_ = false;
    ImRect first_use_area_;
    bool focus_request_ = false;
    bool focused_ = false;
    std::optional<std::filesystem::path> current_file_;
    std::vector<std::filesystem::path> recent_;
    std::optional<std::filesystem::path> pending_open_;
    std::optional<std::filesystem::path> pending_recent_;
    std::string saved_text_;
    // The first kGuardedLeadBytes bytes of the current file as last read or written.
    std::string disk_lead_;
    bool dirty_ = false;
    std::uint64_t discarded_position_ = 0;
    bool discarded_ = false;
    std::optional<FileDialogRequest> dialog_request_;
    Action after_save_ = Action::None;
    Action pending_action_ = Action::None;
    bool prompt_request_ = false;
    std::uint64_t last_run_serial_ = 0;
    std::string message_;
    Writer writer_;
};

// Right after the picker's frame: a finished Open script or Save script as dialog goes to
// the editor in the same frame. True when one was handed over.
bool HandScriptDialogResult(FilePicker& picker, ImScriptEditor& editor, std::vector<UiCommand>& commands);
// What the application takes after the frame: a finished dialog of any other kind.
std::optional<FileDialogResult> TakeApplicationDialogResult(FilePicker& picker);

// Same file: device and inode when both can be read, else equal paths.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace gui
