/*
 * Records overlay primitives under changing style settings and checks what the recorder stored for
 * them. Setters change the style in force, an add call appends one entry to a variant list
 * together with the style it needs, and the tests read that list back. The variant index tells
 * world (0), screen (1) and marker (2) entries apart. A new recorder and a cleared one are held to
 * the same starting style by a shared helper.
 */
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/OverlayRecorder.h"

namespace {

using P3 = cgmath::Point3<double>;
using P2 = cgmath::Point2<float>;
using drawing::Color;
using drawing::OverlayRecorder;

void ExpectDefaultStyle(const OverlayRecorder& recorder) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(recorder.GetColor(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(recorder.GetLineWidth(), 1.0f);
    EXPECT_EQ(recorder.GetLinePattern(), drawing::kSolid);
    EXPECT_EQ(recorder.GetFillMode(), drawing::kPlainFill);
}

TEST(OverlayRecorder, NewRecorderIsInTheClearedState) {
    const OverlayRecorder recorder;
    ExpectDefaultStyle(recorder);
    EXPECT_TRUE(recorder.GetPrimitives().empty());
}

TEST(OverlayRecorder, EveryAddAppendsExactlyOnePrimitiveOfItsAlternative) {
    const std::vector<P3> world{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<P2> screen{{1, 2}, {3, 4}};
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer, and its signature fixes their auto parameters.
        void (*add)(OverlayRecorder&, const std::vector<P3>&, const std::vector<P2>&);
        std::size_t alternative;
        int kind;  // -1 for markers
        std::size_t point_count;
    };
    // Empty input still has to add an entry with no points, and a kind without a name, such as 9,
    // has to come back as given instead of being refused.
    const Case cases[] = {
        {"segments", [](OverlayRecorder& r, const auto& w, const auto&) { r.AddSegments(w); }, 0, 0, 3},
        {"polyline", [](OverlayRecorder& r, const auto& w, const auto&) { r.AddPolyline(w); }, 0, 1, 3},
        {"world triangles", [](OverlayRecorder& r, const auto& w, const auto&) { r.AddWorldPrimitive(2, w); }, 0, 2, 3},
        {"unknown kind kept", [](OverlayRecorder& r, const auto& w, const auto&) { r.AddWorldPrimitive(9, w); }, 0, 9, 3},
        {"empty segments", [](OverlayRecorder& r, const auto&, const auto&) { r.AddSegments({}); }, 0, 0, 0},
        {"screen polyline", [](OverlayRecorder& r, const auto&, const auto& s) { r.AddScreenPrimitive(1, s); }, 1, 1, 2},
        {"empty screen", [](OverlayRecorder& r, const auto&, const auto&) { r.AddScreenPrimitive(0, {}); }, 1, 0, 0},
        {"markers", [](OverlayRecorder& r, const auto& w, const auto&) { r.AddMarkers(w, 7.0f); }, 2, -1, 3},
        {"empty markers", [](OverlayRecorder& r, const auto&, const auto&) { r.AddMarkers({}, 7.0f); }, 2, -1, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OverlayRecorder recorder;
        tc.add(recorder, world, screen);
        // Stops the test here on failure, since front() on an empty list is undefined.
        ASSERT_EQ(recorder.GetPrimitives().size(), 1u);
        const auto& primitive = recorder.GetPrimitives().front();
        // Must hold before the visit, which checks whichever alternative it finds and would not
        // notice a wrong one.
        ASSERT_EQ(primitive.index(), tc.alternative);
        std::visit(
            [&](const auto& p) {
                using T = std::decay_t<decltype(p)>;
                // The choice is made at compile time, so p.kind is not compiled for markers and
                // their -1 in the table is never compared.
                if constexpr (std::is_same_v<T, drawing::WorldPrimitive> || std::is_same_v<T, drawing::ScreenPrimitive>) {
                    EXPECT_EQ(p.kind, tc.kind);
                    EXPECT_EQ(p.points.size(), tc.point_count);
                } else if constexpr (std::is_same_v<T, drawing::MarkerPrimitive>) {
                    EXPECT_EQ(p.points.size(), tc.point_count);
                }
            },
            primitive);
    }
}

TEST(OverlayRecorder, EachPrimitiveKeepsACopyOfTheStyleAtItsAdd) {
    OverlayRecorder recorder;
    const std::vector<P3> pair{{0, 0, 0}, {1, 0, 0}};
    // The style is moved off its defaults first, so an entry that took default values instead of
    // the current ones would fail.
    recorder.SetColor({1, 0, 0, 1});
    recorder.SetLineWidth(2.5f);
    recorder.SetLinePattern(drawing::kDashed);
    recorder.SetFillMode(drawing::kStippledFill);
    recorder.AddSegments(pair);
    recorder.SetColor({0, 1, 0, 0.5f});
    // The style stays in force: the next primitive has the new colour and the old width.
    recorder.AddScreenPrimitive(drawing::kPolyline, std::vector<P2>{{0, 0}, {5, 5}});
    recorder.AddMarkers(pair, 4.0f);

    const auto& list = recorder.GetPrimitives();
    ASSERT_EQ(list.size(), 3u);
    // The colour here is the red set before AddSegments. The change to green afterwards must not
    // reach an entry that is already recorded.
    const drawing::WorldPrimitive expected_world{drawing::kSegments, pair, {1, 0, 0, 1}, 2.5f, drawing::kDashed,
                                                 drawing::kStippledFill};
    EXPECT_EQ(std::get<drawing::WorldPrimitive>(list[0]), expected_world);
    const auto& screen = std::get<drawing::ScreenPrimitive>(list[1]);
    EXPECT_EQ(screen.color, (Color{0, 1, 0, 0.5f}));
    EXPECT_EQ(screen.line_width, 2.5f);
    EXPECT_EQ(screen.line_pattern, drawing::kDashed);
    EXPECT_EQ(screen.fill_mode, drawing::kStippledFill);
    // A marker is compared by points, size and colour; its size comes from the add call, not from
    // the line width of 2.5.
    EXPECT_EQ(std::get<drawing::MarkerPrimitive>(list[2]), (drawing::MarkerPrimitive{pair, 4.0f, {0, 1, 0, 0.5f}}));
}

TEST(OverlayRecorder, NegativeWidthAndMarkerSizeAreStoredAsZero) {
    OverlayRecorder recorder;
    // The clamp happens in the setter: -3 already reads back as 0 before anything is recorded.
    recorder.SetLineWidth(-3.0f);
    EXPECT_EQ(recorder.GetLineWidth(), 0.0f);
    const std::vector<P3> point{{1, 2, 3}};
    recorder.AddMarkers(point, -1.0f);
    // Recorded after the markers, so it is entry 1, and it copies the line width that was clamped
    // earlier.
    recorder.AddSegments(point);
    EXPECT_EQ(std::get<drawing::MarkerPrimitive>(recorder.GetPrimitives()[0]).size, 0.0f);
    EXPECT_EQ(std::get<drawing::WorldPrimitive>(recorder.GetPrimitives()[1]).line_width, 0.0f);
    // Colour, pattern and fill mode are not validated.
    recorder.SetColor({2, -1, 0, 7});
    recorder.SetLinePattern(42);
    recorder.SetFillMode(-5);
    EXPECT_EQ(recorder.GetColor(), (Color{2, -1, 0, 7}));
    EXPECT_EQ(recorder.GetLinePattern(), 42);
    EXPECT_EQ(recorder.GetFillMode(), -5);
}

// The four style values and the list are changed first, so a value that Clear forgot would show
// up.
TEST(OverlayRecorder, ClearRestoresBlackWidthOneSolidPlainAndEmptiesTheList) {
    OverlayRecorder recorder;
    recorder.SetColor({1, 1, 0, 0.25f});
    recorder.SetLineWidth(4.0f);
    recorder.SetLinePattern(drawing::kDotted);
    recorder.SetFillMode(drawing::kStippledFill);
    recorder.AddPolyline(std::vector<P3>{{0, 0, 0}, {0, 1, 0}});
    recorder.Clear();
    ExpectDefaultStyle(recorder);
    EXPECT_TRUE(recorder.GetPrimitives().empty());
}

TEST(OverlayRecorder, PrimitivesKeepRecordingOrderAndOnlyGuideSegmentsAreMarkedAsGuides) {
    OverlayRecorder recorder;
    // The same points go into the four calls, so the entries can differ only by the call that made
    // them.
    const std::vector<P3> line{{-1000, 0, 0}, {1000, 0, 0}};
    recorder.AddGuideSegments(line);
    recorder.AddSegments(line);
    recorder.AddMarkers(line, 7.0f);
    recorder.AddPolyline(line);
    const auto& list = recorder.GetPrimitives();
    ASSERT_EQ(list.size(), 4u);
    // Indices 0, 0, 2, 0 are the recording order: the marker entry stays between the world entries
    // and is not grouped apart.
    EXPECT_EQ(list[0].index(), 0u);
    EXPECT_EQ(list[1].index(), 0u);
    EXPECT_EQ(list[2].index(), 2u);
    EXPECT_EQ(list[3].index(), 0u);
    const auto& guide = std::get<drawing::WorldPrimitive>(list[0]);
    // A guide is an ordinary segments entry with a flag set; kind and points match what
    // AddSegments would store.
    EXPECT_TRUE(guide.guide);
    EXPECT_EQ(guide.kind, drawing::kSegments);
    EXPECT_EQ(guide.points, line);
    EXPECT_FALSE(std::get<drawing::WorldPrimitive>(list[1]).guide);
    EXPECT_FALSE(std::get<drawing::WorldPrimitive>(list[3]).guide);
    EXPECT_EQ(std::get<drawing::WorldPrimitive>(list[3]).kind, drawing::kPolyline);
}

}  // namespace
