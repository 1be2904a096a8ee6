/*
 * Records the overlay of a selection into an OverlayRecorder and compares the primitives that come
 * out with exact points, colours and fill modes. Each test builds a small model, binds a view to
 * it, selects elements under the root path and hands recorder, selection and view to
 * SelectionOverlay::Record. Recorders are fresh for each recording, while the last test keeps one
 * overlay through changes of selection order, view option and model, so that a result held over
 * from an earlier call would be seen.
 */
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "application/SelectionOverlay.h"
#include "model/Component.h"
#include "support/NearPoints.h"
#include "viewport/InferenceTestViews.h"

namespace {

using namespace inference_test;
using application::SelectionOverlay;

constexpr drawing::Color kLines{1.0f, 0.45f, 0.0f, 1.0f};
// The same orange as the lines, only slightly transparent, so a face and its edges differ in alpha
// alone.
constexpr drawing::Color kFaces{1.0f, 0.45f, 0.0f, 0.9f};

// Adds the elements in the order given, which the order test relies on. A refused element throws,
// because a selection that silently lacked it could let a test pass for the wrong reason.
model::Selection Select(const model::Model& model, const std::vector<model::DrawingElement>& elements) {
    model::Selection selection(RootPath(model));
    for (const auto& element : elements) {
        if (!selection.Add(element)) throw std::runtime_error("cannot select");
    }
    return selection;
}

// std::get throws std::bad_variant_access when the primitive holds another alternative, so a
// primitive of the wrong kind fails the test here.
const drawing::WorldPrimitive& World(const drawing::OverlayPrimitive& primitive) {
    return std::get<drawing::WorldPrimitive>(primitive);
}

TEST(SelectionOverlay, EmptySelectionRecordsNothing) {
    const auto square = fixtures::MakeUnitSquare();
    const viewport::View view = MakeBoundView(square.model);
    const SelectionOverlay overlay;
    drawing::OverlayRecorder recorder;
    overlay.Record(recorder, Select(square.model, {}), &view);
    EXPECT_TRUE(recorder.GetPrimitives().empty());
    // The style is left for lines.
    EXPECT_EQ(recorder.GetColor(), kLines);
    EXPECT_EQ(recorder.GetLineWidth(), 2.0f);
    EXPECT_EQ(recorder.GetFillMode(), drawing::kPlainFill);
}

TEST(SelectionOverlay, EdgesAreOrangeLinesAndFacesAStipple) {
    const auto square = fixtures::MakeUnitSquare();
    const viewport::View view = MakeBoundView(square.model);
    const SelectionOverlay overlay;

    drawing::OverlayRecorder edges;
    // Edges 0 and 2 are opposite sides without a common corner. Both go into one primitive with
    // two points per segment, so the four points read as two separate lines and not as a connected
    // path.
    overlay.Record(edges, Select(square.model, {square.edges[0], square.edges[2]}), &view);
    ASSERT_EQ(edges.GetPrimitives().size(), 1u);
    const auto& lines = World(edges.GetPrimitives()[0]);
    EXPECT_EQ(lines.kind, drawing::kSegments);
    EXPECT_EQ(lines.color, kLines);
    EXPECT_EQ(lines.line_width, 2.0f);
    EXPECT_EQ(lines.line_pattern, drawing::kSolid);
    EXPECT_EQ(lines.points, (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));

    drawing::OverlayRecorder face;
    overlay.Record(face, Select(square.model, {square.face}), &view);
    ASSERT_EQ(face.GetPrimitives().size(), 1u);
    const auto& stipple = World(face.GetPrimitives()[0]);
    EXPECT_EQ(stipple.kind, drawing::kTriangles);
    EXPECT_EQ(stipple.color, kFaces);
    EXPECT_EQ(stipple.fill_mode, drawing::kStippledFill);
    EXPECT_EQ(stipple.points.size(), 6u);  // two triangles
}

TEST(SelectionOverlay, AGroupShowsItsDefinitionsBoxUnderItsPlacement) {
    const auto nested = fixtures::MakeGroupWithInstance();
    const viewport::View view = MakeBoundView(nested.model);
    const SelectionOverlay overlay;
    drawing::OverlayRecorder recorder;
    overlay.Record(recorder, Select(nested.model, {nested.group}), &view);
    ASSERT_EQ(recorder.GetPrimitives().size(), 1u);
    const auto& box = World(recorder.GetPrimitives()[0]);
    // A box has 12 edges, and each is a segment with two end points: 12 * 2 = 24.
    ASSERT_EQ(box.points.size(), 24u);
    // The definition's box (0,0,1)-(2,2,1) turned a quarter about +Z and moved by (10,0,0).
    near_points::ExpectPointNear(box.points[0], {10, 0, 1}, 1e-12);
    // The quarter turn takes (x, y) to (-y, x), and the move then adds 10 to x. Corner (2, 0, 1)
    // becomes (0, 2, 1) and then (10, 2, 1); corner (0, 2, 1) becomes (-2, 0, 1) and then (8, 0,
    // 1).
    near_points::ExpectPointNear(box.points[1], {10, 2, 1}, 1e-12);
    near_points::ExpectPointNear(box.points[3], {8, 0, 1}, 1e-12);
}

TEST(SelectionOverlay, RebuildsForOrderHiddenGeometryAndOpenOperations) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Edge shown = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
    const auto ends = fixtures::AddVertices(builder, root, {{0, 1, 0}, {1, 1, 0}});
    const model::Edge hidden = builder.AddEdge(root, ends[0], ends[1], std::nullopt, {.hidden = 1});
    model::Model model = fixtures::Finish(builder);
    viewport::View view = MakeBoundView(model);
    const SelectionOverlay overlay;
    // Returns the points of the first primitive, or an empty list when nothing was recorded, since
    // indexing an empty primitive list would be undefined.
    auto record = [&](const model::Selection& selection) {
        drawing::OverlayRecorder recorder;
        overlay.Record(recorder, selection, &view);
        return recorder.GetPrimitives().empty() ? std::vector<Point>{} : World(recorder.GetPrimitives()[0]).points;
    };

    EXPECT_EQ(record(Select(model, {shown, hidden})), (std::vector<Point>{{0, 0, 0}, {1, 0, 0}}));
    // Only the view option changes between these two recordings; the model and the selected
    // elements stay the same.
    view.SetShowHiddenGeometry(true);
    EXPECT_EQ(record(Select(model, {shown, hidden})),
              (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    // The points follow the order of selection, so the same two edges selected the other way round
    // give the other order.
    EXPECT_EQ(record(Select(model, {hidden, shown})),
              (std::vector<Point>{{0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}}));
    // Without a view nothing is filtered.
    drawing::OverlayRecorder unfiltered;
    // The option is switched off again so that the hidden edge can only appear because the view
    // passed is null.
    view.SetShowHiddenGeometry(false);
    overlay.Record(unfiltered, Select(model, {hidden}), nullptr);
    EXPECT_EQ(World(unfiltered.GetPrimitives()[0]).points, (std::vector<Point>{{0, 1, 0}, {1, 1, 0}}));

    // While an operation is open every frame rebuilds: hiding the edge shows at once.
    const model::Selection both = Select(model, {shown, hidden});
    EXPECT_EQ(record(both).size(), 2u);
    auto operation = model.BeginOperation("Show");
    ASSERT_TRUE(operation);
    EXPECT_EQ(record(both).size(), 2u);
    ASSERT_TRUE(hidden.SetHidden(*operation, false));
    // Each visible edge adds two points: 2 while one edge is hidden, 4 once both are shown, and 2
    // again after the other is hidden. The changes are seen before any commit.
    EXPECT_EQ(record(both).size(), 4u);
    ASSERT_TRUE(shown.SetHidden(*operation, true));
    EXPECT_EQ(record(both), (std::vector<Point>{{0, 1, 0}, {1, 1, 0}}));
    operation->Abort();
}

}  // namespace
