/*
 * Checks how patterned lines are cut into dashes, once for world-space lines seen through a camera
 * and once for lines already in screen pixels. Both splitters return a flat point list in which
 * consecutive points pair up as the two ends of a dash. The world tests build their input by
 * unprojecting chosen pixels, run the splitter, then project the result back, so expectations can
 * be written as pixel distances. The screen tests compare points directly. The two splitters use
 * different gap lengths, so expected numbers cannot be carried from one to the other.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "render/LinePatterns.h"

namespace {

using P3 = cgmath::Point3<double>;
using P2 = cgmath::Point2<float>;
using render::detail::FrameTransforms;
using render::detail::SplitScreenPattern;
using render::detail::SplitWorldPattern;

// Serves as both view and framebuffer size, so one view pixel equals one framebuffer pixel in
// these tests.
constexpr cgmath::Size<int> kView{200, 100};

FrameTransforms DefaultTransforms() {
    drawing::FrameSnapshot snapshot;
    snapshot.view_size = kView;
    snapshot.framebuffer_size = kView;
    return render::detail::ComputeFrameTransforms(snapshot, std::nullopt, false);
}

// View-pixel position of a world point (y up; only distances matter here).
P2 ToPixels(const FrameTransforms& t, const P3& p) {
    // Dividing by c[3] gives meaningful pixels only for points in front of the eye, so callers
    // pass visible points.
    const auto c = t.view_projection.Apply(p.x, p.y, p.z, 1.0);
    return {float((c[0] / c[3] + 1.0) * kView.width / 2.0), float((c[1] / c[3] + 1.0) * kView.height / 2.0)};
}

// World point seen at a view pixel at NDC depth z.
P3 AtPixel(const FrameTransforms& t, double px, double py, double ndc_z) {
    // Undoes ToPixels: pixel (50, 40) becomes NDC (-0.5, -0.2), and the division by p[3] completes
    // the unprojection.
    const auto p = t.inverse_view_projection.Apply(px / kView.width * 2.0 - 1.0, py / kView.height * 2.0 - 1.0, ndc_z, 1.0);
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

double PixelDistance(const P2& a, const P2& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

using Pieces = std::vector<std::pair<double, double>>;

// Dash ends as pixel distances from a start pixel.
Pieces WorldPiecesFrom(const FrameTransforms& t, const P2& start, const std::vector<P3>& points) {
    Pieces pieces;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        // A straight line stays straight on screen, so the distance from its start equals the
        // position along it.
        pieces.emplace_back(PixelDistance(start, ToPixels(t, points[i])), PixelDistance(start, ToPixels(t, points[i + 1])));
    }
    return pieces;
}

void ExpectPieces(const Pieces& actual, const Pieces& expected, double tol) {
    // Stops before the loop indexes past the shorter list. It leaves only this helper, so the
    // calling test goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tol) << "piece " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tol) << "piece " << i;
    }
}

TEST(SplitWorldPattern, DashesAreMeasuredInViewPixelsFromTheVisibleStart) {
    const FrameTransforms t = DefaultTransforms();
    struct Case {
        const char* name;
        std::int32_t pattern;
        double length_px;
        double start_z;  // NDC depth of the two ends
        double end_z;
        Pieces expected;
    };
    // World dashes are 6 px on and 3 off, dots 1.5 on and 3 off. A 20 px dashed line therefore has
    // its third dash start at 18 and cut at 20, while one of 7.5 px ends in the gap from 6 to 9
    // and yields a single piece.
    const Case cases[] = {
        {"dashed 20 px", drawing::kDashed, 20, 0.2, 0.2, {{0, 6}, {9, 15}, {18, 20}}},
        {"dashed 20 px receding in depth", drawing::kDashed, 20, -0.9, 0.95, {{0, 6}, {9, 15}, {18, 20}}},
        {"dotted 10 px", drawing::kDotted, 10, 0.0, 0.0, {{0, 1.5}, {4.5, 6}, {9, 10}}},
        {"dashed ending inside a gap", drawing::kDashed, 7.5, 0.5, 0.5, {{0, 6}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // (0.6, 0.8) is a unit vector, so length_px is the true screen length: 20 px runs from
        // (50, 40) to (62, 56). Different end depths must not change the spacing, which equal
        // steps in world space would do.
        const std::vector<P3> line{AtPixel(t, 50, 40, tc.start_z), AtPixel(t, 50 + tc.length_px * 0.6, 40 + tc.length_px * 0.8, tc.end_z)};
        const auto out = SplitWorldPattern(line, tc.pattern, t, kView);
        ExpectPieces(WorldPiecesFrom(t, ToPixels(t, line[0]), out), tc.expected, 2e-3);
        // Dashes lie on the line.
        for (const P3& p : out) {
            // Cross product length over base length is the point's perpendicular distance from the
            // line, in world units.
            EXPECT_NEAR(cgmath::Length(cgmath::Cross(p - line[0], line[1] - line[0])) / cgmath::Length(line[1] - line[0]),
                        0.0, 1e-6);
        }
    }
}

TEST(SplitWorldPattern, SolidPassesUnchangedAndHiddenOrTinyLinesAreDropped) {
    const FrameTransforms t = DefaultTransforms();
    // Must match the camera behind DefaultTransforms, which leaves the snapshot's own camera
    // untouched.
    const drawing::Camera camera;
    const P3 f = (camera.GetTarget() - camera.GetEye()) / 3.0;
    const P3 behind = camera.GetEye() - f;
    const std::vector<P3> off_view{{0, 0, 100}, {1, 0, 100}};  // far above the view
    const std::vector<P3> three{{0, 0, 0}, {0.5, 0.5, 0}, {9, 9, 9}};

    // Solid lines are not clipped either: these points lie outside the view and still come back as
    // given.
    EXPECT_EQ(SplitWorldPattern(off_view, drawing::kSolid, t, kView), off_view);
    EXPECT_EQ(SplitWorldPattern(three, drawing::kSolid, t, kView), three);
    EXPECT_EQ(SplitWorldPattern(three, 7, t, kView), three);  // unknown pattern: solid
    EXPECT_TRUE(SplitWorldPattern(std::vector<P3>{behind, behind - f * 5.0}, drawing::kDashed, t, kView).empty());
    EXPECT_TRUE(SplitWorldPattern(off_view, drawing::kDashed, t, kView).empty());
    // Along a view ray: no length on screen.
    EXPECT_TRUE(SplitWorldPattern(std::vector<P3>{P3{0, 0, 0}, f * 1e-3}, drawing::kDotted, t, kView).empty());
    EXPECT_TRUE(SplitWorldPattern(std::vector<P3>{P3{0, 0, 0}, P3{0, 0, 0}}, drawing::kDotted, t, kView).empty());
    // The odd last point is ignored: only the first pair is cut.
    const auto odd = SplitWorldPattern(three, drawing::kDashed, t, kView);
    const auto pair = SplitWorldPattern(std::span(three).first(2), drawing::kDashed, t, kView);
    // Without this, two empty results would satisfy the comparison below.
    EXPECT_FALSE(pair.empty());
    EXPECT_EQ(odd, pair);
}

TEST(SplitWorldPattern, LineCrossingTheEyePlaneIsDrawnFromItsVisiblePart) {
    const FrameTransforms t = DefaultTransforms();
    const drawing::Camera camera;
    const P3 f = (camera.GetTarget() - camera.GetEye()) / 3.0;
    // From 2 m behind the eye, slightly below the view axis, to the origin.
    const P3 a = camera.GetEye() - f * 2.0 + P3{0, 0, -0.3};
    const std::vector<P3> line{a, P3{0, 0, 0}};
    const auto out = SplitWorldPattern(line, drawing::kDashed, t, kView);
    ASSERT_GE(out.size(), 4u);
    for (const P3& p : out) {
        // A positive c[3] means the point is in front of the eye. Projecting the part behind it
        // would mirror that part into the view, so clipping has to come before the perspective
        // division.
        const auto c = t.view_projection.Apply(p.x, p.y, p.z, 1.0);
        EXPECT_GT(c[3], 0.0);
        EXPECT_LE(std::abs(c[0] / c[3]), 1.0 + 1e-6);
        EXPECT_LE(std::abs(c[1] / c[3]), 1.0 + 1e-6);
    }
    // The first dash starts where the line enters the view (its bottom edge) and is 6 px long.
    const P2 start = ToPixels(t, out[0]);
    EXPECT_NEAR(start.y, 0.0, 1e-3);
    // A full first dash shows that the pattern is measured from the entry point, not from the
    // hidden end a.
    EXPECT_NEAR(PixelDistance(start, ToPixels(t, out[1])), 6.0, 2e-3);
}

// Stores x and y of one point per entry, unlike WorldPiecesFrom, so dash i fills entries 2i and 2i
// + 1, and a reported piece number is a point index.
Pieces ScreenPieces(const std::vector<P2>& points) {
    Pieces pieces;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        pieces.emplace_back(points[i].x, points[i].y);
        pieces.emplace_back(points[i + 1].x, points[i + 1].y);
    }
    return pieces;
}

TEST(SplitScreenPattern, PatternsPhasesAndSkippedPairs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t pattern;
        std::vector<P2> points;
        std::vector<P2> expected;
    };
    // For the polyline with a corner at (8, 0), the pattern is 8 px in, inside the gap from 6 to
    // 10, so the next dash starts 2 px up the second edge at (8, 2). When the corner comes at 4
    // px, the dash is still on and its last 2 px become a separate piece. Independent segments
    // start again at phase 0.
    const Case cases[] = {
        {"dashed: 6 on in every 10", drawing::kSegments, drawing::kDashed, {{0, 0}, {20, 0}},
         {{0, 0}, {6, 0}, {10, 0}, {16, 0}}},
        {"dotted: 1 on in every 4", drawing::kSegments, drawing::kDotted, {{0, 0}, {0, 9}},
         {{0, 0}, {0, 1}, {0, 4}, {0, 5}, {0, 8}, {0, 9}}},
        {"polyline keeps its phase across a corner", drawing::kPolyline, drawing::kDashed, {{0, 0}, {8, 0}, {8, 8}},
         {{0, 0}, {6, 0}, {8, 2}, {8, 8}}},
        {"a dash bends around a corner", drawing::kPolyline, drawing::kDashed, {{0, 0}, {4, 0}, {4, 4}},
         {{0, 0}, {4, 0}, {4, 0}, {4, 2}}},
        {"separate segments restart", drawing::kSegments, drawing::kDashed, {{0, 0}, {8, 0}, {8, 0}, {8, 8}},
         {{0, 0}, {6, 0}, {8, 0}, {8, 6}}},
        {"zero-length pair skipped, phase kept", drawing::kPolyline, drawing::kDashed, {{0, 0}, {4, 0}, {4, 0}, {8, 0}},
         {{0, 0}, {4, 0}, {4, 0}, {6, 0}}},
        {"non-finite pair skipped", drawing::kSegments, drawing::kDashed, {{0, 0}, {inf, 0}, {nan, 1}, {2, 2}, {0, 0}, {3, 0}},
         {{0, 0}, {3, 0}}},
        {"odd last point ignored", drawing::kSegments, drawing::kDotted, {{0, 0}, {1, 0}, {5, 5}}, {{0, 0}, {1, 0}}},
        {"solid segments unchanged", drawing::kSegments, drawing::kSolid, {{0, 0}, {1, 0}, {5, 5}, {5, 5}},
         {{0, 0}, {1, 0}, {5, 5}, {5, 5}}},
        {"solid polyline as pairs", drawing::kPolyline, drawing::kSolid, {{0, 0}, {1, 0}, {1, 1}},
         {{0, 0}, {1, 0}, {1, 0}, {1, 1}}},
        {"fewer than two points", drawing::kPolyline, drawing::kDashed, {{0, 0}}, {}},
        {"triangles give nothing", drawing::kTriangles, drawing::kSolid, {{0, 0}, {1, 0}, {1, 1}}, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        drawing::ScreenPrimitive primitive{tc.kind, tc.points};
        primitive.line_pattern = tc.pattern;
        ExpectPieces(ScreenPieces(SplitScreenPattern(primitive)), ScreenPieces(tc.expected), 1e-5);
    }
}

}  // namespace
