// Whether the element or context a path names shows, given the two "show
// hidden" switches, and the paths that cannot be asked about; a path's own
// answer, with soft edges counted as hidden or not, against its handles'.
#include <optional>
#include <string>
#include <utility>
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

// Root: visible group `shown` whose contents hold a hidden edge, a visible one
// and a soft one; hidden group `hidden` whose contents hold a visible edge.
struct Scene {
    // Kept together with the handles because they read from it. Once the model closes, they no
    // longer name live entities, so a scene has to outlive the paths made from it.
    model::Model model;
    model::Group shown;
    model::Edge hidden_edge;
    model::Edge visible_edge;
    model::Edge soft_edge;
    model::Group hidden;
    model::Edge edge_in_hidden;
    model::ComponentDefinition definition;
};

// Puts the edges in two component definitions and places each through a group in the root, so that
// an edge is reached by a path of two steps. What is hidden differs by side: in the first group it
// is an edge, in the second the group itself. Each call makes a separate model, which lets tests
// use a second scene as the foreign one.
Scene MakeScene() {
    model::ModelBuilder builder;
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    const model::ComponentDefinition b = builder.AddComponentDefinition("B");
    const auto va = fixtures::AddVertices(builder, a.GetEntities(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // The last flag hides the edge. The soft edge below sets the first flag instead, so each edge
    // differs from the plain one in a single way.
    const model::Edge hidden_edge = builder.AddEdge(a.GetEntities(), va[0], va[1], std::nullopt, {0, 0, 1});
    const model::Edge visible_edge = builder.AddEdge(a.GetEntities(), va[1], va[2]);
    const model::Edge soft_edge = builder.AddEdge(a.GetEntities(), va[2], va[0], std::nullopt, {1, 0, 0});
    const model::Edge edge_in_hidden = fixtures::AddSegment(builder, b.GetEntities(), {0, 0, 0}, {0, 1, 0}).edge;
    const model::Group shown = builder.AddGroup(builder.GetEntities(), "", a, Affine::Identity());
    // The final argument hides the group while the edge inside stays visible, so whatever hides
    // that edge comes from its container.
    const model::Group hidden = builder.AddGroup(builder.GetEntities(), "", b, Affine::Identity(), std::nullopt, true);
    return Scene{builder.Finish().value(), shown, hidden_edge, visible_edge, soft_edge, hidden, edge_in_hidden, a};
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
    // The geometry switch uncovers a hidden leaf and the object switch uncovers hidden containers;
    // neither stands in for the other. A hidden edge in a visible group needs the first, a visible
    // edge in a hidden group the second. A path that ends in a group without a leaf asks about the
    // group's contents, so the group counts as a container there.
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
        // FromEntities takes a group as a step into its contents. To ask about the group as an
        // element, the root path is built first and the group attached as its leaf. Its hidden
        // flag then falls under the geometry switch, which is why the object switch alone leaves
        // it invisible.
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
    // The root path has neither a container nor a leaf, so there is nothing to ask about. Both
    // switches are on throughout this test, so an answer of "hidden" cannot be mistaken for a
    // refusal.
    EXPECT_EQ(scene.model.IsDrawingElementVisible(root, true, true).error(), invalid);
    EXPECT_EQ(scene.model.IsDrawingElementVisible(InstancePath(), true, true).error(), invalid);
    // A good path in its own model. It is refused only because another model is asked about it.
    const InstancePath foreign =
        InstancePath::FromEntities(other.model, std::vector<DrawingElement>{other.shown}).value();
    EXPECT_EQ(scene.model.IsDrawingElementVisible(foreign, true, true).error(), invalid);

    // A component definition lies in no context, so it can never become a
    // leaf; a leaf handle of a kind that is no drawing element is refused.
    EXPECT_FALSE(root.AttachLeaf(scene.definition).has_value());
    // A vertex lies in the group's contents, so AttachLeaf accepts it and the path can be built.
    // The refusal has to come from the query, with a message of its own about the leaf.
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

// What a path's IsShown must answer: its validity, its steps' hidden flags and
// its leaf's kind and hidden and soft flags, each asked of the handles.
bool ShownByHandles(const InstancePath& path, bool show_geometry, bool show_objects, bool soft_hidden) {
    // Comes first, because the flags of a dead handle say nothing about what shows.
    if (!path.IsValid()) return false;
    // One hidden container at any depth is enough to hide the path, unless objects are shown.
    if (!show_objects) {
        for (const DrawingElement& container : path.GetContainers()) {
            if (container.IsHidden()) return false;
        }
    }
    // Without a leaf the path stands for a context, and its containers have already decided the
    // answer.
    if (!path.GetLeaf()) return true;
    // Checked before the geometry switch, so a leaf that is no drawing element, such as a vertex,
    // stays unshown even with every switch on.
    const std::optional<DrawingElement> leaf = DrawingElement::FromEntity(*path.GetLeaf());
    if (!leaf) return false;
    // Overrides both the hidden flag and softness: with this switch on, a soft edge shows even
    // when soft edges count as hidden.
    if (show_geometry) return true;
    if (leaf->IsHidden()) return false;
    const std::optional<model::Edge> edge = leaf->AsEdge();
    return !soft_hidden || !edge || !edge->IsSoft();
}

TEST(ElementVisibility, IsShownAnswersWhatTheHandlesTellUnderEverySwitch) {
    const Scene scene = MakeScene();
    const Scene other = MakeScene();
    const InstancePath root = InstancePath::Root(scene.model).value();
    const auto path = [&](std::vector<DrawingElement> elements) {
        return InstancePath::FromEntities(scene.model, elements).value();
    };
    const InstancePath in_shown = path({scene.shown});
    const model::Vertex vertex = scene.hidden_edge.GetStart();
    // Mixes paths that show, paths that hide and paths that name nothing. IsShown takes no model
    // and judges a path by the path's own, so the path from the other scene is answered like any
    // path to a visible group, where IsDrawingElementVisible refuses it.
    const std::vector<std::pair<const char*, InstancePath>> paths = {
        {"root", root},
        {"no model", InstancePath()},
        {"hidden edge", path({scene.shown, scene.hidden_edge})},
        {"visible edge", path({scene.shown, scene.visible_edge})},
        {"soft edge", path({scene.shown, scene.soft_edge})},
        {"edge in hidden group", path({scene.hidden, scene.edge_in_hidden})},
        {"contents of hidden group", path({scene.hidden})},
        {"hidden group as leaf", root.AttachLeaf(scene.hidden).value()},
        {"shown group as leaf", root.AttachLeaf(scene.shown).value()},
        {"vertex as leaf",
         in_shown.AttachLeaf(DrawingElement(vertex.GetModelState(), vertex.GetId(), model::EntityKind::Vertex)).value()},
        {"other model's path", InstancePath::FromEntities(other.model, std::vector<DrawingElement>{other.shown}).value()},
        {"leaf of another context", InstancePath::FromEntities(scene.model, std::vector<DrawingElement>{scene.hidden})
                                        .value()
                                        .AttachLeaf(scene.edge_in_hidden)
                                        .value()},
    };
    for (const auto& [name, tested] : paths) {
        // The three low bits of the counter are the three switches, so 0 to 7 covers each
        // combination once. The soft edge, for example, is hidden at 4 (soft counts as hidden),
        // shows at 5 (the geometry switch is on as well) and shows at 0.
        for (int switches = 0; switches < 8; ++switches) {
            const bool show_geometry = (switches & 1) != 0;
            const bool show_objects = (switches & 2) != 0;
            const bool soft_hidden = (switches & 4) != 0;
            EXPECT_EQ(tested.IsShown(show_geometry, show_objects, soft_hidden),
                      ShownByHandles(tested, show_geometry, show_objects, soft_hidden))
                << name << " with switches " << switches;
        }
    }
}

TEST(ElementVisibility, IsShownRefusesAnErasedLeaf) {
    Scene scene = MakeScene();
    const InstancePath edge_path =
        InstancePath::FromEntities(scene.model, std::vector<DrawingElement>{scene.hidden, scene.edge_in_hidden}).value();
    // Needs the object switch, since the edge sits in the hidden group. The result before the
    // erasure shows that the path was good, so the later false can only come from the lost leaf.
    EXPECT_TRUE(edge_path.IsShown(false, true, true));
    auto operation = scene.model.BeginOperation("Erase");
    ASSERT_TRUE(operation.has_value());
    const model::Entities contents = scene.hidden.GetDefinition().GetEntities();
    // The edge belongs to the context of the group's definition, not to the root that holds the
    // group, so it is erased through that context.
    ASSERT_TRUE(contents.EraseEdges(*operation, std::vector<model::Edge>{scene.edge_in_hidden}).has_value());
    EXPECT_FALSE(edge_path.IsValid());
    // Neither hiding nor softness can apply with these switches, yet the answer is false. The
    // operation is still open here: the path sees the erasure at once, not just after a commit.
    EXPECT_FALSE(edge_path.IsShown(true, true, false));
}

}  // namespace
