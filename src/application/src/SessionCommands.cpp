// Interface commands applied to the session: the access check, then one handler
// per command against the open document. Handlers about to change the model
// cancel the active tool first (an outside change); those that only change the
// selection, the paint settings or the tool cancel it as an interruption. A
// handler that finds nothing to do succeeds without opening an operation.
#include <algorithm>
#include <utility>

#include "SessionData.h"
#include "application/MaterialColorDrag.h"
#include "tools/BuiltinToolTable.h"
#include "tools/Zoom.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

// Position of T among the alternatives of UiCommand, computed at compile time so that it can serve
// as a case label. The fold stops at the first match. T must be one of the alternatives: for any
// other type the index would stay 0, which is the first alternative's.
template <typename T>
constexpr std::size_t kIndex = [] {
    std::size_t index = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::is_same_v<T, std::variant_alternative_t<I, UiCommand>> ? (index = I, true) : false) || ...);
    }(std::make_index_sequence<std::variant_size_v<UiCommand>>{});
    return index;
}();

// Handlers here refuse with error code 5; the text is what distinguishes one refusal from another.
Result Refuse(std::string message) { return std::unexpected(document::DocumentError{5, std::move(message)}); }

}  // namespace

// Closes a model edit. The scenes are synchronised even when the edit failed, and a
// synchronisation error takes precedence over the edit's own. With mark_commit, a successful edit
// is reported as committed even if the synchronisation then fails, because the model has changed
// by then. Callers can thus get an error together with report.committed set.
std::expected<void, document::DocumentError> FinishEdit(EditHost& host, InputReport& report,
                                                        std::expected<void, document::DocumentError> result,
                                                        bool mark_commit) {
    auto synchronised = host.SynchronizeScene();
    if (mark_commit && result) {
        report.handled = true;
        report.committed = true;
    }
    if (!synchronised) return synchronised;
    return result;
}

// Level that ApplyCommand passes to Require before anything else happens. A command not listed
// falls to 5, so a new one starts at the highest level used here until it gets its own case.
int CommandAccessLevel(const UiCommand& command) {
    switch (command.index()) {
        case kIndex<ContextMenuClosedCommand>: return 0;
        case kIndex<QuitCommand>: return 1;
        case kIndex<UndoCommand>:
        case kIndex<RedoCommand>: return 2;
        case kIndex<ActivateToolCommand>: return 3;
        case kIndex<OpenModelCommand>: return 4;
        default: return 5;
    }
}

// The commands exempted here are those that open or complete the naming of a component, and the
// closing of a context menu, which must not discard a name still being entered.
bool ClearsPendingComponentName(const UiCommand& command) {
    const std::size_t index = command.index();
    return index != kIndex<BeginMakeComponentCommand> && index != kIndex<MakeComponentCommand> &&
           index != kIndex<ContextMenuClosedCommand>;
}

// Runs one command's handler against the open document; `d.document` is set.
struct DocumentSession::CommandRun {
    DocumentSession& session;
    Data& d;
    OpenDocument& open;
    model::Model& model;

    // Returns a copy, so the list handed to an operation stays intact if that operation changes
    // the selection.
    std::vector<model::DrawingElement> Selected() const { return open.selection.GetElements(); }

    Result operator()(const SetPaintColorCommand& command) {
        // A refused colour leaves the active tool alone. An accepted one interrupts the tool if it
        // is the paint tool; other tools keep running.
        if (auto set = d.paint.SetColor(command.color); !set) return set;
        if (d.tools.ActiveToolId() == tools::builtin::kPaint) d.CancelTool(kCancelInterruption);
        return {};
    }
    Result operator()(const SetPaintMaterialCommand& command) {
        if (auto available = CheckMaterialAvailable(model, command.material); !available) return available;
        // The material is stored after the paint tool is active, so a failed activation leaves the
        // paint settings as they were.
        if (auto activated = d.ActivateTool(tools::builtin::kPaint); !activated) return activated;
        d.paint.SetMaterial(command.material);
        return {};
    }
    Result operator()(const EditMaterialColorCommand& command) {
        auto changes = CheckMaterialColorEdit(model, command);
        if (!changes) return std::unexpected(changes.error());
        // The check yields false when the edit would change nothing, so the tool is not cancelled
        // for it.
        if (!*changes) return {};
        d.CancelTool(kCancelOutsideChange);
        // Passing the stored drag lets successive colour edits fold into the previous one. The
        // paint settings follow just when the model accepted the colour, which keeps the two in
        // step.
        auto edited = EditMaterialColorInDrag(model, command, d.color_drag);
        if (edited) d.paint.UpdateMaterialColor(command);
        return FinishEdit(d, d.report, std::move(edited), true);
    }
    Result operator()(const PickMaterialCommand&) { return d.ActivateTool(tools::builtin::kPickMaterial); }
    Result operator()(const ChangeModelUnitsCommand& command) {
        return AfterCheck(CheckUnitsChange(model, command.units), false,
                          [&] { return ChangeModelUnits(model, command.units); });
    }
    Result operator()(const HideCommand&) { return Show(HideSelectionRequest(open.editing_path, open.selection)); }
    Result operator()(const UnhideCommand& command) {
        return Show(UnhideRequest(model, open.editing_path, open.selection, open.hide_records, command.mode));
    }
    Result operator()(const SetHiddenCommand& command) { return Show(PathVisibilityRequest(model, command)); }
    Result operator()(const RenameCommand& command) {
        return AfterCheck(CheckRename(model, command), false, [&] { return RenameComponent(model, command); });
    }
    Result operator()(const SetViewOptionsCommand& command) {
        return session.SetDisplayFlags(command.show_hidden_geometry, command.show_hidden_objects, command.show_guides);
    }
    Result operator()(const DeleteGuidesCommand&) {
        const model::Entities context = open.editing_path.GetEntities();
        // The guides are gathered in a list of their own before the first is erased, so the loop
        // does not walk a collection it is changing. Just the guides of the active context are
        // taken.
        const std::vector<model::Guide> guides = context.GetGuides();
        if (guides.empty()) return {};
        d.CancelTool(kCancelOutsideChange);
        // The lambda bounds the operation's lifetime. Whichever return is taken, the operation
        // object is destroyed before FinishEdit synchronises the scenes, and a failed erase leaves
        // without reaching Commit.
        Result result = [&]() -> Result {
            auto operation = model.BeginOperation("Delete guides");
            if (!operation) return Refuse(operation.error().message);
            for (const model::Guide& guide : guides) {
                if (auto erased = context.EraseEntity(*operation, guide); !erased) return Refuse(erased.error().message);
            }
            if (auto committed = operation->Commit(); !committed) return Refuse(committed.error().message);
            return {};
        }();
        return FinishEdit(d, d.report, std::move(result), true);
    }
    Result operator()(const UndoCommand&) { return History(false); }
    Result operator()(const RedoCommand&) { return History(true); }
    Result operator()(const EraseCommand&) {
        // The selection is read inside the lambda, which AfterCheck calls after cancelling the
        // tool, so the deletion works on the selection as the cancel leaves it.
        return AfterCheck(CheckSelectionInContext(open.editing_path, open.selection), true, [&] {
            return DeleteSelection(model, open.editing_path, open.selection, Selected(), "Delete selection");
        });
    }
    Result operator()(const CopyCommand&) {
        auto captured = CaptureSelection(open.editing_path, open.selection);
        if (!captured) return std::unexpected(captured.error());
        // The outer level holds an error, the inner one says whether there was anything to
        // capture. With nothing captured the earlier clipboard entry is kept.
        if (!*captured) return {};
        d.clipboard = std::move(**captured);
        d.report.handled = true;
        // Copying leaves the model untouched, so the input counts as handled but not as a commit.
        d.report.committed = false;
        return {};
    }
    Result operator()(const CutCommand&) {
        // The capture has to come before the deletion, while the elements still exist.
        auto captured = CaptureSelection(open.editing_path, open.selection);
        if (!captured) return std::unexpected(captured.error());
        if (!*captured) return {};
        d.CancelTool(kCancelOutsideChange);
        const std::vector<model::DrawingElement> elements = Selected();
        auto result =
            FinishEdit(d, d.report, DeleteSelection(model, open.editing_path, open.selection, elements, "Cut"), true);
        // A failed scene synchronisation returns an error although the deletion was committed.
        // Testing the report as well puts the cut elements on the clipboard in that case, so they
        // are not lost from both places.
        if (result || d.report.committed) {
            d.clipboard = std::move(**captured);
            d.report.handled = true;
            d.report.committed = true;
        }
        return result;
    }
    Result operator()(const PasteCommand&) {
        if (!d.clipboard) return {};
        // Nothing in the model changes at this point, so the tool is cancelled as an interruption
        // rather than for an outside change. The entry is passed on by const reference and stays
        // on the clipboard for another paste.
        d.CancelTool(kCancelInterruption);
        if (auto begun = d.BeginPaste(*d.clipboard); !begun) return begun;
        d.report.handled = true;
        return {};
    }
    Result operator()(const PasteInPlaceCommand&) {
        if (!d.clipboard) return {};
        d.CancelTool(kCancelOutsideChange);
        auto result = PasteInPlace(model, open.editing_path, open.selection, *d.clipboard);
        // Switching to the select tool is a convenience: its result is dropped, because the paste
        // has already succeeded and should not be reported as failed.
        if (result) (void)d.ActivateTool(tools::builtin::kSelect);
        return FinishEdit(d, d.report, std::move(result), true);
    }
    Result operator()(const MakeGroupCommand&) {
        return AfterCheck(CheckSelectionInContext(open.editing_path, open.selection), true,
                          [&] { return MakeGroup(model, open.editing_path, open.selection, Selected()); });
    }
    Result operator()(const ExplodeCommand&) {
        return AfterCheck(CheckExplodeSelection(open.editing_path, open.selection), true,
                          [&] { return ExplodeSelection(model, open.editing_path, open.selection, Selected()); });
    }
    Result operator()(const BeginMakeComponentCommand&) {
        // Without a usable selection the command succeeds without opening a request, and
        // report.handled is not set.
        if (!IsSelectionInContext(open.editing_path, open.selection)) return {};
        d.CancelTool(kCancelOutsideChange);
        // A filled component_request is the pending name. It starts with a suggestion derived from
        // the model and lasts until MakeComponentCommand succeeds in its check or another command
        // clears it.
        d.component_request = NextComponentName(model);
        d.report.handled = true;
        return {};
    }
    Result operator()(const CancelMakeComponentCommand&) {
        d.component_request.reset();
        return {};
    }
    Result operator()(const MakeComponentCommand& command) {
        auto name = CheckComponentName(model, open.editing_path, open.selection, command.name);
        // A rejected name returns before the request is reset, so the naming stays pending and
        // another name can be tried.
        if (!name) return std::unexpected(name.error());
        d.CancelTool(kCancelOutsideChange);
        d.component_request.reset();
        const std::vector<model::DrawingElement> elements = Selected();
        return FinishEdit(d, d.report,
                          MakeComponent(model, open.editing_path, open.selection, elements, std::move(*name)), true);
    }
    Result operator()(const ZoomExtentsCommand&) {
        const auto& presented = d.scene.GetPresentedScene();
        const cgmath::Size<int> framebuffer = d.view.GetFramebufferSize();
        // The cast makes this a floating-point division: 1920 by 1080 gives about 1.78, where
        // integers would give 1. A zero height, as a minimised window can have, falls back to 1.0
        // instead of dividing by zero.
        const double aspect =
            framebuffer.height > 0 ? static_cast<double>(framebuffer.width) / framebuffer.height : 1.0;
        tools::ZoomExtents(d.view.GetCamera(), presented ? presented->bounds : std::nullopt, aspect, d.VisibleWindow());
        d.report.handled = true;
        return {};
    }
    Result operator()(const ActivateToolCommand& command) { return d.ActivateTool(command.tool); }
    Result operator()(const ChangeAxesCommand&) {
        const std::vector<model::DrawingElement>& selected = open.selection.GetElements();
        // The order of the tests matters: front() needs a non-empty list, and the kind is asked of
        // a valid element.
        if (selected.size() != 1 || !selected.front().IsValid() ||
            selected.front().GetKind() != model::EntityKind::ComponentInstance) {
            return Refuse("Select one component to change its axes");
        }
        return d.ActivateTool(tools::builtin::kChangeAxes);
    }
    Result operator()(const SelectPathCommand& command) {
        // SelectPathCommand and EditPathCommand share NavigateToPath and differ in its second
        // argument. This one passes the command's mode, while the other fixes it to replace.
        if (auto navigated = session.NavigateToPath(command.path, true, command.mode); !navigated) return navigated;
        d.report.handled = true;
        return {};
    }
    Result operator()(const EditPathCommand& command) {
        return session.NavigateToPath(command.path, false, SelectPathMode::kReplace);
    }
    Result operator()(const CloseContextCommand&) {
        session.LeaveContext();
        return {};
    }
    Result operator()(const DeselectAllCommand&) {
        // An empty selection returns early so that a needless deselect does not interrupt the
        // active tool.
        if (open.selection.GetElements().empty()) return {};
        d.CancelTool(kCancelInterruption);
        open.selection.Clear();
        return {};
    }
    // The application's commands (files, scripts, feedback, statistics, quit) and
    // the closed context menu: nothing beyond the common steps.
    template <typename Command>
    Result operator()(const Command&) {
        // Overload resolution prefers a matching non-template handler, so this one takes what is
        // left. A new command type without a handler therefore compiles and succeeds without
        // effect.
        return {};
    }

    // A check that refuses, finds nothing to do (false) or lets the model operation run
    // after the tool is cancelled; then the scenes follow.
    template <typename Operation>
    Result AfterCheck(std::expected<bool, document::DocumentError> checked, bool mark_commit, Operation operation) {
        // The three outcomes of a check are an error, false for nothing to do, and true to go
        // ahead. The operation is called as an argument of FinishEdit, hence after the cancel and
        // before the synchronisation.
        if (!checked) return std::unexpected(checked.error());
        if (!*checked) return {};
        d.CancelTool(kCancelOutsideChange);
        return FinishEdit(d, d.report, operation(), mark_commit);
    }
    // Hide, Unhide and Set hidden: only elements not yet in the wanted state.
    Result Show(std::expected<VisibilityRequest, document::DocumentError> request) {
        if (!request) return std::unexpected(request.error());
        // If three of five elements are already hidden, a hide request goes on with the other two.
        // If none is left, the tool keeps running and no visibility change is attempted.
        std::erase_if(request->elements,
                      [&](const model::DrawingElement& element) { return element.IsHidden() == request->hidden; });
        if (request->elements.empty()) return {};
        d.CancelTool(kCancelOutsideChange);
        return FinishEdit(d, d.report, SetVisibility(model, open.hide_records, *request), false);
    }
    Result History(bool redo) {
        // Tested before the cancel, so asking for a step that does not exist leaves the active
        // tool undisturbed.
        if (!HasHistoryStep(model, redo)) return Refuse("There is no model operation in that history direction");
        d.CancelTool(kCancelOutsideChange);
        return FinishEdit(d, d.report, UndoRedo(model, redo), false);
    }
};

// The access check comes first, so a refused command changes neither the pending name nor the
// context menu. Tool activation is handled ahead of the document test and so works without a
// document; other commands then succeed without effect. CommandRun holds references into the open
// document and lives for this one call.
std::expected<void, document::DocumentError> DocumentSession::ApplyCommand(const UiCommand& command) {
    Data& d = *data_;
    if (auto access = d.Require(CommandAccessLevel(command)); !access) return access;
    if (ClearsPendingComponentName(command)) d.component_request.reset();
    d.context_menu.reset();
    if (const auto* activate = std::get_if<ActivateToolCommand>(&command)) return d.ActivateTool(activate->tool);
    if (!d.document) return {};
    OpenDocument& open = *d.document;
    return std::visit(CommandRun{*this, d, open, open.document.GetModel()}, command);
}

}  // namespace application
