/*
 * Holds stateless geometry helpers for transform overlays: choosing axis colours, spanning a
 * plane, projecting points to the view and turning boxes into segment lists.
 */
#include "tools/TransformOverlay.h"

#include <cmath>
#include <numbers>

#include "drawing/Camera.h"
#include "viewport/View.h"

namespace tools {

drawing::Color AxisColor(const model::InstancePath& path, const cgmath::Point3<double>& direction) {
    const cgmath::Affine3<double> frame = path.GetTransform();
    // Compares a cosine, so `direction` must have unit length; the axis is normalised because the
    // path may scale. The absolute value accepts both senses.
    auto along = [&](int index) { return std::abs(Dot(direction, Normalized(frame.Column(index)))) > kAxisAlignment; };
    if (along(2)) return kBlueAxisColor;
    if (along(1)) return kGreenAxisColor;
    if (along(0)) return kRedAxisColor;
    return kFreeAxisColor;
}

PlaneBasis OrthonormalBasis(const cgmath::Point3<double>& n) {
    // Taking the sign of n.z keeps s + n.z at least 1 in size, so the division holds for every
    // unit normal. For (0, 0, -1), s is -1 and a is 0.5, giving (1, 0, 0) and (0, -1, 0).
    const double s = std::copysign(1.0, n.z);
    const double a = -1.0 / (s + n.z);
    const double b = n.x * n.y * a;
    return {{1 + s * n.x * n.x * a, s * b, -s * n.x}, {b, s + n.y * n.y * a, -n.y}};
}

std::optional<cgmath::Point2<float>> ProjectToView(const viewport::View& view, const cgmath::Point3<double>& point) {
    using Point = cgmath::Point3<double>;
    const drawing::Camera& camera = view.GetCamera();
    const Point eye = camera.GetEye();
    const Point look = camera.GetTarget() - eye;
    const Point f = Normalized(look);
    double depth = Dot(point - eye, f);
    const double width = view.GetSize().width;
    const double height = view.GetSize().height;
    // The negated comparisons also reject NaN. Points level with or behind the eye have no
    // projection.
    if (!(height > 0) || !(depth > 0)) return std::nullopt;
    // In a parallel view the scale must not vary with the point's depth, so the distance from eye
    // to target replaces it.
    if (!camera.IsPerspective()) depth = Length(look);
    // Dividing by 360 halves the angle and converts it to radians. At 90 degrees and depth 10,
    // half is 10; in a view 600 high, a point 5 units up lands 150 above the middle.
    const double half = std::tan(camera.GetFieldOfView() * std::numbers::pi / 360) * depth;
    if (!(half > 0)) return std::nullopt;
    const Point r = Normalized(Cross(f, camera.GetUp()));
    const Point u = Cross(r, f);
    const Point d = point - eye;
    return cgmath::Point2<float>{static_cast<float>(width / 2 + height * Dot(r, d) / (2 * half)),
                                 static_cast<float>(height / 2 - height * Dot(u, d) / (2 * half))};
}

void AppendBoxEdges(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& map,
                    std::vector<cgmath::Point3<double>>& segments) {
    // Bit a of a corner index picks the maximum on axis a.
    auto corner = [&](int c) {
        return map.TransformPoint({(c & 1) != 0 ? box.max.x : box.min.x, (c & 2) != 0 ? box.max.y : box.min.y,
                                   (c & 4) != 0 ? box.max.z : box.min.z});
    };
    for (int c = 0; c < 8; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
            // Flipping one bit gives the neighbour along that axis, and c < other keeps one of the
            // two directions: 12 edges, 24 points.
            const int other = c ^ (1 << axis);
            if (c < other) {
                segments.push_back(corner(c));
                segments.push_back(corner(other));
            }
        }
    }
}

}  // namespace tools
