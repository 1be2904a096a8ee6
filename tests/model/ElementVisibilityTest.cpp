// Whether the element or context a path names shows, given the two "show
// hidden" switches, and the paths that cannot be asked about.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"

namespace {

using model::DrawingElement;
using model::InstancePath;
using Affine = cgmath::Affine3<double>;
using Point = cgmath::Point3<double>;

// Root: visible group `shown` whose contents hold a hidden edge and a visible
// one; hidden group `hidden` whose contents hold a visible edge.
struct Scene {
    model::Model model;
    model::Group shown;
    model::Edge hidden_edge;
    model::Edge visible_edge;
    model::Group hidden;
    model::Edge edge_in_hidden;
    model::ComponentDefinition definition;
};

Scene MakeScene() {
    model::ModelBuilder builder;
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    const model::ComponentDefinition b = builder.AddComponentDefinition("B");
    const auto va = fixtures::AddVertices(builder, a.GetEntities(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const model::Edge hidden_edge = builder.AddEdge(a.GetEntities(), va[0], va[1], std::nullopt, {0, 0, 1});
    const model::Edge visible_edge = builder.AddEdge(a.GetEntities(), va[1], va[2]);
    const model::Edge edge_in_hidden = fixtures::AddSegment(builder, b.GetEntities(), {0, 0, 0}, {0, 1, 0}).edge;
    const model::Group shown = builder.AddGroup(builder.GetEntities(), "", a, Affine::Identity());
    const model::Group hidden = builder.AddGroup(builder.GetEntities(), "", b, Affine::Identity(), std::nullopt, true);
    return Scene{builder.Finish().value(), shown, hidden_edge, visible_edge, hidden, edge_in_hidden, a};
}

TEST(ElementVisibility, SwitchTable) {
    const Scene scene = MakeScene();
    struct Row {
        const char* name;
        std::vector<DrawingElement> path;
        bool show_geometry;
        bool show_objects;
        bool visible;
    };
    const Row rows[] = {
        {"HiddenEdgeInVisibleGroup", {scene.shown, scene.hidden_edge}, false, false, false},
        {"HiddenEdgeShownAsGeometry", {scene.shown, scene.hidden_edge}, true, false, true},
        {"VisibleEdgeInVisibleGroup", {scene.shown, scene.visible_edge}, false, false, true},
        {"VisibleEdgeInHiddenGroup", {scene.hidden, scene.edge_in_hidden}, true, false, false},
        {"VisibleEdgeInHiddenGroupShownAsObject", {scene.hidden, scene.edge_in_hidden}, false, true, true},
        {"HiddenGroupAsLeafNeedsGeometrySwitch", {}, false, true, false},
        {"ContentsOfAHiddenGroup", {scene.hidden}, true, false, false},
        {"ContentsOfAHiddenGroupShownAsObject", {scene.hidden}, false, true, true},
    };
    for (const Row& row : rows) {
        InstancePath path = InstancePath::FromEntities(scene.model, row.path).value();
        if (row.path.empty()) path = path.AttachLeaf(scene.hidden).value();
        const auto visible = scene.model.IsDrawingElementVisible(path, row.show_geometry, row.show_objects);
        ASSERT_TRUE(visible.has_value()) << row.name << ": " << visible.error().message;
        EXPECT_EQ(*visible, row.visible) << row.name;
    }
}

TEST(ElementVisibility, PathsThatNameNoDrawingElementAreRefused) {
    const Scene scene = MakeScene();
    const Scene other = MakeScene();
    const InstancePath root = InstancePath::Root(scene.model).value();
    const model::ModelError invalid{0, "invalid drawing element path"};
    EXPECT_EQ(scene.model.IsDrawingElementVisible(root, true, true).error(), invalid);
    EXPECT_EQ(scene.model.IsDrawingElementVisible(InstancePath(), true, true).error(), invalid);
    const InstancePath foreign =
        InstancePath::FromEntities(other.model, std::vector<DrawingElement>{other.shown}).value();
    EXPECT_EQ(scene.model.IsDrawingElementVisible(foreign, true, true).error(), invalid);

    // A component definition lies in no context, so it can never become a
    // leaf; a leaf handle of a kind that is no drawing element is refused.
    EXPECT_FALSE(root.AttachLeaf(scene.definition).has_value());
    const model::Vertex vertex = scene.hidden_edge.GetStart();
    const InstancePath in_group = InstancePath::FromEntities(scene.model, std::vector<DrawingElement>{scene.shown}).value();
    const InstancePath vertex_leaf =
        in_group.AttachLeaf(DrawingElement(vertex.GetModelState(), vertex.GetId(), model::EntityKind::Vertex)).value();
    EXPECT_EQ(scene.model.IsDrawingElementVisible(vertex_leaf, true, true).error(),
              (model::ModelError{0, "path must end in a drawing element"}));
    // A handle claiming another element kind than its slot's is refused too.
    const InstancePath mislabelled = in_group
                                         .AttachLeaf(DrawingElement(vertex.GetModelState(), scene.visible_edge.GetId(),
                                                                    model::EntityKind::Face))
                                         .value();
    EXPECT_EQ(scene.model.IsDrawingElementVisible(mislabelled, true, true).error().message,
              "path must end in a drawing element");
}

}  // namespace
