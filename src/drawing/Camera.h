// Where the viewport looks from: a plain value owned by the view and copied into
// every frame snapshot. It holds no derived state; matrices and projection bases
// are computed from its five members where they are used.
#pragma once

#include "cgmath/Point.h"

namespace drawing {

class Camera {
public:
    // Default view: 3 m from the origin at azimuth -45 degrees, elevation 15 degrees,
    // looking at the origin with +Z up, perspective, 45-degree vertical field of view.
    Camera() = default;
    Camera(const cgmath::Point3<double>& eye, const cgmath::Point3<double>& target, const cgmath::Point3<double>& up,
           bool perspective, double field_of_view)
        : eye_(eye), target_(target), up_(up), perspective_(perspective), field_of_view_(field_of_view) {}

    // --- queries
    const cgmath::Point3<double>& GetEye() const { return eye_; }
    const cgmath::Point3<double>& GetTarget() const { return target_; }
    // Up hint: need not be unit length nor orthogonal to the view direction.
    const cgmath::Point3<double>& GetUp() const { return up_; }
    bool IsPerspective() const { return perspective_; }
    // Vertical field of view in degrees.
    double GetFieldOfView() const { return field_of_view_; }

    // --- editing. No setter validates: a degenerate camera (eye on target, up along
    // the view direction, field of view 0 or 180) is refused only where it is used.
    void SetEye(const cgmath::Point3<double>& eye) { eye_ = eye; }
    void SetTarget(const cgmath::Point3<double>& target) { target_ = target; }
    void SetUp(const cgmath::Point3<double>& up) { up_ = up; }
    void SetPerspective(bool perspective) { perspective_ = perspective; }
    void SetFieldOfView(double degrees) { field_of_view_ = degrees; }
    // Replaces eye, target and up together; projection kind and field of view stay.
    void SetLookAt(const cgmath::Point3<double>& eye, const cgmath::Point3<double>& target,
                   const cgmath::Point3<double>& up) {
        eye_ = eye;
        target_ = target;
        up_ = up;
    }

    friend bool operator==(const Camera&, const Camera&) = default;

private:
    // Metres, model coordinates. The eye values are stored exactly as written.
    cgmath::Point3<double> eye_{2.049038106, -2.049038106, 0.776457135};
    cgmath::Point3<double> target_{0, 0, 0};
    cgmath::Point3<double> up_{0, 0, 1};
    bool perspective_ = true;
    double field_of_view_ = 45.0;
};

}  // namespace drawing
