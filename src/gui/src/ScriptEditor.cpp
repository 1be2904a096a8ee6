// The Script Editor window: drawing, toolbar, shortcuts, the unsaved-changes question and
// the actions behind them (files, settings and running: ScriptEditorFiles.cpp).
#include "gui/ScriptEditor.h"

#include <imgui_internal.h>

#include "gui/DialogSupport.h"
#include "gui/Fonts.h"
#include "gui/PathText.h"
#include "gui/ScriptWindowPlaces.h"
#include "gui/Widgets.h"
#include "window/Event.h"

namespace gui {
namespace {

const ImVec4 kMuted{0.722f, 0.761f, 0.784f, 1.0f};
const ImVec4 kError{1.0f, 0.678f, 0.678f, 1.0f};
constexpr float kCodeFontSize = 15.0f;
// ImGui hides what follows "##" but counts it in the ID, which keeps these popups apart from
// others with the same title.
constexpr const char* kRecentPopup = "Recent scripts##ZeltravScriptEditor";
constexpr const char* kUnsavedPopup = "Unsaved script##ZeltravScriptEditor";

ImU32 Pack(float r, float g, float b, float a) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a)); }

}  // namespace

ImScriptEditor::ImScriptEditor() {
    CodeEditor::Palette palette = CodeEditor::DefaultPalette();
    palette[CodeEditor::kDefault] = Pack(0.953f, 0.945f, 0.922f, 1.0f);
    palette[CodeEditor::kBackground] = Pack(0.106f, 0.129f, 0.149f, 1.0f);
    palette[CodeEditor::kCursor] = Pack(1.0f, 0.576f, 0.027f, 1.0f);
    palette[CodeEditor::kSelection] = Pack(0.169f, 0.298f, 0.4f, 1.0f);
    palette[CodeEditor::kLineNumber] = Pack(0.722f, 0.761f, 0.784f, 0.6f);
    palette[CodeEditor::kCurrentLineNumber] = Pack(0.953f, 0.945f, 0.922f, 1.0f);
    editor_.SetPalette(palette);
    // Comparing whole texts, instead of setting a flag on each edit, lets undoing back to the
    // saved text clear the mark again. The callback holds this, so the object must stay at its
    // address for as long as the editor can call it.
    editor_.SetTextChangedCallback([this] { dirty_ = editor_.GetText() != saved_text_; }, std::chrono::milliseconds(0));
}

// Both dialog routing functions ask this about a finished dialog, so a new script dialog kind has
// to be added here or its result goes to the application instead.
bool ImScriptEditor::OwnsDialogKind(std::uint32_t kind) {
    return kind == static_cast<std::uint32_t>(FileDialogKind::OpenScript) ||
           kind == static_cast<std::uint32_t>(FileDialogKind::SaveScriptAs);
}

// Discarding at quit leaves dirty_ set and records the undo position. If the user chose Don't Save
// at position 7, the text counts as settled while the position is 7; an edit that moves it to 8
// brings the question back.
bool ImScriptEditor::HasUnsavedText() const {
    return dirty_ && !(discarded_ && editor_.GetUndoIndex() == discarded_position_);
}

// True means the quit has to wait: the prompt opens in a later Draw, and its answer sends a
// QuitCommand through PerformAction. False lets the quit go ahead.
bool ImScriptEditor::InterceptQuit() {
    if (!HasUnsavedText()) return false;
    pending_action_ = Action::Quit;
    prompt_request_ = true;
    return true;
}

std::string ImScriptEditor::ScriptName() const {
    return current_file_ ? PathToUtf8(current_file_->filename()) : std::string("Untitled");
}

bool ImScriptEditor::DrawMenuItem() {
    if (!ImGui::MenuItem(kTitle, nullptr, open_)) return false;
    open_ = !open_;
    focus_request_ = open_;
    MarkSettingsDirty();
    return true;
}

void ImScriptEditor::Draw(const InterfaceState& state, FilePicker& picker, std::vector<UiCommand>& commands) {
    // Cleared first so that an early return or a closed window can't leave last frame's focus
    // behind.
    focused_ = false;
    if (!state.python_available) return;
    // The request is kept until the picker accepts it, so a refusal just means another try next
    // frame.
    if (dialog_request_ && picker.OpenDialog(*dialog_request_)) dialog_request_.reset();
    // The script remembered in the settings gets one attempt, and only while the editor holds
    // nothing that loading would replace. symlink_status doesn't follow links, so a path that is
    // itself a symbolic link is not reopened.
    if (auto path = std::exchange(pending_open_, std::nullopt)) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(*path, error);
        if (!current_file_ && !dirty_ && !error && std::filesystem::is_regular_file(status)) {
            OpenFile(*path);
            // OpenFile asks for focus; restoring a script must not pull the keyboard to this
            // window.
            focus_request_ = false;
        }
    }
    ShowRunResult(state);

    if (open_) {
        const ImRect place = PlaceScriptWindows(FirstUseArea(first_use_area_)).editor;
        ImGui::SetNextWindowPos(place.Min, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(place.GetSize(), ImGuiCond_FirstUseEver);
        const bool was_open = open_;
        if (ImGui::Begin(kTitle, &open_)) {
            focused_ = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
            DrawToolbar(state, commands);
            if (focused_) {
                HandleShortcuts(state, commands);
                ImGui::CaptureKeyboardFromApp(true);  // typed keys stay away from the viewport's tools
            }
            // Measured after the toolbar and shortcuts, as either may set or clear the message
            // that needs this row.
            const float reserve = message_.empty() ? 0.0f : ImGui::GetFrameHeightWithSpacing();
            if (std::exchange(focus_request_, false)) editor_.RequestFocus();
            bool enter = false;
            // Shift+Enter runs code and must not indent. Repeats count, so holding Enter is
            // treated like pressing it again.
            if (focused_ && !ImGui::GetIO().KeyCtrl && !ImGui::GetIO().KeyShift) {
                enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
            }
            PushFont(kFallbackFont, kCodeFontSize);
            editor_.Render("##Code", ImVec2(0, -reserve), false, ImGuiWindowFlags_NoMove);
            PopFont();
            // Runs after Render, because AutoIndent looks at the line above the cursor and needs
            // the new line to be in place.
            if (enter) AutoIndent();
            if (!message_.empty()) {
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(kError, "%s", message_.c_str());
            }
        }
        ImGui::End();
        // Catches the title bar's close button; the menu item marks the settings itself.
        if (was_open && !open_) MarkSettingsDirty();
    }
    // Drawn outside the window and its open_ check, so a quit can ask about unsaved text while the
    // editor is closed.
    DrawUnsavedPrompt(commands);
}

void ImScriptEditor::DrawToolbar(const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (ImGui::Button("New")) RequestAction(Action::New, commands);
    ItemTooltip("Ctrl+N");
    ImGui::SameLine();
    if (ImGui::Button("Open...")) RequestAction(Action::Open, commands);
    ItemTooltip("Ctrl+O");
    ImGui::SameLine();
    ImGui::BeginDisabled(recent_.empty());
    if (ImGui::Button("Recent")) ImGui::OpenPopup(kRecentPopup);
    ImGui::EndDisabled();
    ItemTooltip("Reopen a recently used script");
    DrawRecentPopup(commands);
    ImGui::SameLine();
    if (ImGui::Button("Save")) SaveCurrent();
    ItemTooltip("Ctrl+S");
    ImGui::SameLine();
    if (ImGui::Button("Save As...")) BeginSaveAs(Action::None);
    ItemTooltip("Ctrl+Shift+S");
    ImGui::SameLine();
    ImGui::BeginDisabled(!state.ready);
    if (ImGui::Button("Run")) RunRule(state, commands);
    ItemTooltip("F5: save and run in the open model");
    ImGui::SameLine();
    if (ImGui::Button("Run Selection")) RunSelectionOrLine(state, commands);
    ItemTooltip("Shift+Enter: run the selection, or the current line, in the console");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(kMuted, "%s%s", ScriptName().c_str(), dirty_ ? " *" : "");
}

void ImScriptEditor::DrawRecentPopup(std::vector<UiCommand>& commands) {
    if (!ImGui::BeginPopup(kRecentPopup)) return;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(PathToUtf8(recent_[i]).c_str())) {
            // A copy, because opening a script reorders or erases entries of recent_. The loop
            // stops after the request for the same reason, and PopID comes first to keep the ID
            // stack balanced.
            pending_recent_ = recent_[i];
            ImGui::PopID();
            RequestAction(Action::OpenRecent, commands);
            break;
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Clear Recent")) {
        recent_.clear();
        MarkSettingsDirty();
    }
    ImGui::EndPopup();
}

void ImScriptEditor::HandleShortcuts(const InterfaceState& state, std::vector<UiCommand>& commands) {
    using window::kModControl;
    using window::kModShift;
    // F5, counted from F1. The chain lets at most one shortcut act per frame.
    if (KeyChordPressed(window::key::kF1 + 4, 0)) RunRule(state, commands);
    else if (KeyChordPressed(window::key::kEnter, kModShift) || KeyChordPressed(window::key::kKpEnter, kModShift))
        RunSelectionOrLine(state, commands);
    else if (KeyChordPressed('S', kModControl | kModShift)) BeginSaveAs(Action::None);
    else if (KeyChordPressed('S', kModControl)) SaveCurrent();
    else if (KeyChordPressed('O', kModControl)) RequestAction(Action::Open, commands);
    else if (KeyChordPressed('N', kModControl)) RequestAction(Action::New, commands);
}

void ImScriptEditor::DrawUnsavedPrompt(std::vector<UiCommand>& commands) {
    // ImGui derives popup IDs from the ID stack, so OpenPopup is called here, at the same level as
    // BeginPopupModal. Callers inside the window only set the flag.
    if (std::exchange(prompt_request_, false)) ImGui::OpenPopup(kUnsavedPopup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kUnsavedPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Save changes to %s?", ScriptName().c_str());
    ImGui::TextColored(kMuted, "Your changes are lost if you don't save them.");
    ImGui::Spacing();
    const DialogButtonsPressed pressed = DialogButtonRow({"Save", true, true, "Don't Save"});
    if (pressed.primary || pressed.secondary || pressed.cancel) {
        ImGui::CloseCurrentPopup();
        const Action action = std::exchange(pending_action_, Action::None);
        if (pressed.primary) {
            // An untitled script needs a name first, so the action travels through after_save_ and
            // runs when the dialog returns. If SaveFile fails, the action is dropped and message_
            // tells why.
            if (!current_file_) BeginSaveAs(action);
            else if (!dirty_ || SaveFile(*current_file_)) PerformAction(action, commands);
        } else if (pressed.secondary) {
            if (action == Action::Quit) {
                // Recorded before the QuitCommand goes out, so that InterceptQuit lets the quit
                // through when asked again.
                discarded_position_ = editor_.GetUndoIndex();
                discarded_ = true;
            }
            PerformAction(action, commands);
        }
        // Cancelling forgets the chosen script too.
        if (action == Action::OpenRecent && !pressed.secondary && !pressed.primary) pending_recent_.reset();
    }
    ImGui::EndPopup();
}

// Gate for actions that would lose the text. With unsaved changes the action waits in
// pending_action_ for the prompt's answer; otherwise it runs at once.
void ImScriptEditor::RequestAction(Action action, std::vector<UiCommand>& commands) {
    if (!HasUnsavedText()) return PerformAction(action, commands);
    pending_action_ = action;
    prompt_request_ = true;
}

// Carries out an action without asking, so callers settle unsaved changes first. Opening only
// queues a dialog request, which Draw passes to the picker; running and quitting only append a
// command.
void ImScriptEditor::PerformAction(Action action, std::vector<UiCommand>& commands) {
    switch (action) {
        case Action::New: LoadText({}, std::nullopt); break;
        case Action::Open:
            dialog_request_ = FileDialogRequest{static_cast<std::uint32_t>(FileDialogKind::OpenScript),
                                                current_file_ ? current_file_->parent_path() : std::filesystem::path(),
                                                {}, false};
            break;
        case Action::OpenRecent:
            if (auto path = std::exchange(pending_recent_, std::nullopt)) OpenFile(*path);
            break;
        case Action::Run:
            if (current_file_) {
                editor_.ClearMarkers();
                message_.clear();
                commands.emplace_back(RunScriptFileCommand{*current_file_});
            }
            break;
        case Action::Quit: commands.emplace_back(QuitCommand{}); break;
        case Action::None: break;
    }
}

// The run command carries just a path, so the text has to reach the disk first; a failed save
// cancels the run. This tests dirty_ and not HasUnsavedText, so changes discarded at a quit are
// saved as well. An untitled script goes through Save As and runs once that succeeds.
void ImScriptEditor::RunRule(const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (!state.ready) return;
    if (!current_file_) return BeginSaveAs(Action::Run);
    if (!dirty_ || SaveFile(*current_file_)) PerformAction(Action::Run, commands);
}

void ImScriptEditor::SaveCurrent() {
    if (!current_file_) return BeginSaveAs(Action::None);
    if (dirty_) SaveFile(*current_file_);
}

// Replaces any earlier follow-up and any dialog request still waiting. Passing Action::None
// therefore makes it a plain save, with nothing left over from before.
void ImScriptEditor::BeginSaveAs(Action follow_up) {
    after_save_ = follow_up;
    dialog_request_ = FileDialogRequest{static_cast<std::uint32_t>(FileDialogKind::SaveScriptAs),
                                        current_file_ ? current_file_->parent_path() : std::filesystem::path(),
                                        current_file_ ? current_file_->filename() : std::filesystem::path("untitled.py"),
                                        false};
}

// Receives the results of the two script dialogs. A cancelled dialog has no path: Open then does
// nothing, and Save As ends at the last line.
void ImScriptEditor::HandleDialogResult(const FileDialogResult& result, std::vector<UiCommand>& commands) {
    if (result.kind == static_cast<std::uint32_t>(FileDialogKind::OpenScript) && result.path) {
        OpenFile(*result.path);
    } else if (result.kind == static_cast<std::uint32_t>(FileDialogKind::SaveScriptAs) && result.path &&
               SaveFile(*result.path)) {
        // Emptied before the action runs, so the follow-up happens once.
        PerformAction(std::exchange(after_save_, Action::None), commands);
        return;
    }
    // Reached when saving was cancelled or failed. After F5 on an untitled script and Cancel, this
    // forgets the run, so a later save doesn't start it.
    if (result.kind == static_cast<std::uint32_t>(FileDialogKind::SaveScriptAs)) after_save_ = Action::None;
}

}  // namespace gui
