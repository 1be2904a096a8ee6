// What the tools that place inferred points (Measure, Paste, Change Axes)
// share: picking the point under the pointer with its label in the status bar,
// and a handled response that reports the point to the session's last-input
// record when it is valid.
#pragma once

#include <expected>
#include <optional>

#include "cgmath/Point.h"
#include "model/InstancePath.h"
#include "tools/ToolResponse.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"
#include "viewport/ViewportError.h"

namespace tools {

// {inference kinds, position} of a valid point; empty for an invalid one.
std::optional<PointReport> ReportPoint(const viewport::InputPoint& point);

// A handled response without change set carrying ReportPoint(point).
ToolResponse PointResponse(const viewport::InputPoint& point);

// Picks `point` under `position` in the editing context `path`, from
// `reference` when given (inferences start there), and shows the point's
// inference label as the view's status text. A refused pick empties the
// status text and answers code 5 with the viewport's text.
std::expected<void, ToolError> PickLabelledPoint(viewport::View& view, const model::InstancePath& path,
                                                 cgmath::Point2<float> position, viewport::InputPoint& point,
                                                 const viewport::InputPoint* reference);

// A refused viewport query as the tool's answer: code 5 with the query's text.
ToolError ViewportRefusal(const viewport::ViewportError& error);

}  // namespace tools
