// Every user action of the interface (menus, toolbar, panels, dialogs, the
// context menu) and every edit shortcut of the viewport becomes one UiCommand
// value, applied later by the application or the document session. The
// alternatives keep a fixed order: the variant index names the command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "application/EditMaterialColorCommand.h"
#include "model/Color.h"
#include "model/Component.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/UnitSettings.h"
#include "tools/ToolId.h"

namespace application {

// The scope an UnhideCommand carries. A command built without naming one unhides with kSelected.
enum class UnhideMode : std::uint32_t {
    kSelected = 0,
    kLast = 1,
    kAll = 2,
};

// The enum's zero value is kSave, yet UnsavedChangesAnswerCommand starts at kCancel. A zeroed enum
// and a default command therefore mean different things, so set the answer explicitly.
enum class UnsavedChangesAnswer : std::uint32_t {
    kSave = 0,
    kDiscard = 1,
    kCancel = 2,
};

// How a path joins the selection: the order the Outliner uses.
enum class SelectPathMode : std::uint32_t {
    kReplace = 0,
    kAdd = 1,
    kToggle = 2,
    kRemove = 3,
};

}  // namespace application

// --- paint and materials
struct SetPaintColorCommand {
    // Absence is a state of its own here: test whether the optional holds a value instead of
    // comparing with some particular colour.
    std::optional<model::Color> color;  // RGBA; empty chooses the default paint
};
struct SetPaintMaterialCommand {
    std::optional<model::Material> material;  // empty: no material
};
// EditMaterialColorCommand: application/EditMaterialColorCommand.h
struct PickMaterialCommand {};

// --- model settings and visibility
struct ChangeModelUnitsCommand {
    // The complete settings record travels, with nothing to say which field changed. A sender
    // altering one unit should start from the current settings.
    model::UnitSettings units;
};
// Like the other empty commands it names no target, so what it acts on is settled when it is
// applied, not when the user clicked.
struct HideCommand {};
struct UnhideCommand {
    application::UnhideMode mode = application::UnhideMode::kSelected;
};
// States the wanted result for one path instead of a toggle, so sending it twice still asks for
// the same state.
struct SetHiddenCommand {
    model::InstancePath path;
    bool hidden = false;
};
struct RenameCommand {
    model::DrawingElement target;
    std::string name;
};
// The three flags travel together and the defaults are not neutral: a default command turns both
// hidden displays off and guides on. To change one flag, fill in the other two from the current
// view.
struct SetViewOptionsCommand {
    bool show_hidden_geometry = false;
    bool show_hidden_objects = false;
    bool show_guides = true;
};
struct DeleteGuidesCommand {};

// --- files, scripts, feedback (applied by the application)
struct OpenModelCommand {};
struct SaveCommand {
    // False is plain Save, which writes without asking to the session's CurrentPath(); that path
    // is empty for a new model.
    bool save_as = false;
};
struct UnsavedChangesAnswerCommand {
    application::UnsavedChangesAnswer answer = application::UnsavedChangesAnswer::kCancel;
};
struct ReplaceProjectAnswerCommand {
    bool replace = false;
};
struct ImportSketchUpCommand {};
struct SaveImageCommand {};
struct RunScriptCommand {};
// Names its file, where RunScriptCommand carries no path.
struct RunScriptFileCommand {
    std::filesystem::path script;
};
// Blocks and single lines stay separate commands because ScriptConsole takes them through separate
// calls, SubmitBlock and SubmitLine.
struct RunConsoleBlockCommand {
    std::string code;
};
struct RunConsoleLineCommand {
    std::string line;
};
struct ClearConsoleCommand {};
struct ReportFeedbackCommand {};
struct SetUsageStatisticsCommand {
    bool enabled = false;
};

// --- editing
struct UndoCommand {};
struct RedoCommand {};
struct EraseCommand {};
struct CopyCommand {};
struct CutCommand {};
struct PasteCommand {};
struct PasteInPlaceCommand {};
struct MakeGroupCommand {};
struct ExplodeCommand {};
// The name arrives only with MakeComponentCommand; this command and CancelMakeComponentCommand
// carry nothing.
struct BeginMakeComponentCommand {};
struct CancelMakeComponentCommand {};
struct MakeComponentCommand {
    std::string name;
};

// --- view, tools and navigation
struct ZoomExtentsCommand {};
struct ActivateToolCommand {
    tools::ToolId tool;
};
struct ChangeAxesCommand {};
struct SelectPathCommand {
    model::InstancePath path;
    application::SelectPathMode mode = application::SelectPathMode::kReplace;
};
struct EditPathCommand {
    model::InstancePath path;
};
struct CloseContextCommand {};
struct DeselectAllCommand {};
// Reports something that has already happened. Travelling as a command keeps its place in the
// order in which the frame's commands are applied.
struct ContextMenuClosedCommand {};
struct QuitCommand {};

using UiCommand = std::variant<
    SetPaintColorCommand,         // 0
    SetPaintMaterialCommand,      // 1
    EditMaterialColorCommand,     // 2
    PickMaterialCommand,          // 3
    ChangeModelUnitsCommand,      // 4
    HideCommand,                  // 5
    UnhideCommand,                // 6
    SetHiddenCommand,             // 7
    RenameCommand,                // 8
    SetViewOptionsCommand,        // 9
    DeleteGuidesCommand,          // 10
    OpenModelCommand,             // 11
    SaveCommand,                  // 12
    UnsavedChangesAnswerCommand,  // 13
    ReplaceProjectAnswerCommand,  // 14
    ImportSketchUpCommand,        // 15
    SaveImageCommand,             // 16
    RunScriptCommand,             // 17
    RunScriptFileCommand,         // 18
    RunConsoleBlockCommand,       // 19
    RunConsoleLineCommand,        // 20
    ClearConsoleCommand,          // 21
    ReportFeedbackCommand,        // 22
    SetUsageStatisticsCommand,    // 23
    UndoCommand,                  // 24
    RedoCommand,                  // 25
    EraseCommand,                 // 26
    CopyCommand,                  // 27
    CutCommand,                   // 28
    PasteCommand,                 // 29
    PasteInPlaceCommand,          // 30
    MakeGroupCommand,             // 31
    ExplodeCommand,               // 32
    BeginMakeComponentCommand,    // 33
    CancelMakeComponentCommand,   // 34
    MakeComponentCommand,         // 35
    ZoomExtentsCommand,           // 36
    ActivateToolCommand,          // 37
    ChangeAxesCommand,            // 38
    SelectPathCommand,            // 39
    EditPathCommand,              // 40
    CloseContextCommand,          // 41
    DeselectAllCommand,           // 42
    ContextMenuClosedCommand,     // 43
    QuitCommand>;                 // 44

// Catches an added or dropped alternative, but not two that swap places, since the count stays 45.
// Append new commands after index 44 and raise this number, so that existing indices keep their
// meaning. A default-constructed UiCommand is not a no-op: it holds index 0, a
// SetPaintColorCommand with no colour, which chooses the default paint.
static_assert(std::variant_size_v<UiCommand> == 45);
