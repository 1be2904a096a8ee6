// Interface commands applied to the session: the access check, and the handlers of
// the viewport's edit commands.
#include <utility>

#include "SessionData.h"
#include "tools/Zoom.h"

namespace application {
namespace {

constexpr tools::ToolId kSelectTool{3};

template <typename T>
constexpr std::size_t kIndex = [] {
    std::size_t index = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::is_same_v<T, std::variant_alternative_t<I, UiCommand>> ? (index = I, true) : false) || ...);
    }(std::make_index_sequence<std::variant_size_v<UiCommand>>{});
    return index;
}();

}  // namespace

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

namespace {

bool ClearsPendingComponentName(const UiCommand& command) {
    const std::size_t index = command.index();
    return index != kIndex<BeginMakeComponentCommand> && index != kIndex<MakeComponentCommand> &&
           index != kIndex<ContextMenuClosedCommand>;
}

}  // namespace

std::expected<void, document::DocumentError> DocumentSession::ApplyCommand(const UiCommand& command) {
    Data& d = *data_;
    if (auto access = d.Require(CommandAccessLevel(command)); !access) return access;
    if (ClearsPendingComponentName(command)) d.component_request.reset();
    d.context_menu.reset();
    if (!d.document) return {};
    OpenDocument& open = *d.document;
    model::Model& model = open.document.GetModel();
    const auto selected = [&] { return open.selection.GetElements(); };

    switch (command.index()) {
        case kIndex<UndoCommand>:
        case kIndex<RedoCommand>: {
            const bool redo = command.index() == kIndex<RedoCommand>;
            if (!HasHistoryStep(model, redo)) {
                return std::unexpected(document::DocumentError{5, "There is no model operation in that history direction"});
            }
            d.CancelTool(kCancelOutsideChange);
            return FinishEdit(d, d.report, UndoRedo(model, redo), false);
        }
        case kIndex<EraseCommand>:
        case kIndex<MakeGroupCommand>: {
            auto checked = CheckSelectionInContext(open.editing_path, open.selection);
            if (!checked) return std::unexpected(checked.error());
            if (!*checked) return {};
            d.CancelTool(kCancelOutsideChange);
            const std::vector<model::DrawingElement> elements = selected();
            auto result = command.index() == kIndex<EraseCommand>
                              ? DeleteSelection(model, open.editing_path, open.selection, elements, "Delete selection")
                              : MakeGroup(model, open.editing_path, open.selection, elements);
            return FinishEdit(d, d.report, std::move(result), true);
        }
        case kIndex<CopyCommand>: {
            auto captured = CaptureSelection(open.editing_path, open.selection);
            if (!captured) return std::unexpected(captured.error());
            if (!*captured) return {};
            d.clipboard = std::move(**captured);
            d.report.handled = true;
            d.report.committed = false;
            return {};
        }
        case kIndex<CutCommand>: {
            auto captured = CaptureSelection(open.editing_path, open.selection);
            if (!captured) return std::unexpected(captured.error());
            if (!*captured) return {};
            d.CancelTool(kCancelOutsideChange);
            const std::vector<model::DrawingElement> elements = selected();
            auto result = FinishEdit(d, d.report,
                                     DeleteSelection(model, open.editing_path, open.selection, elements, "Cut"), true);
            if (result || d.report.committed) {
                d.clipboard = std::move(**captured);
                d.report.handled = true;
                d.report.committed = true;
            }
            return result;
        }
        case kIndex<PasteCommand>: {
            if (!d.clipboard) return {};
            d.CancelTool(kCancelInterruption);
            if (auto begun = d.BeginPaste(*d.clipboard); !begun) return begun;
            d.report.handled = true;
            return {};
        }
        case kIndex<PasteInPlaceCommand>: {
            if (!d.clipboard) return {};
            d.CancelTool(kCancelOutsideChange);
            auto result = PasteInPlace(model, open.editing_path, open.selection, *d.clipboard);
            if (result) (void)d.ActivateTool(kSelectTool);
            return FinishEdit(d, d.report, std::move(result), true);
        }
        case kIndex<ZoomExtentsCommand>: {
            const auto& presented = d.scene.GetPresentedScene();
            const cgmath::Size<int> framebuffer = d.view.GetFramebufferSize();
            const double aspect =
                framebuffer.height > 0 ? static_cast<double>(framebuffer.width) / framebuffer.height : 1.0;
            tools::ZoomExtents(d.view.GetCamera(), presented ? presented->bounds : std::nullopt, aspect);
            d.report.handled = true;
            return {};
        }
        default:
            // The interface's other commands arrive with the interface.
            return {};
    }
}

}  // namespace application
