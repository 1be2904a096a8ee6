// The Paste tool placing clipboard snapshots in small models seen from above:
// where the paste lands, orientation through rotated groups, lock keys, and
// how an undo, a refused paste or a missing press end or keep the placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <variant>
#include <vector>

#include "RecordingTool.h"
#include "ToolTestSession.h"
#include "model/EntitySnapshot.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/BuiltinRegistration.h"
#include "tools/BuiltinToolTable.h"
#include "tools/PaintSource.h"
#include "tools/PasteTool.h"
#include "tools/Tools.h"

namespace {

using cgmath::Affine3;
using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::PasteTool;

// 90 degrees about +Z, then a move by (10, 0, 0).
constexpr Affine3<double> kGroupPlacement = Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0});

// Root: the unit square (0,0)-(1,1), a segment (3,2,0)-(4,2,0), and a group
// placed by kGroupPlacement holding a 2 x 1 rectangle (0,0)-(2,1) of its own.
struct PasteScene {
    // The four handles below were taken from the builder before it finished, and the tests go on
    // using them against the session's model.
    model::Model model;
    model::Face square;
    model::Edge segment;
    model::Group group;
    model::Face rectangle;
};

// The rectangle belongs to the group's definition, not to the root, so the root alone reports one
// face (the square) and five edges (the square's four plus the segment). The edge and face counts
// in the tests start from these numbers.
PasteScene MakePasteScene() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Face square = fixtures::AddSquare(builder, root, {0, 0, 0});
    const model::Edge segment = fixtures::AddSegment(builder, root, {3, 2, 0}, {4, 2, 0}).edge;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("");
    // Under kGroupPlacement a local point (x, y) becomes (10 - y, x), so this rectangle covers x
    // from 9 to 10 and y from 0 to 2 in the world: 1 wide and 2 tall.
    const model::Face rectangle =
        fixtures::AddPolygonFace(builder, definition.GetEntities(), {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}})
            .face;
    const model::Group group = builder.AddGroup(root, "", definition, kGroupPlacement);
    return {fixtures::Finish(builder), square, segment, group, rectangle};
}

// A failed capture throws, because an ASSERT macro cannot be used in a function that returns a
// value. The exception ends the test at once instead of passing a null snapshot on to Begin.
std::shared_ptr<const model::EntitySnapshot> Copy(const model::Entities& source,
                                                  const std::vector<model::DrawingElement>& elements) {
    auto snapshot = model::EntitySnapshot::Capture(source, elements);
    if (!snapshot) throw std::runtime_error(snapshot.error().message);
    return std::make_shared<const model::EntitySnapshot>(std::move(*snapshot));
}

// With nullopt as the anchor, the tool takes its reference point from the snapshot itself. The
// second value becomes the undo name and the third the status text while placing.
tools::PlacementOptions PasteOptions() { return {std::nullopt, "Paste", "Click to place."}; }

// Per-axis minimum and maximum of a face's outer loop through `transform`.
std::pair<Point, Point> FaceBox(const model::Face& face, const Affine3<double>& transform) {
    const std::vector<Point> ring = model::FaceLoopPoints(face, transform).front();
    // The box grows from a real point of the ring. Starting from zero would pull the origin into
    // the box of a face that lies elsewhere.
    Point low = ring.front();
    Point high = ring.front();
    for (const Point& p : ring) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    return {low, high};
}

// The faces of `context` other than `old`.
std::vector<model::Face> NewFaces(const model::Entities& context, const model::Face& old) {
    // Faces are told apart by handle equality, not by shape, so a pasted copy counts as new even
    // when it has the same size as `old`. The result holds just the pasted faces as long as
    // nothing else was added to `context`.
    std::vector<model::Face> faces;
    for (const model::Face& face : context.GetFaces()) {
        if (!(face == old)) faces.push_back(face);
    }
    return faces;
}

// Used for positions that went through a transform or a subtraction and may carry rounding. Points
// expected to come through unchanged are compared with == in the tests instead.
void ExpectNear(const Point& a, const Point& b) { EXPECT_LT(Distance(a, b), 1e-9) << a.x << " " << a.y << " " << a.z; }

// Each test gets its own scene, session and idle tool. The test calls Begin itself, so a test that
// leaves it out sees the tool without a placement.
class PasteInScene : public testing::Test {
protected:
    PasteInScene() : scene_(MakePasteScene()), session_(scene_.model) {
        session_.View().GetCamera() = tool_test::TopDown(4, 1, 12);
    }

    // Must stay declared before session_, since members are initialised in declaration order and
    // session_ is built from scene_.model.
    PasteScene scene_;
    Session session_;
    PasteTool tool_;
};

TEST_F(PasteInScene, AFacePastedOnAnEndpointPutsItsBoxCornerThere) {
    const model::Entities root = session_.Model().GetEntities();
    // The snapshot was taken at the root, so the source transform is the identity. The pointer
    // starts over (5, 5, 0), away from the scene's geometry.
    tool_.Begin(session_.Context(), Copy(root, {scene_.square}), Affine3<double>{}, session_.ScreenOf({5, 5, 0}),
                PasteOptions());
    ASSERT_TRUE(tool_.IsPlacing());
    // Without an anchor the reference point is the low corner of the box around the copied
    // geometry, here the square's corner at the origin.
    EXPECT_EQ(tool_.GetReferencePoint().GetPosition(), (Point{0, 0, 0}));
    EXPECT_EQ(tool_.StatusText(), "Click to place.");
    EXPECT_FALSE(tool_.ShowsToolCursor(session_.Context(), {0, 0}));

    // The preview shows the square's edges carried to the point under the pointer.
    ASSERT_TRUE(tool_.OnPointerMove(session_.Context(), 0, session_.ScreenOf({4, 2, 0})).has_value());
    // Removes what was drawn earlier, so that the first primitive read below comes from this
    // DrawOverlay call.
    session_.View().ClearOverlay();
    tool_.DrawOverlay(session_.Context());
    ASSERT_FALSE(session_.View().GetOverlayPrimitives().empty());
    const auto* preview = std::get_if<drawing::WorldPrimitive>(&session_.View().GetOverlayPrimitives().front());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->line_pattern, drawing::kDashed);
    // Four edges with two end points each: the preview is a list of separate segments, not a
    // closed ring of five points.
    ASSERT_EQ(preview->points.size(), 8u);
    // The order of the segment ends is not relied on. The smallest x, y and z give the box corner,
    // which should sit on the point the pointer was moved to.
    Point corner = preview->points.front();
    for (const Point& p : preview->points) {
        corner = {std::min(corner.x, p.x), std::min(corner.y, p.y), std::min(corner.z, p.z)};
    }
    ExpectNear(corner, {4, 2, 0});

    // The preview was last at (4, 2, 0), but the click is on the segment's other end. The paste
    // has to follow the click and not the last move.
    const tools::ToolResult result = session_.Click(tool_, session_.ScreenOf({3, 2, 0}));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->handled);
    ASSERT_TRUE(result->changes.has_value());
    ASSERT_TRUE(result->point.has_value());
    // An exact comparison works because the point is the endpoint's own position, not a position
    // worked back from the pixel.
    EXPECT_EQ(result->point->model_point, (Point{3, 2, 0}));
    // A successful paste ends the placement and asks for Select, so one Begin gives one paste.
    EXPECT_EQ(result->next_tool, tools::builtin::kSelect);
    EXPECT_FALSE(tool_.IsPlacing());

    const std::vector<model::Face> pasted = NewFaces(root, scene_.square);
    ASSERT_EQ(pasted.size(), 1u);
    // The reference point moved from (0, 0, 0) to (3, 2, 0), so the unit square should now cover
    // (3, 2) to (4, 3).
    const auto [low, high] = FaceBox(pasted[0], Affine3<double>{});
    ExpectNear(low, {3, 2, 0});
    ExpectNear(high, {4, 3, 0});
    // The pasted square's bottom edge lands on the loose segment and merges with it.
    EXPECT_EQ(root.GetEdges().size(), 8u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Paste");
    ASSERT_FALSE(session_.Selection().GetElements().empty());
    // The face comes first in the new selection, ahead of its edges.
    EXPECT_TRUE(session_.Selection().GetElements().front() == pasted[0]);
    EXPECT_EQ(session_.Selection().GetElements().size(), 5u);  // the face and its four edges
    session_.ExpectValid();
    // One undo has to take back the whole paste. The root then holds the original square alone;
    // the rectangle in the group was never part of this count.
    session_.Undo();
    EXPECT_EQ(root.GetFaces().size(), 1u);
}

// The same snapshot and source transform are pasted into two contexts. What has to stay the same
// is the shape in the world, so the stored coordinates differ between the root and the rotated
// group.
TEST_F(PasteInScene, PastesKeepTheWorldShapeOfARotatedSource) {
    const model::Entities inside = scene_.group.GetDefinition().GetEntities();
    const auto snapshot = Copy(inside, {scene_.rectangle});
    // One pixel serves both placements; it stays valid because the camera does not change in
    // between.
    const Screen target = session_.ScreenOf({3, 2, 0});

    // At the root: the 2 x 1 rectangle stands 1 wide and 2 tall, as in the group.
    tool_.Begin(session_.Context(), snapshot, kGroupPlacement, target, PasteOptions());
    ASSERT_TRUE(tool_.IsPlacing());
    ASSERT_TRUE(session_.Click(tool_, target).has_value());
    const std::vector<model::Face> at_root = NewFaces(session_.Model().GetEntities(), scene_.square);
    ASSERT_EQ(at_root.size(), 1u);
    // At the root local and world coordinates are the same, so the rotation must be baked into the
    // pasted points: the box is 1 by 2 although the rectangle was drawn 2 by 1.
    auto [low, high] = FaceBox(at_root[0], Affine3<double>{});
    ExpectNear(low, {3, 2, 0});
    ExpectNear(high - low, {1, 2, 0});

    // Into the open group: stored in its coordinates, shown where the preview was.
    session_.Edit(tool_test::PathThrough(session_.Model(), {scene_.group}));
    tool_.Begin(session_.Context(), snapshot, kGroupPlacement, target, PasteOptions());
    ASSERT_TRUE(tool_.IsPlacing());
    ASSERT_TRUE(tool_.OnPointerMove(session_.Context(), 0, target).has_value());
    // Both points are read before the click, because a successful paste ends the placement they
    // belong to.
    const Point carried_to = tool_.GetCurrentPoint().GetPosition();
    const Point reference = tool_.GetReferencePoint().GetPosition();
    const tools::ToolResult result = session_.Click(tool_, target);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // The source rectangle is still in this definition, so it is the one to leave out here. The
    // square pasted at the root belongs to another context and does not show up.
    const std::vector<model::Face> in_group = NewFaces(inside, scene_.rectangle);
    ASSERT_EQ(in_group.size(), 1u);
    // Reuses the two names bound above. Read without the group's placement, the face is 2 by 1
    // again: the group's own rotation already turns it, so storing the turned shape would rotate
    // it twice.
    std::tie(low, high) = FaceBox(in_group[0], Affine3<double>{});
    ExpectNear(high - low, {2, 1, 0});
    const auto [world_low, world_high] = FaceBox(in_group[0], kGroupPlacement);
    // The expected corner is the source's world corner plus the move of the preview. With the
    // source corner at (9, 0, 0), a move of (-6, 2, 0) would lead to (3, 2, 0). Measuring by the
    // move keeps the check independent of the exact point the pointer resolved to.
    ExpectNear(world_low, FaceBox(scene_.rectangle, kGroupPlacement).first + (carried_to - reference));
    ExpectNear(world_high - world_low, {1, 2, 0});
    session_.ExpectValid();
}

TEST_F(PasteInScene, AnEmptyPreviewIsCarriedByTheSourceTranslation) {
    // A group whose definition holds nothing draws no preview.
    model::ModelBuilder builder;
    const model::ComponentDefinition empty = builder.AddComponentDefinition("");
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", empty, {});
    // The snapshot comes from a second model, not the session's, and Begin still accepts it.
    const model::Model source = fixtures::Finish(builder);
    const auto snapshot = Copy(source.GetEntities(), {group});
    // There are no edges to build a box from, so the translation (5, 6, 0) is what remains to give
    // the reference point. The placement starts all the same.
    tool_.Begin(session_.Context(), snapshot, Affine3<double>::Translation({5, 6, 0}), {300, 300}, PasteOptions());
    ASSERT_TRUE(tool_.IsPlacing());
    EXPECT_EQ(tool_.GetReferencePoint().GetPosition(), (Point{5, 6, 0}));
}

TEST_F(PasteInScene, LockKeysMoveThePreviewAtOnce) {
    const model::Entities root = session_.Model().GetEntities();
    // Lies off the red axis through the reference point (0, 0, 0), so locking to that axis visibly
    // changes y from 1.2 to 0.
    const Screen pointer = session_.ScreenOf({2, 1.2, 0});
    tool_.Begin(session_.Context(), Copy(root, {scene_.square}), Affine3<double>{}, pointer, PasteOptions());
    const tools::ToolContext context = session_.Context();

    // An auto-repeated key does nothing.
    tools::ToolResult result = tool_.OnKeyDown(context, tools::ToolKey::kRight, true, 0);
    ASSERT_TRUE(result.has_value());
    // Were repeats acted on, holding the arrow down would switch the lock on and off again and
    // again.
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(session_.View().GetInferenceLock(), 0u);

    // Right arrow: red axis through the reference point, the current point follows.
    result = tool_.OnKeyDown(context, tools::ToolKey::kRight, false, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_EQ(session_.View().GetInferenceLock(), 1u);
    // The key event itself carries the new point, so the caller can update without waiting for a
    // pointer move.
    ASSERT_TRUE(result->point.has_value());
    // The locked point lies on the axis itself, so y is tight. x still comes from the pointer's
    // pixel and gets a wider tolerance.
    EXPECT_NEAR(result->point->model_point.y, 0, 1e-9);
    EXPECT_NEAR(result->point->model_point.x, 2, 0.05);

    // Shift over an arrow lock keeps it; its release ends nothing.
    result = tool_.OnKeyDown(context, tools::ToolKey::kShift, false, tools::kModifierShift);
    ASSERT_TRUE(result.has_value());
    // The key is consumed although the lock does not change; the mask stays at 1 from the arrow.
    EXPECT_TRUE(result->handled);
    EXPECT_EQ(session_.View().GetInferenceLock(), 1u);
    result = tool_.OnKeyUp(context, tools::ToolKey::kShift, 0);
    ASSERT_TRUE(result.has_value());
    // Shift took no lock of its own here, so its release has nothing to end and is left unhandled.
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(session_.View().GetInferenceLock(), 1u);

    // Right again unlocks; the point returns under the pointer.
    result = tool_.OnKeyDown(context, tools::ToolKey::kRight, false, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(session_.View().GetInferenceLock(), 0u);
    ASSERT_TRUE(result->point.has_value());
    EXPECT_NEAR(result->point->model_point.y, 1.2, 0.05);

    // A Shift lock taken by the tool ends with Shift's release, which updates the point at once.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({0.5, 0.5, 0})).has_value());
    // Shift locks to what the pointer is currently inferring, so the test needs a valid point
    // inside the square before the key goes down.
    ASSERT_TRUE(tool_.GetCurrentPoint().IsValid());
    result = tool_.OnKeyDown(context, tools::ToolKey::kShift, false, tools::kModifierShift);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(session_.View().GetInferenceLock(), 4u);  // the square's plane
    result = tool_.OnKeyUp(context, tools::ToolKey::kShift, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    // As with the arrow key, the freed point comes back with the release itself.
    EXPECT_TRUE(result->point.has_value());
    EXPECT_FALSE(session_.View().HasInferenceLock());
}

TEST_F(PasteInScene, AnUndoEndsThePlacementAtTheNextEvent) {
    {
        // Gives the undo stack a step from before the placement. The guide is unrelated to the
        // square, which shows that a change to the model is enough to end the placement, whatever
        // it touched.
        auto operation = session_.Model().BeginOperation("Earlier");
        ASSERT_TRUE(operation.has_value());
        ASSERT_TRUE(session_.Model().GetEntities().AddGuide(*operation, {0, 0, 0}, {1, 0, 0}).has_value());
        auto changes = operation->Commit();
        ASSERT_TRUE(changes.has_value());
        session_.Sync(*changes);
    }
    const model::Entities root = session_.Model().GetEntities();
    tool_.Begin(session_.Context(), Copy(root, {scene_.square}), Affine3<double>{}, {300, 300}, PasteOptions());
    ASSERT_TRUE(tool_.IsPlacing());
    // The undo goes to the session and is not passed the tool, so the tool can only find out when
    // its next event arrives.
    session_.Undo();
    const tools::ToolResult result = tool_.OnPointerMove(session_.Context(), 0, {310, 300});
    ASSERT_TRUE(result.has_value());
    // The move is not used for placing: the event reports itself unhandled and only asks for the
    // change to Select.
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(result->next_tool, tools::builtin::kSelect);
    EXPECT_FALSE(tool_.IsPlacing());
}

TEST_F(PasteInScene, ARefusedPasteKeepsPlacing) {
    const model::Entities root = session_.Model().GetEntities();
    tool_.Begin(session_.Context(), Copy(root, {scene_.square}), Affine3<double>{}, {300, 300}, PasteOptions());
    const Screen target = session_.ScreenOf({3, 2, 0});
    {
        // An operation held open for this scope makes the paste fail, as the model allows one
        // operation at a time. It ends uncommitted at the closing brace, which clears the way for
        // the second click.
        auto open = session_.Model().BeginOperation("Open");
        ASSERT_TRUE(open.has_value());
        const tools::ToolResult result = session_.Click(tool_, target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (tools::ToolError{6, "model operations cannot be nested"}));
        // The snapshot and reference point have to survive the error, so that the same click can
        // simply be tried again without another Begin.
        EXPECT_TRUE(tool_.IsPlacing());
    }
    const tools::ToolResult result = session_.Click(tool_, target);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    // The square plus exactly one copy, so the refused attempt left no face behind.
    EXPECT_EQ(root.GetFaces().size(), 2u);
    session_.ExpectValid();
}

TEST_F(PasteInScene, WithoutPlacementEventsHandOverToSelect) {
    const tools::ToolContext context = session_.Context();
    // Begin has not been called, so a press has nothing to place and hands over to Select.
    tools::ToolResult result = tool_.OnLeftDown(context, 0, {300, 300});
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(result->next_tool, tools::builtin::kSelect);
    result = tool_.OnLeftUp(context, 0, {300, 300});  // no accepted press
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);
    // Unlike the press, a stray release does not even ask for another tool.
    EXPECT_FALSE(result->next_tool.has_value());
    // The tool has no idle state worth returning to, so both cancel reasons tested here lead to
    // Select.
    EXPECT_EQ(tool_.ToolAfterCancel(tools::CancelReason::kEscape), tools::builtin::kSelect);
    EXPECT_EQ(tool_.ToolAfterCancel(tools::CancelReason::kOutsideChange), tools::builtin::kSelect);

    // Begin without a document starts nothing.
    tool_.Begin(session_.ViewOnly(), Copy(session_.Model().GetEntities(), {scene_.square}), Affine3<double>{},
                {300, 300}, PasteOptions());
    // The context offers only a view, with no model to paste into, so Begin leaves the tool idle.
    EXPECT_FALSE(tool_.IsPlacing());
    // Neither the stray events nor the failed Begin may have touched the model.
    EXPECT_EQ(session_.Model().GetRevision(), 0u);
}

TEST_F(PasteInScene, ImportOptionsNameTheStepAndTheStatus) {
    const model::Entities root = session_.Model().GetEntities();
    // The options are given in full this time. The explicit anchor (1, 1, 0) replaces the box
    // corner (0, 0, 0) as the reference point.
    tool_.Begin(session_.Context(), Copy(root, {scene_.square}), Affine3<double>{}, {300, 300},
                {Point{1, 1, 0}, "Import SketchUp",
                 "Click to place imported component. Esc cancels; Shift or arrows lock inference."});
    EXPECT_EQ(tool_.StatusText(), "Click to place imported component. Esc cancels; Shift or arrows lock inference.");
    EXPECT_EQ(tool_.Hint().keys.size(), 3u);
    EXPECT_EQ(tool_.GetReferencePoint().GetPosition(), (Point{1, 1, 0}));  // the anchor
    const tools::ToolResult result = session_.Click(tool_, session_.ScreenOf({4, 2, 0}));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // The undo step takes its name from the options, so an import and a paste can share this tool
    // and still read differently.
    EXPECT_EQ(session_.Model().GetUndoName(), "Import SketchUp");
    const std::vector<model::Face> pasted = NewFaces(root, scene_.square);
    ASSERT_EQ(pasted.size(), 1u);
    // The anchor goes from (1, 1, 0) to (4, 2, 0), a move of (3, 1, 0). The low corner moves by
    // the same amount, from the origin to (3, 1, 0).
    ExpectNear(FaceBox(pasted[0], Affine3<double>{}).first, {3, 1, 0});
    session_.ExpectValid();
}

// ---------------------------------------------------------------------------
// Starting a placement through the built-in tools
// ---------------------------------------------------------------------------

struct NoPaint final : tools::PaintSource {
    // Registering the built-in tools takes a paint source. These tests paint nothing, so both
    // queries answer with no value.
    std::optional<model::Color> CurrentColor() const override { return std::nullopt; }
    std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
};

// Adds a tool manager with the built-in tools registered and Select active. The PasteTool under
// test is the one the manager owns; the inherited tool_ stays idle here.
class BeginPlacementInScene : public PasteInScene {
protected:
    BeginPlacementInScene() {
        // The constructor uses EXPECT because ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(tools::RegisterBuiltinTools(tools_, paint_).has_value());
        EXPECT_TRUE(tools_.Activate(session_.Context(), tools::builtin::kSelect).has_value());
    }
    // Gives null while another tool is active, so tests assert on it before looking into the
    // placement.
    const PasteTool* Paste() const { return dynamic_cast<const PasteTool*>(tools_.ActiveTool()); }

    // Declared before tools_ so that it outlives the tools registered with it.
    NoPaint paint_;
    tools::Tools tools_;
};

TEST_F(BeginPlacementInScene, PlacesAndPastesThroughTheManager) {
    const tools::ToolContext context = session_.Context();
    auto snapshot = model::EntitySnapshot::Capture(session_.Model().GetEntities(),
                                                   std::vector<model::DrawingElement>{scene_.square});
    ASSERT_TRUE(snapshot.has_value());
    // One call both activates Paste and starts the placement, which the three checks after it
    // confirm.
    ASSERT_TRUE(tools::BeginPlacement(tools_, context, std::make_shared<model::EntitySnapshot>(*snapshot),
                                      Affine3<double>{}, {300, 300}, PasteOptions())
                    .has_value());
    EXPECT_EQ(tools_.ActiveToolId(), tools::builtin::kPaste);
    ASSERT_NE(Paste(), nullptr);
    EXPECT_TRUE(Paste()->IsPlacing());

    const Screen target = session_.ScreenOf({3, 2, 0});
    // Press and release go through the manager, not straight to the tool, so its handling of the
    // result is tested too.
    ASSERT_TRUE(tools_.OnButtonDown(context, tools::PointerButton::kLeft, 0, target).has_value());
    const tools::ToolResult result = tools_.OnButtonUp(context, tools::PointerButton::kLeft, 0, target);
    session_.Apply(result);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    // The manager followed the tool's request for Select by itself; the test never activates it
    // again.
    EXPECT_EQ(tools_.ActiveToolId(), tools::builtin::kSelect);
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 2u);
    session_.ExpectValid();
}

TEST_F(BeginPlacementInScene, APlacementAlreadyUnderWayRestartsWithTheNewSnapshot) {
    const tools::ToolContext context = session_.Context();
    const model::Entities root = session_.Model().GetEntities();
    // The two snapshots have different box corners, (0, 0, 0) and (3, 2, 0), so the reference
    // point shows which one is being placed.
    auto square = model::EntitySnapshot::Capture(root, std::vector<model::DrawingElement>{scene_.square});
    auto segment = model::EntitySnapshot::Capture(root, std::vector<model::DrawingElement>{scene_.segment});
    ASSERT_TRUE(square.has_value() && segment.has_value());
    ASSERT_TRUE(tools::BeginPlacement(tools_, context, std::make_shared<model::EntitySnapshot>(*square),
                                      Affine3<double>{}, {300, 300}, PasteOptions())
                    .has_value());
    // Paste is already the active tool here. The call must still begin anew and not keep the
    // square from the first call.
    ASSERT_TRUE(tools::BeginPlacement(tools_, context, std::make_shared<model::EntitySnapshot>(*segment),
                                      Affine3<double>{}, {300, 300}, PasteOptions())
                    .has_value());
    EXPECT_EQ(tools_.ActiveToolId(), tools::builtin::kPaste);
    ASSERT_NE(Paste(), nullptr);
    EXPECT_TRUE(Paste()->IsPlacing());
    EXPECT_EQ(Paste()->GetReferencePoint().GetPosition(), (Point{3, 2, 0}));  // the segment's box corner
}

TEST_F(BeginPlacementInScene, WithoutADocumentSelectBecomesActiveAndTheUserIsTold) {
    auto snapshot = model::EntitySnapshot::Capture(session_.Model().GetEntities(),
                                                   std::vector<model::DrawingElement>{scene_.square});
    ASSERT_TRUE(snapshot.has_value());
    // A missing document is not an error to the caller: the status is a success, the user gets a
    // message in the view, and Select is active afterwards.
    const tools::ToolStatus status =
        tools::BeginPlacement(tools_, session_.ViewOnly(), std::make_shared<model::EntitySnapshot>(*snapshot),
                              Affine3<double>{}, {300, 300}, PasteOptions());
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(tools_.ActiveToolId(), tools::builtin::kSelect);
    EXPECT_FALSE(session_.View().GetStatusText().empty());
}

// Works without the fixture because it needs a manager in which the built-in tools are not
// registered.
TEST(BeginPlacement, RefusesWhenTheRegisteredToolIsNoPlacementTool) {
    const PasteScene scene = MakePasteScene();
    Session session(scene.model);
    auto snapshot =
        model::EntitySnapshot::Capture(session.Model().GetEntities(), std::vector<model::DrawingElement>{scene.square});
    ASSERT_TRUE(snapshot.has_value());
    const auto shared = std::make_shared<model::EntitySnapshot>(*snapshot);

    // Nothing is registered yet, so the first refusal concerns the missing id itself.
    tools::Tools tools;
    tools::ToolStatus status =
        tools::BeginPlacement(tools, session.Context(), shared, Affine3<double>{}, {300, 300}, PasteOptions());
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), (tools::ToolError{3, "tool is not registered"}));

    tool_test::CallLog log;
    tools::ToolInfo info;
    // A tool of another type takes the Paste id. Looking up the id now succeeds, but the tool
    // found cannot take a snapshot.
    info.id = tools::builtin::kPaste;
    info.name = "Paste";
    ASSERT_TRUE(tools.Register(std::move(info), std::make_unique<tool_test::RecordingTool>("Fake", log)).has_value());
    status = tools::BeginPlacement(tools, session.Context(), shared, Affine3<double>{}, {300, 300}, PasteOptions());
    ASSERT_FALSE(status.has_value());
    // Both refusals carry code 3, so the message is what tells them apart.
    EXPECT_EQ(status.error(), (tools::ToolError{3, "Paste is not the registered placement tool"}));
}

}  // namespace
