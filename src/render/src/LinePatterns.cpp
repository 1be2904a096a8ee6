/*
 * Cuts lines into dashes or dots on the CPU and returns the pieces as point pairs. World segments
 * are clipped to the view, measured on screen and cut there, so their dashes keep their screen
 * length whatever the distance; the pieces are then mapped back to world points. Screen primitives
 * are cut directly in their own coordinates, with a running phase that can carry on across the
 * corners of a polyline.
 */
#include "render/LinePatterns.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ClipSpace.h"

namespace render::detail {

namespace {

using P3 = cgmath::Point3<double>;
using P2 = cgmath::Point2<float>;

// Clip w below which a point counts as at or behind the eye plane.
constexpr double kMinClipW = 1e-6;
// Shortest on-screen length, in view pixels, that is still cut into dashes.
constexpr double kMinScreenLength = 1e-6;

void SplitWorldPair(const P3& a, const P3& b, double dash, const FrameTransforms& transforms, cgmath::Size<int> view,
                    std::vector<P3>& out) {
    const Mat4& vp = transforms.view_projection;
    const auto ca = vp.Apply(a.x, a.y, a.z, 1.0);
    const auto cb = vp.Apply(b.x, b.y, b.z, 1.0);
    // Clipping comes before the division by w below: it keeps both w values positive, and it
    // limits the number of dashes to the part in view.
    const auto visible = ClipToView(ca, cb, kMinClipW);
    if (!visible) return;
    const auto [t0, t1] = *visible;
    const P3 s = a + (b - a) * t0;
    const P3 e = a + (b - a) * t1;
    const ClipPoint cs = MixClip(ca, cb, t0);
    const ClipPoint ce = MixClip(ca, cb, t1);
    const double ws = cs[3];
    // Dividing by w gives coordinates from -1 to 1, two units across the view, hence the halved
    // size: a difference of 0.5 in a view 800 wide is 200 pixels.
    const double we = ce[3];
    const double length = std::hypot((cs[0] / ws - ce[0] / we) * view.width / 2.0,
                                     (cs[1] / ws - ce[1] / we) * view.height / 2.0);
    if (!std::isfinite(length) || !(length > kMinScreenLength)) return;
    // Screen fraction x to parameter along s-e, undoing the perspective division.
    const auto q = [&](double x) { return x * ws / ((1.0 - x) * we + x * ws); };
    const double period = dash + kWorldDashGap;
    for (double start = 0.0; start < length; start += period) {
        const double fa = std::min(1.0, start / length);
        const double fb = std::min(1.0, (start + dash) / length);
        // Equal steps on screen are not equal steps in the world. With ws = 1 and we = 3, the
        // screen midpoint 0.5 maps to 0.5 / (1.5 + 0.5) = 0.25 along the segment, closer to the
        // near end.
        out.push_back(s + (e - s) * q(fa));
        out.push_back(s + (e - s) * q(fb));
    }
}

}  // namespace

std::vector<cgmath::Point3<double>> SplitWorldPattern(std::span<const cgmath::Point3<double>> segment_points,
                                                      std::int32_t line_pattern, const FrameTransforms& transforms,
                                                      cgmath::Size<int> view_size) {
    // Any other pattern value counts as solid and returns the points unchanged, without clipping.
    if (line_pattern != drawing::kDashed && line_pattern != drawing::kDotted) {
        return {segment_points.begin(), segment_points.end()};
    }
    const double dash = line_pattern == drawing::kDashed ? kWorldDashLength : kWorldDotLength;
    std::vector<P3> out;
    for (std::size_t i = 0; i + 1 < segment_points.size(); i += 2) {
        SplitWorldPair(segment_points[i], segment_points[i + 1], dash, transforms, view_size, out);
    }
    return out;
}

std::vector<cgmath::Point2<float>> SplitScreenPattern(const drawing::ScreenPrimitive& primitive) {
    const auto& points = primitive.points;
    std::vector<P2> out;
    if (points.size() < 2) return out;
    std::size_t step = 0;
    if (primitive.kind == drawing::kSegments) step = 2;
    if (primitive.kind == drawing::kPolyline) step = 1;
    // Other kinds have no lines to split, and a step of zero would keep the loop below from
    // advancing.
    if (step == 0) return out;
    const bool solid = primitive.line_pattern != drawing::kDashed && primitive.line_pattern != drawing::kDotted;
    const bool dashed = primitive.line_pattern == drawing::kDashed;
    const double on = dashed ? kScreenDashOn : kScreenDotOn;
    const double period = dashed ? kScreenDashPeriod : kScreenDotPeriod;

    double phase = 0.0;  // distance into the pattern
    for (std::size_t i = 0; i + 1 < points.size(); i += step) {
        const P2 a = points[i];
        const P2 b = points[i + 1];
        if (solid) {
            out.push_back(a);
            out.push_back(b);
            continue;
        }
        // Separate segments each start with a fresh dash, whereas a polyline keeps its phase from
        // one piece to the next.
        if (step == 2) phase = 0.0;
        const double dx = double(b.x) - a.x;
        const double dy = double(b.y) - a.y;
        const double m = std::hypot(dx, dy);
        // Leaves the phase alone and avoids dividing by zero in the lambda below.
        if (!std::isfinite(m) || m == 0.0) continue;
        const auto at = [&](double r) { return P2{float(a.x + dx * r / m), float(a.y + dy * r / m)}; };
        double r = 0.0;
        while (r < m) {
            // Runs to the next change between dash and gap, or to the end. With on = 6, period =
            // 10 and phase = 4, a dash covers 0 to 2, then a gap covers 2 to 6 and the phase wraps
            // to 0.
            const double o = std::min(m, phase < on ? r + (on - phase) : r + (period - phase));
            // Rounding can leave a step too small to move r; stopping here prevents an endless
            // loop.
            if (r >= o) break;
            if (phase < on) {
                out.push_back(at(r));
                out.push_back(at(o));
            }
            phase = std::fmod(phase + o - r, period);
            r = o;
        }
    }
    return out;
}

}  // namespace render::detail
