// Notation: c the clip position of the context origin, g the clip direction of a
// half-axis (VP applied to the world direction with w = 0). The half-axis is the
// homogeneous segment from c to g with positive weights, (1 - t) c + t g for t in
// [0, 1]; t = 1 is its vanishing point. Clipping that segment against the view's
// side planes and the eye plane gives exactly its visible part, never a mirror image.
#include "render/ReferenceAxes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ClipSpace.h"

namespace render::detail {

namespace {

using Vec4 = ClipPoint;
using P3f = cgmath::Point3<float>;

// w of a unit-length homogeneous point at or below which it is at or behind the eye plane.
constexpr double kMinUnitClipW = 1e-9;
// Where a half-axis with no visible part is put when the origin cannot be: outside
// the clip volume, so that nothing is drawn.
constexpr P3f kOutsideView{2.0f, 2.0f, 1.0f};

double Norm(const Vec4& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}

Vec4 Scaled(const Vec4& v, double s) {
    return {v[0] * s, v[1] * s, v[2] * s, v[3] * s};
}

P3f ToNdc(const Vec4& p) {
    return {float(p[0] / p[3]), float(p[1] / p[3]), 1.0f};
}

}  // namespace

std::array<cgmath::Point3<float>, 12> ProjectReferenceAxes(const FrameTransforms& transforms,
                                                           const cgmath::Affine3<double>& context_transform) {
    const Mat4& vp = transforms.view_projection;
    const cgmath::Point3<double> o = context_transform.GetTranslation();
    const Vec4 c_raw = vp.Apply(o.x, o.y, o.z, 1.0);
    const Vec4 c = Scaled(c_raw, 1.0 / Norm(c_raw));
    const bool origin_in_front = c[3] > kMinUnitClipW;
    const P3f origin = origin_in_front ? ToNdc(c) : kOutsideView;

    const cgmath::Point3<double> directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::array<P3f, 12> out{};
    for (int i = 0; i < 6; ++i) {
        const cgmath::Point3<double> w = context_transform.TransformVector(directions[i]);
        const Vec4 g_raw = vp.Apply(w.x, w.y, w.z, 0.0);
        const double g_norm = Norm(g_raw);
        std::optional<std::pair<double, double>> visible;
        // A half-axis without direction (a singular context transform) has no extent.
        if (g_norm > 0.0 && std::isfinite(g_norm)) visible = ClipToView(c, Scaled(g_raw, 1.0 / g_norm), kMinUnitClipW);
        const Vec4 g = visible ? Scaled(g_raw, 1.0 / g_norm) : Vec4{};
        if (origin_in_front) {
            out[2 * i] = origin;
            out[2 * i + 1] = visible ? ToNdc(MixClip(c, g, visible->second)) : origin;
        } else {
            out[2 * i] = visible ? ToNdc(MixClip(c, g, visible->first)) : kOutsideView;
            out[2 * i + 1] = visible ? ToNdc(MixClip(c, g, visible->second)) : kOutsideView;
        }
    }
    return out;
}

cgmath::Point2<float> AxesOriginScreen(const std::array<cgmath::Point3<float>, 12>& ndc_points,
                                       cgmath::Size<int> framebuffer_size, bool y_up) {
    const float s = y_up ? 1.0f : -1.0f;
    return {float(framebuffer_size.width) * (ndc_points[0].x * 0.5f + 0.5f),
            float(framebuffer_size.height) * (s * ndc_points[0].y * 0.5f + 0.5f)};
}

}  // namespace render::detail
