// The frame's interface commands and the file dialog's result, applied after the
// frame was rendered. The application keeps the commands that need its own
// services (file dialogs, saving with the unsaved-changes and replace questions,
// scripts, the console, feedback, statistics, quit); the session applies the rest.
//
// Saving for the unsaved-changes question: a quit or a parked open waits; the Save
// answer sets "save from prompt"; a successful save then continues the waiting
// action, while Cancel, a failed save, a refused replace or a save dialog that ends
// without a file drops it.
#include <string>
#include <system_error>
#include <utility>

#include "ApplicationServices.h"
#include "application/Application.h"
#include "project/ProjectPaths.h"

namespace application {
namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The proposed file name: the document's own name with `extension`, else
// "Untitled" with it.
std::filesystem::path ProposedName(const std::filesystem::path& file_name, const char* extension) {
    std::filesystem::path name = file_name.empty() ? std::filesystem::path("Untitled") : file_name;
    name.replace_extension(extension);
    return name;
}

}  // namespace

// ---- commands -------------------------------------------------------------------------------

// In the order the interface appended them; a failing command is reported and the next
// still runs.
// A command the interface gives while an agent's call runs comes from that call's input:
// the interface took it, and what the command came to joins the call's report.
void Application::ApplyCommands(const std::vector<UiCommand>& commands) {
    for (const UiCommand& command : commands) {
        AgentCallRecord* record = ActiveAgentCall();
        if (record) session_->ClearInputReport();
        ApplyUiCommand(command);
        if ((record = ActiveAgentCall()) != nullptr) {
            record->result.handled = true;
            AddInputReport(record->result, session_->LastInputReport());
        }
    }
}

void Application::OpenFileDialog(std::uint32_t kind, std::filesystem::path default_name) {
    interface_->OpenFileDialog(FileDialogRequest{kind, last_dialog_folder_, std::move(default_name), false});
}

void Application::ApplyUiCommand(const UiCommand& command) {
    if (std::holds_alternative<OpenModelCommand>(command)) {
        OpenFileDialog(kOpenModel, {});
    } else if (const auto* save = std::get_if<SaveCommand>(&command)) {
        ApplySave(save->save_as);
    } else if (const auto* answer = std::get_if<UnsavedChangesAnswerCommand>(&command)) {
        if (answer->answer == UnsavedChangesAnswer::kSave) {
            save_from_prompt_ = true;
            ApplySave(false);
        } else if (answer->answer == UnsavedChangesAnswer::kDiscard) {
            ContinuePendingAction();
        } else {
            ForgetPendingAction();
        }
    } else if (const auto* replace = std::get_if<ReplaceProjectAnswerCommand>(&command)) {
        const std::optional<std::filesystem::path> destination = std::exchange(pending_replace_destination_, std::nullopt);
        if (replace->replace && destination && SaveTo(*destination)) return;
        DropPendingAction();
    } else if (std::holds_alternative<ImportSketchUpCommand>(command)) {
        if (session_->InterfaceState().import_enabled) OpenFileDialog(kImportSketchUp, {});
    } else if (std::holds_alternative<SaveImageCommand>(command)) {
        const gui::InterfaceState state = session_->InterfaceState();
        if (state.export_enabled) {
            OpenFileDialog(kExportImage, ProposedName(std::filesystem::path(std::u8string(
                                                          state.file_name.begin(), state.file_name.end())),
                                                      ".png"));
        }
    } else if (std::holds_alternative<RunScriptCommand>(command)) {
        if (runtime_) OpenFileDialog(kRunScript, {});
    } else if (const auto* script = std::get_if<RunScriptFileCommand>(&command)) {
        queued_script_ = QueuedScript{script->script, false};
    } else if (const auto* block = std::get_if<RunConsoleBlockCommand>(&command)) {
        if (console_) console_->SubmitBlock(block->code);
    } else if (const auto* line = std::get_if<RunConsoleLineCommand>(&command)) {
        if (console_) console_->SubmitLine(line->line);
    } else if (std::holds_alternative<ClearConsoleCommand>(command)) {
        if (console_) console_->Clear();
    } else if (std::holds_alternative<ReportFeedbackCommand>(command)) {
        feedback_capture_requested_ = true;
    } else if (const auto* statistics = std::get_if<SetUsageStatisticsCommand>(&command)) {
        if (statistics_) statistics_->SetEnabled(statistics->enabled);
    } else if (std::holds_alternative<QuitCommand>(command)) {
        window_->RequestQuit();
    } else if (auto applied = session_->ApplyCommand(command); !applied) {
        session_->ReportError(applied.error());
    }
}

// Save, or Save As: a document that is not a project file yet (a new model, an
// opened SketchUp file) always asks for a file name.
void Application::ApplySave(bool save_as) {
    if (!session_->InterfaceState().has_document) return;
    const std::filesystem::path path = session_->CurrentPath();
    if (save_as || !project::IsProjectPath(path)) {
        OpenFileDialog(kSaveProject, ProposedName(path.filename(), ".zelt"));
        return;
    }
    if (!SaveTo(path) && save_from_prompt_) DropPendingAction();
}

bool Application::SaveTo(const std::filesystem::path& path) {
    if (auto saved = session_->Save(path); !saved) {
        session_->ReportError(saved.error());
        return false;
    }
    last_dialog_folder_ = path.parent_path();
    if (save_from_prompt_) ContinuePendingAction();
    return true;
}

void Application::ContinuePendingAction() {
    save_from_prompt_ = false;
    if (quit_pending_) {
        quit_pending_ = false;
        window_->Quit();
        return;
    }
    if (auto resumed = session_->ResolvePendingOpen(true); !resumed) session_->ReportError(resumed.error());
}

void Application::DropPendingAction() {
    if (save_from_prompt_) ForgetPendingAction();
}

void Application::ForgetPendingAction() {
    save_from_prompt_ = false;
    quit_pending_ = false;
    (void)session_->ResolvePendingOpen(false);
}

// ---- file dialogs ---------------------------------------------------------------------------

void Application::ApplyFileDialogResult() {
    const auto result = interface_->TakeFileDialogResult();
    if (!result) return;
    if (!result->path) {
        if (result->kind == kSaveProject) DropPendingAction();
        return;
    }
    std::filesystem::path path = *result->path;
    switch (result->kind) {
        case kOpenModel:
            if (auto opened = session_->BeginOpen(path)) {
                last_dialog_folder_ = path.parent_path();
            } else {
                session_->ReportError(opened.error());
            }
            break;
        case kSaveProject: {
            auto destination = project::NormalizeProjectDestination(path);
            if (!destination) {
                session_->ReportError(destination.error());
                DropPendingAction();
                break;
            }
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::status(*destination, error);
            if (std::filesystem::exists(status)) {
                pending_replace_destination_ = *destination;
            } else if (status.type() == std::filesystem::file_type::not_found) {
                if (!SaveTo(*destination)) DropPendingAction();
            } else {
                session_->ReportError("Could not check the project destination: " + error.message());
                DropPendingAction();
            }
            break;
        }
        case kImportSketchUp:
            if (auto imported = session_->BeginImport(path)) {
                last_dialog_folder_ = path.parent_path();
            } else {
                session_->ReportError(imported.error());
            }
            break;
        case kExportImage:
            if (!path.has_extension()) path += ".png";
            if (LowerAscii(path.extension().string()) == ".png") {
                last_dialog_folder_ = path.parent_path();
                snapshot_queue_.push_back({path, SnapshotKind::Viewport, false});
            } else {
                session_->ReportError("Image output must use the .png extension.");
            }
            break;
        case kRunScript:
            last_dialog_folder_ = path.parent_path();
            queued_script_ = QueuedScript{path, true};
            break;
        default:
            break;
    }
}

}  // namespace application
