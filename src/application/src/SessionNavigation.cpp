// The session's navigation between editing contexts, its display flags and the
// viewport context menu.
#include <chrono>
#include <utility>

#include "SessionData.h"
#include "tools/PointerGesture.h"
#include "viewport/PickHelper.h"

namespace application {
namespace {

constexpr tools::ToolId kSelectTool{3};

// Uses the steady clock because click times are compared with each other, and a change of the
// system time must not stretch or shrink the interval.
std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Reached from ApplyToolResponse when a tool reports a clicked element. The decision combines that
// element with the clicks HandleInput observed, and the outcome is to open a path, leave the
// current context or do nothing. The editable check comes first because the document is
// dereferenced right after it.
void DocumentSession::DoubleClickNavigation(const std::optional<model::DrawingElement>& element,
                                            cgmath::Point2<float> position) {
    Data& d = *data_;
    if (!d.Availability().editable) return;
    ClickNavigationResult decided = DecideClickNavigation(d.clicks, d.document->editing_path, d.view, d.editing,
                                                          element, position, SteadyNanoseconds());
    if (decided.kind == ClickNavigationKind::kOpen) {
        if (auto opened = NavigateToPath(decided.target, false, SelectPathMode::kReplace); !opened) {
            d.Report(opened.error().message);
        }
    } else if (decided.kind == ClickNavigationKind::kLeave) {
        LeaveContext();
    }
}

// Works in two stages: the plan is made first, and a refused access or failed plan returns with
// the active tool still running. After that the tool is cancelled and the steps are applied, with
// their outcome handed to FinishEdit.
std::expected<void, document::DocumentError> DocumentSession::NavigateToPath(const model::InstancePath& target,
                                                                             bool select, SelectPathMode mode) {
    Data& d = *data_;
    if (auto access = d.Require(5); !access) return access;
    OpenDocument& open = *d.document;
    model::Model& model = open.document.GetModel();
    auto plan = PlanNavigation(model, open.editing_path, open.selection, d.view, target, select, mode);
    if (!plan) return std::unexpected(plan.error());
    // Navigating to where the session already is succeeds without interrupting the active tool.
    if (plan->unchanged) return {};
    d.CancelTool(kCancelInterruption);
    // The steps stop at the first failure, and the error becomes the value given to FinishEdit, so
    // failed and successful navigation finish through the same call. ApplyNavigation needs the
    // walked result, hence the order.
    auto navigate = [&]() -> std::expected<void, document::DocumentError> {
        auto walked = MakePathGroupsUnique(model, *plan);
        if (!walked) return std::unexpected(document::DocumentError{5, walked.error().message});
        if (auto applied = ApplyNavigation(d.editing, open.editing_path, open.selection, model, d.view, *walked,
                                           *plan, mode);
            !applied) {
            return applied;
        }
        // Plain navigation, such as a double click, ends in the select tool; with select set, the
        // tool choice is left alone.
        if (!select) {
            if (auto activated = d.tools.Activate(d.MakeToolContext(), kSelectTool); !activated) {
                return std::unexpected(document::DocumentError{4, activated.error().message});
            }
        }
        return {};
    };
    return FinishEdit(d, d.report, navigate(), false);
}

// Moves up one level. At the outermost context there is no parent, so the call returns before
// cancelling the tool.
void DocumentSession::LeaveContext() {
    Data& d = *data_;
    if (!d.Availability().editable) return;
    auto parent = d.document->editing_path.GetParent();
    if (!parent) return;
    d.CancelTool(kCancelInterruption);
    d.SetEditingPath(*parent);
}

// Works without an open document too: the flags belong to the view, and just the revalidation and
// refresh need a document. Calling it with the current values changes nothing and leaves the tool
// running.
std::expected<void, document::DocumentError> DocumentSession::SetDisplayFlags(bool hidden_geometry,
                                                                              bool hidden_objects, bool guides) {
    Data& d = *data_;
    viewport::View& view = d.view;
    if (view.GetShowHiddenGeometry() == hidden_geometry && view.GetShowHiddenObjects() == hidden_objects &&
        view.GetShowGuides() == guides) {
        return {};
    }
    d.CancelTool(kCancelInterruption);
    view.SetShowHiddenGeometry(hidden_geometry);
    view.SetShowHiddenObjects(hidden_objects);
    view.SetShowGuides(guides);
    if (!d.document) return {};
    // Must follow the setters, since Revalidate is given the view with its new flags. If it
    // returns true, the tool is cancelled again, as the first cancel happened under the old flags.
    if (d.editing.Revalidate(d.document->editing_path, d.document->selection, d.document->document.GetModel(),
                             view)) {
        d.CancelTool(kCancelInterruption);
    }
    d.editing.Refresh(d.document->editing_path, view);
    return {};
}

// Picking and selecting come before any change, so an error leaves the tool, the selection and the
// menu state as they were. Once context_menu is set, HandleInput holds back viewport input. A
// session that is not editable returns success without opening a menu.
std::expected<void, document::DocumentError> DocumentSession::OpenContextMenu(cgmath::Point2<float> position) {
    Data& d = *data_;
    if (!d.Availability().editable) return {};
    OpenDocument& open = *d.document;
    viewport::PickHelper picker = d.view.MakePickHelper(open.editing_path);
    if (auto picked = picker.PickPoint(position, tools::kPointPickTolerance); !picked) {
        return std::unexpected(document::DocumentError{4, picked.error().message});
    }
    auto selection = SelectForContextMenu(open.editing_path, open.selection, picker.GetBestPath());
    if (!selection) return std::unexpected(selection.error());
    d.CancelTool(kCancelInterruption);
    open.selection = std::move(*selection);
    ContextMenuState menu;
    // Incremented before use, so two menus opened in a row at the same position still carry
    // different serials.
    menu.serial = ++d.context_menu_serial;
    menu.position = position;
    d.context_menu = std::move(menu);
    d.report.handled = true;
    return {};
}

}  // namespace application
