// Clip-space helpers shared by the CPU-side line and axes maths: homogeneous
// points as four doubles (x, y, z, w) and clipping of a segment to the view.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace render::detail {

using ClipPoint = std::array<double, 4>;

inline ClipPoint MixClip(const ClipPoint& a, const ClipPoint& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

// Parameter range [t0, t1] of (1 - t) a + t b that lies in front of the eye plane
// (w >= min_w) and within the four side planes (-w <= x, y <= w); depth is not
// clipped. The tests run in that order; both ends failing one gives nothing, and
// so does a range with t0 not below t1.
inline std::optional<std::pair<double, double>> ClipToView(const ClipPoint& a, const ClipPoint& b, double min_w) {
    const auto tests = [min_w](const ClipPoint& p) {
        return std::array<double, 5>{p[3] - min_w, p[0] + p[3], p[3] - p[0], p[1] + p[3], p[3] - p[1]};
    };
    const auto fa = tests(a);
    const auto fb = tests(b);
    double t0 = 0.0;
    double t1 = 1.0;
    for (int i = 0; i < 5; ++i) {
        if (fa[i] < 0 && fb[i] < 0) return std::nullopt;
        if (fa[i] < 0) {
            t0 = std::max(t0, fa[i] / (fa[i] - fb[i]));
        } else if (fb[i] < 0) {
            t1 = std::min(t1, fa[i] / (fa[i] - fb[i]));
        }
    }
    if (!(t0 < t1)) return std::nullopt;
    return std::pair{t0, t1};
}

}  // namespace render::detail
