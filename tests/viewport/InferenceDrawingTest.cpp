/*
 * Draws input points into a view's overlay and compares the resulting primitives with expected
 * lists, first by type, size and colour, then by exact coordinates. DrawInputPoint turns the
 * inference records into a marker made of a dark shape with a smaller coloured one over it, plus a
 * guide segment and an outline when the point was derived from another. Order matters throughout,
 * since later primitives cover earlier ones. The shape builders are also tested alone, on plain
 * pixel coordinates.
 */
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/OverlayPrimitive.h"
#include "viewport/InferenceDrawing.h"
#include "viewport/InferenceTestViews.h"

namespace {

using namespace inference_test;
using namespace viewport::detail;
using drawing::Color;

constexpr Color kDark{0.08f, 0.08f, 0.08f, 1.0f};
constexpr Color kGreen{0.0f, 0.72f, 0.18f, 1.0f};
constexpr Color kRed{0.9f, 0.05f, 0.05f, 1.0f};

// Fills just the fields set here and leaves the rest, such as the label, at their defaults.
InputPointData PointWith(const Point& position, std::vector<InferenceRecord> records, bool pinned = false) {
    InputPointData data;
    data.valid = true;
    data.pinned = pinned;
    data.position = position;
    data.inferences = std::move(records);
    return data;
}

// What one primitive should be: kind of overlay entry, primitive kind, point count, colour.
struct Expected {
    // Index into the OverlayPrimitive variant, compared before the alternative is read.
    std::size_t alternative;  // 0 world, 1 screen
    std::int32_t kind;
    std::size_t points;
    Color color;
};

// The fatal assertions end this helper and not the calling test, so a mismatch in one case still
// lets the following cases run.
void ExpectPrimitives(const std::vector<drawing::OverlayPrimitive>& actual, const std::vector<Expected>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        // Must come before the branch: once the index matches, the branch taken is the one the
        // expectation was written for.
        ASSERT_EQ(actual[i].index(), expected[i].alternative);
        if (const auto* world = std::get_if<drawing::WorldPrimitive>(&actual[i])) {
            EXPECT_EQ(world->kind, expected[i].kind);
            EXPECT_EQ(world->points.size(), expected[i].points);
            EXPECT_EQ(world->color, expected[i].color);
        } else {
            const auto& screen = std::get<drawing::ScreenPrimitive>(actual[i]);
            EXPECT_EQ(screen.kind, expected[i].kind);
            EXPECT_EQ(screen.points.size(), expected[i].points);
            EXPECT_EQ(screen.color, expected[i].color);
        }
    }
}

struct Drawing : ::testing::Test {
    Drawing() : view(MakeBoundView(EmptyModel())) {}
    // Clearing first makes the list hold the result of this one call. The returned reference is to
    // the view's own list, so finish with it before calling Draw again.
    const std::vector<drawing::OverlayPrimitive>& Draw(const InputPointData& data) {
        view.ClearOverlay();
        DrawInputPoint(view, data);
        return view.GetOverlayPrimitives();
    }
    viewport::View view;
};

TEST_F(Drawing, MarkersByTheFirstMarkerKind) {
    const Point p{0.5, 0.5, 0};
    // Twice the eye's position lies past the eye as seen from the origin, so the point has no
    // place on the screen.
    const Point behind_eye = Point{0, 0, 0} + view.GetCamera().GetEye() * 2.0;
    // Axis 15 is what colours the guide segment green in the cases that use this reference.
    ReferencePoint axis_reference{{0.5, 0, 0}, EndpointData{}, 15u};

    struct Case {
        const char* name;
        InputPointData data;
        std::vector<Expected> primitives;
    };
    // Axis records carry no marker, so the endpoint supplies the disc even when it comes second.
    // Corner counts follow from the shapes: 6 for a square of two triangles, 12 for a cross of two
    // bars, 72 for a disc of 24 triangles, 5 for a closed outline. Pinning removes the segment and
    // the outline but leaves the discs. Behind the eye the screen marker is dropped while the
    // world segment is still drawn, in grey as its reference has no axis.
    const Case cases[] = {
        {"on edge on the red axis", PointWith(p, {OnEdgeData{}, AxisData<14>{}}),
         {{1, drawing::kTriangles, 6, kDark}, {1, drawing::kTriangles, 6, kRed}}},
        {"red axis then endpoint", PointWith(p, {AxisData<14>{}, EndpointData{}}),
         {{1, drawing::kTriangles, 72, kDark}, {1, drawing::kTriangles, 72, kGreen}}},
        {"intersection", PointWith(p, {IntersectionData{}}),
         {{1, drawing::kTriangles, 12, kDark}, {1, drawing::kTriangles, 12, kRed}}},
        {"from an endpoint along green",
         PointWith(p, {AxisData<14>{}, FromPointData{axis_reference}}),
         {{0, drawing::kSegments, 2, {0, 1, 0, 1}},
          {1, drawing::kTriangles, 72, kDark},
          {1, drawing::kTriangles, 72, kGreen},
          {1, drawing::kPolyline, 5, kDark}}},
        {"pinned", PointWith(p, {AxisData<14>{}, FromPointData{axis_reference}}, true),
         {{1, drawing::kTriangles, 72, kDark}, {1, drawing::kTriangles, 72, kGreen}}},
        {"center", PointWith(p, {KindOnlyData<9>{}}), {}},
        {"free", PointWith(p, {FreeData{}}), {}},
        {"no kinds", PointWith(p, {}), {}},
        {"invalid", InputPointData{}, {}},
        {"behind the eye", PointWith(behind_eye, {EndpointData{}, FromPointData{{behind_eye * 1.5, {}, {}}}}),
         {{0, drawing::kSegments, 2, {0.5f, 0.5f, 0.5f, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPrimitives(Draw(c.data), c.primitives);
    }
}

TEST_F(Drawing, ShapesSitOnTheProjectedPoint) {
    const Point p{0.5, 0.5, 0};
    const Screen at = ScreenOf(view, p);

    const auto& square = Draw(PointWith(p, {OnEdgeData{}}));
    ASSERT_EQ(square.size(), 2u);
    // Half-sizes 6.5 and 5 leave a dark rim 1.5 pixels wide around the coloured square.
    EXPECT_EQ(std::get<drawing::ScreenPrimitive>(square[0]).points, MakeSquareTriangles(at, 6.5f, false));
    EXPECT_EQ(std::get<drawing::ScreenPrimitive>(square[1]).points, MakeSquareTriangles(at, 5.0f, false));

    const auto& diamond = Draw(PointWith(p, {OnFaceData{}}));
    ASSERT_EQ(diamond.size(), 2u);
    EXPECT_EQ(std::get<drawing::ScreenPrimitive>(diamond[1]).points, MakeSquareTriangles(at, 5.0f, true));
    EXPECT_EQ(std::get<drawing::ScreenPrimitive>(diamond[1]).color, (Color{0.1f, 0.35f, 0.95f, 1.0f}));

    // The from-point outline: a closed 10-pixel square, 1.5 wide; the guide is dotted.
    const ReferencePoint reference{{0.5, 0, 0}, EndpointData{}, std::nullopt};
    const auto& from = Draw(PointWith(p, {AxisData<15>{}, FromPointData{reference}}));
    // The order is guide, dark disc, coloured disc, outline. The discs mark the reference point
    // and the outline marks the derived one.
    ASSERT_EQ(from.size(), 4u);
    const auto& guide = std::get<drawing::WorldPrimitive>(from[0]);
    EXPECT_EQ(guide.points, (std::vector<Point>{{0.5, 0, 0}, p}));
    EXPECT_EQ(guide.line_pattern, drawing::kDotted);
    EXPECT_EQ(guide.line_width, 1.0f);
    const auto& reference_disc = std::get<drawing::ScreenPrimitive>(from[1]);
    EXPECT_EQ(reference_disc.points, MakeDiscTriangles(ScreenOf(view, {0.5, 0, 0}), 6.5f));
    const auto& outline = std::get<drawing::ScreenPrimitive>(from[3]);
    EXPECT_EQ(outline.line_width, 1.5f);
    EXPECT_EQ(outline.points, (std::vector<Screen>{{at.x - 5, at.y - 5}, {at.x + 5, at.y - 5}, {at.x + 5, at.y + 5},
                                                   {at.x - 5, at.y + 5}, {at.x - 5, at.y - 5}}));
}

TEST(MarkerShapes, TrianglesAroundTheCentre) {
    const Screen c{100, 50};
    const auto disc = MakeDiscTriangles(c, 2.0f);
    ASSERT_EQ(disc.size(), 72u);
    EXPECT_EQ(disc[0], c);
    EXPECT_EQ(disc[1], (Screen{102, 50}));
    // Indexes 1, 4, 7 up to 70 are the first rim corner of each of the 24 triangles, whose corner
    // before it is the centre.
    for (std::size_t i = 1; i < disc.size(); i += 3) EXPECT_NEAR(Length(disc[i] - c), 2.0f, 1e-5f);

    const auto cross = MakeCrossTriangles(c, 5.0f, 1.0f);
    ASSERT_EQ(cross.size(), 12u);
    // First bar along (1, 1) / sqrt 2, half-length 5 / cos 45 - 1.
    const float half_length = 5.0f / 0.70710677f - 1.0f;
    // With d along the bar and n across it, the half-length is about 6.071. The end corner is d *
    // 6.071 + n, or (4.293 - 0.707, 4.293 + 0.707) = (3.586, 5), so the bar's corners just reach
    // the square of half-size 5.
    const Screen d{0.70710677f, 0.70710677f}, n{-0.70710677f, 0.70710677f};
    EXPECT_EQ(cross[0], c - d * half_length - n * 1.0f);
    EXPECT_EQ(cross[1], c + d * half_length - n * 1.0f);

    EXPECT_EQ(MakeSquareTriangles(c, 1.0f, false),
              (std::vector<Screen>{{99, 49}, {101, 49}, {101, 51}, {99, 49}, {101, 51}, {99, 51}}));
    // The diamond's corners lie 1 from the centre along x and y, so it is smaller than a square of
    // the same half-size. Both shapes are split along the diagonal from their first corner.
    EXPECT_EQ(MakeSquareTriangles(c, 1.0f, true),
              (std::vector<Screen>{{100, 49}, {101, 50}, {100, 51}, {100, 49}, {100, 51}, {99, 50}}));
}

}  // namespace
