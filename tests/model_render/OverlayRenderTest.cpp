// Overlays drawn with the unit cube: markers keep their pixel size, screen primitives stay
// on top of the model, text labels are left to the interface, and the selection overlay's
// draw flag removes the highlight from all three passes but never the context outline.
#include <array>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/OverlayPrimitive.h"
#include "model_render/RenderProbe.h"

namespace modelrender {
namespace {

using gputest::Near;

class OverlayRender : public UnitCubeTest {};

constexpr drawing::Color kMagenta{1, 0, 1, 1};
constexpr drawing::Color kGreen{0, 1, 0, 1};
constexpr drawing::Color kYellow{1, 1, 0, 1};
constexpr drawing::Color kOrange{1, 0.5f, 0, 1};
constexpr drawing::Color kCyan{0, 1, 1, 1};
constexpr drawing::Color kPurple{0.5f, 0, 1, 1};

Rgba ToRgba(const drawing::Color& c) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

// Pixels along a row (or column) through p, within `reach`, whose line coverage in rows
// (columns) p - 2 .. p + 2 exceeds one half: the span of a one-pixel line across them.
int Span(const TestImage& image, const TestImage& background, Pixel p, int reach, bool horizontal, Rgba line) {
    int covered = 0;
    for (int along = -reach; along <= reach; ++along) {
        double coverage = 0;
        for (int across = -2; across <= 2; ++across) {
            const int x = horizontal ? p.x + along : p.x + across;
            const int y = horizontal ? p.y + across : p.y + along;
            coverage += Coverage(image.At(x, y), line, background.At(x, y));
        }
        covered += coverage > 0.5 ? 1 : 0;
    }
    return covered;
}

TEST_F(OverlayRender, MarkerOfTenPixelsSpansTenPixels) {
    const TestImage plain = Render(snapshot);
    const Pixel where{80, 30};  // in the sky, clear of the cube and the axes
    drawing::FrameSnapshot marked = snapshot;
    drawing::MarkerPrimitive marker;
    marker.points = {WorldAt(snapshot, where, 4.0)};
    marker.size = 10.0f;
    marker.color = kMagenta;
    marked.overlay.emplace_back(std::in_place_type<drawing::MarkerPrimitive>, std::move(marker));
    const TestImage image = Render(marked);
    const Pixel centre = Project(snapshot, WorldAt(snapshot, where, 4.0));
    // Arms 10 pixels between their ends, one pixel wide, reaching half a pixel beyond them.
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal arm" : "vertical arm");
        const int span = Span(image, plain, centre, 9, horizontal, ToRgba(kMagenta));
        EXPECT_GE(span, 10);
        EXPECT_LE(span, 11);
    }
    gputest::SaveIfFailed(image, "marker");
}

TEST_F(OverlayRender, ScreenTriangleStaysOnTopOfTheModelAndTextIsIgnored) {
    const TestImage plain = Render(snapshot);
    drawing::FrameSnapshot labelled = snapshot;
    labelled.overlay.emplace_back(std::in_place_type<drawing::TextLabel>, cgmath::Point2<float>{100, 100}, "label");
    labelled.selection_overlay.emplace_back(std::in_place_type<drawing::TextLabel>, cgmath::Point2<float>{200, 150},
                                            "selected");
    EXPECT_EQ(Render(labelled).pixels, plain.pixels);

    const Pixel front = Project(snapshot, {0.5, 0, 0.5});
    const auto fx = static_cast<float>(front.x);
    const auto fy = static_cast<float>(front.y);
    drawing::ScreenPrimitive triangle{.kind = drawing::kTriangles,
                                      .points = {{fx - 10, fy + 10}, {fx + 10, fy + 10}, {fx, fy - 10}},
                                      .color = kGreen};
    labelled.overlay.emplace_back(std::in_place_type<drawing::ScreenPrimitive>, std::move(triangle));
    const TestImage image = Render(labelled);
    EXPECT_TRUE(Near(image.At(front.x, front.y), ToRgba(kGreen), 2));
    gputest::SaveIfFailed(image, "screen-triangle");
}

TEST_F(OverlayRender, SelectionDrawFlagRemovesTheHighlightButNotTheContextOutline) {
    // One selection primitive per pass, and an outline segment, each at its own place.
    const Pixel right_face = Project(snapshot, {1, 0.5, 0.5});
    const Pixel world_line{60, 20};
    const Pixel screen_line{60, 280};
    const Pixel outline{160, 20};
    const auto across = [&](Pixel p) {
        return std::vector<Point>{WorldAt(snapshot, {p.x - 20, p.y}, 2.0), WorldAt(snapshot, {p.x + 20, p.y}, 2.0)};
    };
    drawing::FrameSnapshot selected = snapshot;
    selected.selection_overlay = {
        drawing::WorldPrimitive{.kind = drawing::kTriangles,
                                .points = {{1, 0.1, 0.1}, {1, 0.9, 0.1}, {1, 0.5, 0.9}},
                                .color = kYellow},
        drawing::WorldPrimitive{.kind = drawing::kSegments, .points = across(world_line), .color = kOrange,
                                .line_width = 3},
        drawing::ScreenPrimitive{.kind = drawing::kSegments,
                                 .points = {{screen_line.x - 20.0f, screen_line.y + 0.5f},
                                            {screen_line.x + 20.0f, screen_line.y + 0.5f}},
                                 .color = kCyan,
                                 .line_width = 3},
    };
    selected.context_outline = {drawing::WorldPrimitive{
        .kind = drawing::kSegments, .points = across(outline), .color = kPurple, .line_width = 3}};

    for (const bool draw_selection : {true, false}) {
        SCOPED_TRACE(draw_selection ? "selection drawn" : "selection not drawn");
        selected.draw_selection_overlay = draw_selection;
        const TestImage image = Render(selected);
        const std::array<std::pair<Pixel, drawing::Color>, 3> highlights{
            {{right_face, kYellow}, {world_line, kOrange}, {screen_line, kCyan}}};
        for (const auto& [pixel, color] : highlights) {
            EXPECT_EQ(Near(image.At(pixel.x, pixel.y), ToRgba(color), 4).operator bool(), draw_selection)
                << image.At(pixel.x, pixel.y);
        }
        EXPECT_TRUE(Near(image.At(outline.x, outline.y), ToRgba(kPurple), 4));
        gputest::SaveIfFailed(image, draw_selection ? "selected" : "selection-off");
    }
}

}  // namespace
}  // namespace modelrender
