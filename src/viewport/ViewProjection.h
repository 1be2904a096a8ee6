// A camera checked against a view size, ready to map world points to pixels with
// a depth, pixels to world rays, and screen parameters along a projected segment
// back to world points. Screen positions are logical pixels, x to the right and y
// downwards from the top-left corner.
#pragma once

#include <expected>

#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "viewport/PickRay.h"
#include "viewport/ViewportError.h"

namespace viewport::detail {

struct ProjectedPoint {
    cgmath::Point2<float> screen;
    double depth = 0;  // distance in front of the eye along the view direction; negative behind
    // False only for a perspective camera at depth <= 1e-9 (screen is then (0, 0)):
    // a parallel projection reports every point in front, also behind the eye.
    bool in_front = false;
};

class ViewProjection {
public:
    drawing::Camera camera;
    cgmath::Size<int> view_size;
    cgmath::Point3<double> forward;  // unit, eye towards target
    cgmath::Point3<double> right;    // unit, forward x camera up
    cgmath::Point3<double> up;       // unit, right x forward
    double tan_half_angle = 0;       // tan of half the vertical field of view
    double aspect = 1;               // width / height
    double distance = 0;             // eye to target

    ProjectedPoint Project(const cgmath::Point3<double>& point) const;
    // The depth Project gives a point, bit for bit, without its screen image.
    double Depth(const cgmath::Point3<double>& point) const { return cgmath::Dot(point - camera.GetEye(), forward); }
    // The point of segment a-b whose screen image lies at parameter s between the
    // images of a (0) and b (1): perspective-correct, linear for a parallel camera.
    cgmath::Point3<double> Interpolate(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                       double s) const;
    // The same given the depths of a and b as Depth gives them.
    cgmath::Point3<double> Interpolate(const cgmath::Point3<double>& a, double depth_a, const cgmath::Point3<double>& b,
                                       double depth_b, double s) const;
    // Perspective: from the eye through the pixel; parallel: along the view
    // direction from the pixel's point on the eye plane. Code 3 "view projection
    // is invalid" when the pixel's normalised coordinates are not finite.
    std::expected<PickRay, ViewportError> RayThrough(cgmath::Point2<float> screen) const;
};

// Code 3, checked in this order: "view dimensions must be non-empty" (a size
// component <= 0); "camera basis is degenerate" (eye-target distance squared or
// |forward x up| squared not finite or <= 1e-18); "camera field of view is
// invalid" (not finite, <= 0 or >= 180 degrees).
std::expected<ViewProjection, ViewportError> ValidateCamera(const drawing::Camera& camera, cgmath::Size<int> view_size);

}  // namespace viewport::detail
