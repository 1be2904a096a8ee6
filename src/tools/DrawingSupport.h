// What the drawing tools share beyond the framework: the editing context's
// axes in world space, the normal of a face met through an input point, the
// point of a plane under the pointer, mapping world points into the edited
// context, and closing a model operation only when it changed something.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/InstancePath.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "tools/ToolContext.h"
#include "tools/ToolResponse.h"

namespace viewport {
class InputPoint;
class View;
}  // namespace viewport

namespace tools {

// What every drawing tool's reset does to the view: no inference lock, no status text.
void ClearViewFeedback(const ToolContext& context);

// The context's red, green and blue axes in world space: the linear columns of
// the path's world transform (not normalised).
std::array<cgmath::Point3<double>, 3> ContextAxes(const model::InstancePath& path);
// normalise(a x b) of two of those axes.
cgmath::Point3<double> AxisPlaneNormal(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b);

// In-plane unit axes {u, v} for the unit normal `n`: u is the first of the
// context's red, green and blue axes that keeps a length once its component
// along n is removed, v = n x u; the branchless basis when none does.
std::pair<cgmath::Point3<double>, cgmath::Point3<double>> InPlaneFrame(const model::InstancePath& path,
                                                                       const cgmath::Point3<double>& n);

// Unit normal of the face that `point` carries, in world space: from the first
// vertex P0 of the outer loop, the first edge use whose triangle (P0, its start,
// its end) is not degenerate. Empty without a face or such a triangle.
std::optional<cgmath::Point3<double>> FaceNormalAt(const viewport::InputPoint& point);

// Where the pick ray through `position` meets the plane through `origin` with
// unit `normal`: empty when the ray runs along the plane or the plane lies
// behind the ray's origin; a refused pick ray is code 5.
std::expected<std::optional<cgmath::Point3<double>>, ToolError> PointOnPlaneUnderPointer(
    const viewport::View& view, cgmath::Point2<float> position, const cgmath::Point3<double>& origin,
    const cgmath::Point3<double>& normal);

// Keeps the picked `point` on the plane through `origin` with unit `normal`:
// picks again without a reference point and, when that is off the plane too,
// puts a point without inferences where the pointer's ray meets the plane
// (invalid when it does not). Refused picks and rays are code 5.
std::expected<void, ToolError> ForceOntoPlane(const viewport::View& view, const model::InstancePath& path,
                                              cgmath::Point2<float> position, const cgmath::Point3<double>& origin,
                                              const cgmath::Point3<double>& normal, viewport::InputPoint& point);

// World points in the coordinates of the context that `path` edits.
std::vector<cgmath::Point3<double>> ToContext(const model::InstancePath& path,
                                              std::span<const cgmath::Point3<double>> world);

// Inserts the closed outline through `points` (each to the next, the last back
// to the first) as edges of the context; the first refusal is code 6.
std::expected<void, ToolError> InsertOutline(const model::InstancePath& path, model::ModelOperation& operation,
                                             std::span<const cgmath::Point3<double>> points);

// Commits an operation that recorded changes and gives its change set; aborts
// one that recorded none and gives nothing. A refused commit is code 6.
std::expected<std::optional<model::ModelChangeSet>, ToolError> FinishOperation(model::ModelOperation& operation);

}  // namespace tools
