/*
 * Checks what one viewport frame records: which guides, tool previews, selection highlights and
 * context outlines become primitives, in which list, in what order and in what style. The Guides
 * fixture builds a small model, binds a view to it and hands out contexts with or without the
 * document. Its tests record frames and pick primitives by index, so the drawing order is itself
 * under test. The EditingContext tests fill a snapshot directly, without a view, and the
 * ResizeView test covers the step from framebuffer pixels to logical size.
 */
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "application/FrameRecording.h"
#include "model/Component.h"
#include "support/NearPoints.h"
#include "tools/Tool.h"
#include "tools/Tools.h"
#include "viewport/InferenceTestViews.h"

namespace {

using namespace inference_test;
using application::RecordViewportFrame;

constexpr drawing::Color kGuideGrey{0.35f, 0.35f, 0.35f, 1.0f};
constexpr tools::ToolId kPreviewTool{4};

// Draws one segment as its preview and counts the frames it was asked for.
class PreviewTool final : public tools::Tool {
public:
    // The tool is moved into the registry, so the count lives in the test, which must keep it
    // alive as long as the tool.
    explicit PreviewTool(int& frames) : frames_(frames) {}
    std::string_view StatusText() const override { return "Preview."; }
    tools::ToolHint Hint() const override { return {"Preview.", {}}; }
    void DrawOverlay(const tools::ToolContext& context) override {
        ++frames_;
        // Points are taken in pairs, so two points make one segment. No style is set here: the
        // segment shows whatever style the view was left in.
        const std::vector<Point> preview{{0, 0, 0}, {0, 0, 1}};
        context.view->DrawSegments(preview);
    }

private:
    int& frames_;
};

// Root: a guide point at (1,2,3) and a selected edge (0,0,0)-(1,0,0).
// Instance "Twice" (scale 2, then up by 5) of a definition holding a guide line
// through (1,0,0) along +Y. Hidden group "Hidden" holding a guide point at (0,0,0).
struct Guides : ::testing::Test {
    Guides() {
        model::ModelBuilder builder;
        const model::Entities root = builder.GetEntities();
        // A zero direction makes a guide point, any other direction a guide line, as in the
        // definition below.
        builder.AddGuide(root, {1, 2, 3}, {0, 0, 0});
        edge = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
        const model::ComponentDefinition lines = builder.AddComponentDefinition("Lines");
        // The direction is half a unit long, yet the recorded line still measures 2000 m: its
        // length does not come from this vector.
        builder.AddGuide(lines.GetEntities(), {1, 0, 0}, {0, 0.5, 0});
        // The columns are the three axes and then the offset, so the guide's position (1,0,0)
        // lands on (2·1, 0, 0 + 5) = (2,0,5).
        builder.AddComponentInstance(root, "Twice", lines,
                                     cgmath::Affine3<double>::FromColumns({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 5}));
        const model::ComponentDefinition hidden = builder.AddComponentDefinition("Hidden#1");
        builder.AddGuide(hidden.GetEntities(), {0, 0, 0}, {0, 0, 0});
        // The final true hides the group; its guide must stay out of the frame until hidden
        // objects are shown.
        builder.AddGroup(root, "Hidden", hidden, cgmath::Affine3<double>::Identity(), std::nullopt, true);
        // The view, the path and the selection are all derived from the finished model, so it has
        // to be in place before them.
        model.emplace(fixtures::Finish(builder));
        view.emplace(MakeBoundView(*model));
        path = RootPath(*model);
        selection.emplace(path);
        (void)selection->Add(edge);
    }
    // The context only points into the fixture's members, so it must not outlive the fixture.
    tools::ToolContext Context() { return {&*view, tools::DocumentAccess{&*model, &*selection, &path}}; }
    // Without document access there is no model to take guides from and no selection to highlight.
    tools::ToolContext ViewOnly() { return {&*view, std::nullopt}; }

    tools::Tools no_tool;

    std::optional<model::Model> model;
    model::Edge edge;
    std::optional<viewport::View> view;
    model::InstancePath path;
    std::optional<model::Selection> selection;
};

TEST_F(Guides, GuidesAreDashedGreyLinesAndMarkers) {
    const application::SelectionOverlay overlay;
    const drawing::FrameSnapshot frame = RecordViewportFrame(no_tool, Context(), &overlay);
    // The guide in the hidden group is missing; the root's point comes before the line inside the
    // instance.
    ASSERT_EQ(frame.overlay.size(), 2u);

    const auto& point = std::get<drawing::MarkerPrimitive>(frame.overlay[0]);
    EXPECT_EQ(point.points, (std::vector<Point>{{1, 2, 3}}));
    EXPECT_EQ(point.size, 7.0f);
    EXPECT_EQ(point.color, kGuideGrey);

    const auto& line = std::get<drawing::WorldPrimitive>(frame.overlay[1]);
    EXPECT_TRUE(line.guide);
    EXPECT_EQ(line.kind, drawing::kSegments);
    EXPECT_EQ(line.line_pattern, drawing::kDashed);
    EXPECT_EQ(line.line_width, 1.0f);
    EXPECT_EQ(line.color, kGuideGrey);
    ASSERT_EQ(line.points.size(), 2u);
    // 2000 m long although the instance doubles it; centred on the placed position (2,0,5).
    near_points::ExpectPointNear(line.points[0], {2, -1000, 5}, 1e-9);
    near_points::ExpectPointNear(line.points[1], {2, 1000, 5}, 1e-9);

    // The view's style is back to solid black; the selection highlight is in its own list.
    EXPECT_EQ(frame.selection_overlay.size(), 1u);
    EXPECT_EQ(frame.model_revision, model->GetRevision());
    EXPECT_EQ(frame.model_serial, model->GetSerial());
}

TEST_F(Guides, HiddenGroupsShowTheirGuidesOnlyWithHiddenObjects) {
    view->SetShowHiddenObjects(true);
    const drawing::FrameSnapshot frame = RecordViewportFrame(no_tool, Context(), nullptr);
    // The hidden guide is added behind the other two, whose places do not change.
    ASSERT_EQ(frame.overlay.size(), 3u);
    EXPECT_EQ(std::get<drawing::MarkerPrimitive>(frame.overlay[2]).points, (std::vector<Point>{{0, 0, 0}}));
}

TEST_F(Guides, TheToolDrawsAfterTheGuidesAndTheOverlayIsRebuiltEachFrame) {
    int tool_frames = 0;
    tools::Tools tool;
    ASSERT_TRUE(tool.Register({kPreviewTool, "Preview"}, std::make_unique<PreviewTool>(tool_frames)));
    // Registered but not active: nothing drawn.
    drawing::FrameSnapshot frame = RecordViewportFrame(tool, Context(), nullptr);
    EXPECT_EQ(frame.overlay.size(), 2u);
    ASSERT_TRUE(tool.Activate(ViewOnly(), kPreviewTool));

    frame = RecordViewportFrame(tool, Context(), nullptr);
    ASSERT_EQ(frame.overlay.size(), 3u);
    // Guides are drawn first, in dashed grey. The tool's plain black segment shows that the style
    // was put back before the tool drew.
    EXPECT_FALSE(std::get<drawing::WorldPrimitive>(frame.overlay[2]).guide);
    EXPECT_EQ(std::get<drawing::WorldPrimitive>(frame.overlay[2]).color, (drawing::Color{0, 0, 0, 1}));

    // Without a document only the tool draws; guides off leave only the tool too.
    frame = RecordViewportFrame(tool, ViewOnly(), nullptr);
    // The frame before had three primitives, so a list that was added to instead of rebuilt would
    // be longer than one.
    EXPECT_EQ(frame.overlay.size(), 1u);
    EXPECT_TRUE(frame.selection_overlay.empty());
    view->SetShowGuides(false);
    frame = RecordViewportFrame(tool, Context(), nullptr);
    EXPECT_EQ(frame.overlay.size(), 1u);
    // One call each for the full context, the view alone and the guides switched off; the frame
    // before activation made none.
    EXPECT_EQ(tool_frames, 3);

    // No tool and no guides: an empty overlay, the selection highlight still there.
    frame = RecordViewportFrame(no_tool, Context(), nullptr);
    EXPECT_TRUE(frame.overlay.empty());
    EXPECT_TRUE(view->GetOverlayPrimitives().empty());
    ASSERT_EQ(frame.selection_overlay.size(), 1u);
    EXPECT_EQ(std::get<drawing::WorldPrimitive>(frame.selection_overlay[0]).points,
              (std::vector<Point>{{0, 0, 0}, {1, 0, 0}}));
}

// Guides come from the view's query scene while it shows the model's current
// revision; a scene left behind by an edit is not read, and the model's guides
// are drawn instead, the same primitives either way.
TEST_F(Guides, AStaleQuerySceneDrawsTheModelsGuidesAndAFreshOneTheSame) {
    auto operation = model->BeginOperation("Guide");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(model->GetEntities().AddGuide(*operation, {4, 0, 0}, {0, 0, 0}).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    // The commit moved the model on while the view kept its old scene. Without this difference the
    // next frame would not test the stale path.
    ASSERT_NE(view->GetQueryRevision(), model->GetRevision());
    const drawing::FrameSnapshot stale = RecordViewportFrame(no_tool, Context(), nullptr);
    ASSERT_EQ(stale.overlay.size(), 3u);
    ASSERT_TRUE(view->BindModel(*model).has_value());
    const drawing::FrameSnapshot fresh = RecordViewportFrame(no_tool, Context(), nullptr);
    ASSERT_EQ(fresh.overlay.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::holds_alternative<drawing::MarkerPrimitive>(fresh.overlay[i]),
                  std::holds_alternative<drawing::MarkerPrimitive>(stale.overlay[i]));
    }
    // The new guide sits at index 1: both root guides come before the line inside the instance,
    // although that line is older.
    EXPECT_EQ(std::get<drawing::MarkerPrimitive>(fresh.overlay[1]).points, (std::vector<Point>{{4, 0, 0}}));
    EXPECT_EQ(std::get<drawing::MarkerPrimitive>(stale.overlay[1]).points, (std::vector<Point>{{4, 0, 0}}));
}

TEST(EditingContext, RootAndGroupContexts) {
    const auto nested = fixtures::MakeGroupWithInstance();
    const model::InstancePath root = RootPath(nested.model);
    const model::InstancePath in_group = *root.Append(nested.group);

    drawing::FrameSnapshot at_root;
    application::RecordEditingContext(at_root, root, {});
    EXPECT_TRUE(at_root.context_containers.empty());
    EXPECT_EQ(at_root.context_transform, cgmath::Affine3<double>::Identity());
    EXPECT_TRUE(at_root.context_outline.empty());  // no box, no primitive

    drawing::FrameSnapshot inside;
    // The box is given in the group's own coordinates and carries the placement separately.
    const application::EditingContextBox box{cgmath::BBox3<double>{{0, 0, 0}, {1, 2, 3}},
                                             fixtures::GroupWithInstance::kGroupPlacement};
    application::RecordEditingContext(inside, in_group, box);
    EXPECT_EQ(inside.context_containers, (std::vector<model::Id<model::EntityIdTag>>{nested.group.GetId()}));
    EXPECT_EQ(inside.context_transform, fixtures::GroupWithInstance::kGroupPlacement);
    ASSERT_EQ(inside.context_outline.size(), 1u);
    const auto& outline = std::get<drawing::WorldPrimitive>(inside.context_outline[0]);
    EXPECT_EQ(outline.kind, drawing::kSegments);
    EXPECT_EQ(outline.line_pattern, drawing::kDashed);
    EXPECT_EQ(outline.color, (drawing::Color{0.25f, 0.25f, 0.25f, 1.0f}));
    EXPECT_EQ(outline.points, box.GetOutlineSegments());
}

TEST(EditingContext, OutlineEdgesRunInCornerOrder) {
    const application::EditingContextBox box{cgmath::BBox3<double>{{0, 0, 0}, {1, 1, 1}}, {}};
    const std::vector<Point> points = box.GetOutlineSegments();
    ASSERT_EQ(points.size(), 24u);
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 5 is binary 101, so (1,0,1).
    auto corner = [](int i) { return Point{double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)}; };
    // The two corners of an edge differ in one bit, the lower number first, and the edges are
    // sorted by first and then second corner. Edge e fills points 2e and 2e + 1, which gives the
    // 24 points.
    const int edges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    for (int e = 0; e < 12; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(points[2 * e], corner(edges[e][0]));
        EXPECT_EQ(points[2 * e + 1], corner(edges[e][1]));
    }
    // A box without bounds gives no segments rather than a degenerate outline.
    EXPECT_TRUE(application::EditingContextBox{}.GetOutlineSegments().empty());
}

TEST(ResizeView, LogicalSizeFromTheFramebufferAndScale) {
    viewport::View view;
    // The logical size is the framebuffer divided by the scale: 1920 / 1.5 = 1280 and 1080 / 1.5 =
    // 720. The return value is the scale really used.
    EXPECT_EQ(application::ResizeView(view, {1920, 1080}, 1.5f), 1.5f);
    EXPECT_EQ(view.GetSize(), (cgmath::Size<int>{1280, 720}));
    EXPECT_EQ(view.GetFramebufferSize(), (cgmath::Size<int>{1920, 1080}));
    EXPECT_EQ(view.GetPixelScale(), 1.5f);

    // A scale of zero cannot be divided by, so it is raised to 0.01: 10 / 0.01 = 1000 and 7 / 0.01
    // = 700.
    EXPECT_EQ(application::ResizeView(view, {10, 7}, 0.0f), 0.01f);
    EXPECT_EQ(view.GetSize(), (cgmath::Size<int>{1000, 700}));
    EXPECT_EQ(view.GetPixelScale(), 0.01f);
}

}  // namespace
