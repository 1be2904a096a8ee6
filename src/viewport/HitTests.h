// Hit tests shared by picking and inference: projection with the view's own
// camera, the pick ray through a pixel, the screen distance to a segment, a ray
// against a face of the query scene, and whether a world point is hidden behind a
// face the view shows.
#pragma once

#include <optional>
#include <span>

#include "cgmath/Point.h"
#include "viewport/PickRay.h"
#include "viewport/QueryScene.h"
#include "viewport/ViewProjection.h"

namespace viewport {
class View;
}

namespace viewport::detail {

// Project with the view's camera and size; screen (0, 0), depth 0 and not in
// front when the camera does not validate.
ProjectedPoint ProjectPoint(const View& view, const cgmath::Point3<double>& point);

// The view's pick ray through a pixel; empty when the camera or the pixel is refused.
std::optional<PickRay> FindPickRay(const View& view, cgmath::Point2<float> screen);

// Pixel distance from p to segment a-b (single precision) and the parameter of
// the nearest segment point, clamped to [0, 1]; 0 for a = b.
struct SegmentDistance {
    float distance = 0;
    float parameter = 0;
};
SegmentDistance DistanceToSegment(cgmath::Point2<float> p, cgmath::Point2<float> a, cgmath::Point2<float> b);

// Where the ray origin + direction * t (t >= 0) meets the face inside its outer
// ring and outside its holes. No hit for a face without normal or a ray running
// along its plane (|n . direction| < 1e-12).
struct FaceHit {
    cgmath::Point3<double> point;
    double parameter = 0;
};
std::optional<FaceHit> IntersectFace(const cgmath::Point3<double>& origin, const cgmath::Point3<double>& direction,
                                     const QueryFace& face);
// The same test on world rings as QueryFace::loops holds them.
std::optional<FaceHit> IntersectFace(const cgmath::Point3<double>& origin, const cgmath::Point3<double>& direction,
                                     const std::vector<std::vector<cgmath::Point3<double>>>& loops);

// Even-odd test in the plane of the two axes other than `dropped_axis` (0 x, 1 y,
// 2 z); strict comparisons, so points on the boundary may fall either way. An
// empty ring contains nothing.
bool PointInRing(const cgmath::Point3<double>& point, std::span<const cgmath::Point3<double>> ring, int dropped_axis);

// False when the point is not in front of the view's camera or a face the view
// shows lies between the eye (for a parallel camera, the point's foot on the eye
// plane) and the point by more than 1e-7 * max(1, distance). A face through the
// point does not hide it.
bool IsPointVisible(const View& view, const QueryScene& scene, const cgmath::Point3<double>& point);

}  // namespace viewport::detail
