/*
 * Turns an input point into what a tool reports, and picks points while keeping the view's status
 * text in step with the result. View errors leave here as tool errors, so callers handle one error
 * type.
 */
#include "tools/InputPointReport.h"

#include <string>

namespace tools {

std::optional<PointReport> ReportPoint(const viewport::InputPoint& point) {
    if (!point.IsValid()) return std::nullopt;
    return PointReport{point.GetInferenceKinds(), point.GetPosition()};
}

// An invalid point still gives a response, just with an empty report.
ToolResponse PointResponse(const viewport::InputPoint& point) {
    return ToolResponse(true, std::nullopt, ReportPoint(point));
}

std::expected<void, ToolError> PickLabelledPoint(viewport::View& view, const model::InstancePath& path,
                                                 cgmath::Point2<float> position, viewport::InputPoint& point,
                                                 const viewport::InputPoint* reference) {
    // With a reference the pick is made relative to that earlier point; null means a plain pick.
    auto picked = reference != nullptr ? point.PickFrom(view, path, position, *reference)
                                       : point.Pick(view, path, position);
    if (!picked) {
        // Removes the label of the previous pick, which would otherwise stay on display after a
        // failure.
        view.SetStatusText("");
        return std::unexpected(ViewportRefusal(picked.error()));
    }
    view.SetStatusText(std::string(point.GetLabel()));
    return {};
}

ToolError ViewportRefusal(const viewport::ViewportError& error) { return ToolError::InvalidInput(error); }

}  // namespace tools
