// The session's input: the gates in front of the tools, routing a viewport event to
// them, applying what they answer, and the cursor the viewport shows.
#include <utility>

#include "SessionData.h"
#include "application/FrameRecording.h"

namespace application {
namespace {

constexpr tools::ToolId kSelectTool{3};
constexpr tools::ToolId kPasteTool{15};
constexpr tools::ToolId kPaintTool{17};

// Inherits the call operator of each lambda it is built from, so std::visit can pick the handler
// by the type held in the routed result. It has no constructor and no deduction guide, so it
// relies on C++20 deducing the template arguments from the brace list.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace

// The early returns are ordered by priority: an open context menu blocks everything, then Escape
// goes to a running import, then a pending component request blocks the rest. What passes is
// routed, and the answer is applied here or in ApplyToolResponse.
void DocumentSession::HandleInput(const InputEvent& event, InterfaceCapture capture, cgmath::Size<int> framebuffer,
                                  float pixel_scale) {
    Data& d = *data_;
    if (!d.initialized) return;
    if (d.context_menu) {
        if (event.kind == InputEventKind::kFocusLost) d.CancelTool(kCancelInterruption);
        return;
    }
    const bool escape = IsEscapePress(event, capture);
    // Tested before the component request, so one Escape press cancels the import and leaves a
    // request that is also pending in place.
    if (escape && d.import_placement.IsEngaged()) {
        d.import_placement.RequestCancel();
        return;
    }
    if (d.component_request) {
        if (escape) d.component_request.reset();
        return;
    }
    // The view is resized before anything uses positions. Dividing by the returned scale gives
    // logical pixels: x = 300 at scale 2 becomes 150.
    const float scale = ResizeView(d.view, framebuffer, pixel_scale);
    const cgmath::Point2<float> logical{event.position.x / scale, event.position.y / scale};
    // Observed ahead of the returns below, because DoubleClickNavigation later decides from this
    // click history.
    d.clicks.Observe(event, capture, logical);
    if ((capture.mouse || capture.keyboard) && d.tools.ActiveToolId() == kSelectTool) {
        d.CancelTool(kCancelInterruption);
    }
    // While a drag holds the pointer, Escape skips this branch and is routed to the tool, so it
    // ends the drag instead of leaving the context.
    if (escape && d.tools.ActiveToolId() == kSelectTool && !d.tools.IsPointerCaptured()) {
        LeaveContext();
        return;
    }
    const tools::ToolId tool_before = d.tools.ActiveToolId();
    ViewportInputResult routed = RouteViewportInput(d.input, d.tools, d.MakeToolContext(), event, capture);
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](tools::ToolResult& result) { ApplyToolResponse(std::move(result)); },
                   [&](UiCommand& command) {
                       if (auto applied = ApplyCommand(command); !applied) d.Report(applied.error().message);
                   },
                   [&](ContextMenuRequest& request) {
                       if (auto opened = OpenContextMenu(request.position); !opened) {
                           d.Report(opened.error().message);
                       }
                   },
                   [&](InputReportReset) { d.report = {}; },
               },
               routed);
    // A tool's shortcut key took the input even though no tool answered it.
    if (d.tools.ActiveToolId() != tool_before) d.report.handled = true;
    if (d.tools.BaseToolId() != kPasteTool) d.import_placement.ClearNotes();
}

// Synchronizes before looking at the error, so a failed tool call still brings the session in line
// with the model.
void DocumentSession::ApplyToolResponse(tools::ToolResult result) {
    Data& d = *data_;
    if (result && result->changes) d.AdoptImportNotes();
    d.Synchronize(SyncKind::kAfterEdit);
    d.report = {};
    if (!result) {
        d.Report("Tool input failed: " + result.error().message);
        return;
    }
    tools::ToolResponse& response = *result;
    if (auto* picked = std::get_if<tools::PickedMaterial>(&response.action)) d.paint.SetMaterial(picked->material);
    if (response.changes && d.tools.BaseToolId() == kPaintTool && d.document) {
        d.paint.AdoptMatchingMaterial(d.document->document.GetModel());
    }
    if (auto* clicked = std::get_if<tools::ClickedElement>(&response.action)) {
        DoubleClickNavigation(clicked->element, clicked->position);
    }
    if (d.tools.BaseToolId() != kPasteTool) d.import_placement.ClearNotes();
    // Assigned last, so the tool's response decides the report even if DoubleClickNavigation has
    // just passed d.report to FinishEdit.
    d.report = MakeInputReport(response);
}

CursorChoice DocumentSession::CursorRequest() const {
    const Data& d = *data_;
    if (!d.initialized || d.context_menu) return {};
    // A tool that has captured the pointer keeps its cursor outside the viewport and over the
    // interface; without capture, either of these gives the default choice.
    if (!d.tools.IsPointerCaptured() && (!d.input.pointer_inside || d.input.capture.mouse)) return {};
    tools::ToolContext context = const_cast<Data&>(d).MakeToolContext();
    if (!d.tools.ShowsToolCursor(context, d.input.pointer_position)) return {};
    const tools::Tool* tool = d.tools.ActiveTool();
    if (tool != nullptr && tool->IsSampling()) return {2, {}};
    return {1, d.tools.ActiveToolId()};
}

bool DocumentSession::WantsEveryPointerMove() const {
    const tools::Tool* tool = data_->tools.ActiveTool();
    return data_->initialized && tool != nullptr && tool->WantsEveryPointerMove();
}

}  // namespace application
