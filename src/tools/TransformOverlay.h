// What the transform tools' overlays share: the protractor and the mirror
// planes take the colour of the editing context's axis they lie along, the
// pending transform is drawn dashed in orange, planes are laid on one
// orthonormal basis, grips are placed by projecting world points to pixels,
// and boxes are drawn as their twelve edges.
#pragma once

#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/OverlayPrimitive.h"
#include "model/InstancePath.h"

namespace viewport {
class View;
}

namespace tools {

inline constexpr drawing::Color kRedAxisColor{0.85f, 0.1f, 0.1f, 1};
inline constexpr drawing::Color kGreenAxisColor{0.1f, 0.65f, 0.15f, 1};
inline constexpr drawing::Color kBlueAxisColor{0.1f, 0.25f, 0.9f, 1};
inline constexpr drawing::Color kFreeAxisColor{0.7f, 0.2f, 0.7f, 1};
inline constexpr drawing::Color kNeutralColor{0.1f, 0.1f, 0.1f, 1};
inline constexpr drawing::Color kPendingColor{1, 0.55f, 0, 1};
// |cos| between a direction and a context axis above which they count as one.
inline constexpr double kAxisAlignment = 0.99999;

// Blue, green or red when `direction` lies along that axis of `path`'s
// context (blue tested first), magenta otherwise.
drawing::Color AxisColor(const model::InstancePath& path, const cgmath::Point3<double>& direction);

// Two unit vectors spanning the plane normal to the unit vector `n`, without
// branches or cancellation (Duff et al. 2017).
struct PlaneBasis {
    cgmath::Point3<double> u;
    cgmath::Point3<double> v;
};
PlaneBasis OrthonormalBasis(const cgmath::Point3<double>& n);

// Logical-pixel position of the world point `point` under the view's camera;
// empty behind the eye, for an empty view or a degenerate camera.
std::optional<cgmath::Point2<float>> ProjectToView(const viewport::View& view, const cgmath::Point3<double>& point);

// Appends the 12 edges of `box`, its corners mapped by `map`, as 24 points.
void AppendBoxEdges(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& map,
                    std::vector<cgmath::Point3<double>>& segments);

}  // namespace tools
