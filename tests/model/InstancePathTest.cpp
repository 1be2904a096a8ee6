// Instance paths: construction from elements, their refusals, what an invalid
// path answers, parents, equality, composed transforms and curve expansion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"

namespace {

using model::DrawingElement;
using model::InstancePath;
using Affine = cgmath::Affine3<double>;
using Point = cgmath::Point3<double>;

// Root: face `root_face` and group `group` (moved by (5, 0, 0)); the group's
// definition holds face `inner_face` and instance `instance` of an empty
// definition (moved by (0, 0, 2)).
struct Nest {
    model::Model model;
    model::Face root_face;
    model::Group group;
    model::Face inner_face;
    model::ComponentInstance instance;
};

// The definition of the group's contents is made first and so gets context 1, an index one test
// checks. Handles are taken while building and remain usable after Finish. Every call yields the
// same ids, which the equality test uses.
Nest MakeNest() {
    model::ModelBuilder builder;
    const model::ComponentDefinition contents = builder.AddComponentDefinition("Group#1");
    const model::ComponentDefinition empty = builder.AddComponentDefinition("Empty");
    const std::vector<Point> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const model::Face root_face = fixtures::AddPolygonFace(builder, builder.GetEntities(), {square}).face;
    const model::Face inner_face = fixtures::AddPolygonFace(builder, contents.GetEntities(), {square}).face;
    const model::ComponentInstance instance =
        builder.AddComponentInstance(contents.GetEntities(), "", empty, Affine::Translation({0, 0, 2}));
    const model::Group group = builder.AddGroup(builder.GetEntities(), "G", contents, Affine::Translation({5, 0, 0}));
    return Nest{builder.Finish().value(), root_face, group, inner_face, instance};
}

// Reduces elements to bare id numbers, dropping the model they belong to. Elements of two separate
// models can therefore compare equal here.
std::vector<std::uint64_t> Ids(const std::vector<DrawingElement>& elements) {
    std::vector<std::uint64_t> ids;
    for (const DrawingElement& e : elements) ids.push_back(e.GetId().value);
    return ids;
}

TEST(InstancePathConstruction, FromEntitiesTable) {
    const Nest nest = MakeNest();
    struct Row {
        const char* name;
        std::vector<DrawingElement> elements;
        // Counts containers alone: a group followed by its face is one step plus a leaf, while a
        // group followed by its instance is two steps.
        std::size_t steps;
        bool leaf;
        const char* error;
    };
    // An element other than the last must be a container, so a face before a group is refused.
    // Each element must also lie in the context opened by the ones before it: the inner face and
    // the instance are valid entities but are not found at the root.
    const Row rows[] = {
        {"Empty", {}, 0, false, nullptr},
        {"Group", {nest.group}, 1, false, nullptr},
        {"GroupThenItsFace", {nest.group, nest.inner_face}, 1, true, nullptr},
        {"GroupThenItsInstance", {nest.group, nest.instance}, 2, false, nullptr},
        {"RootFace", {nest.root_face}, 0, true, nullptr},
        {"FaceThenGroup", {nest.root_face, nest.group}, 0, false, "path step must be a valid container from the same model"},
        {"FaceOfTheGroupAtTheRoot", {nest.inner_face}, 0, false, "path leaf does not belong to the current drawing context"},
        {"InstanceAtTheRoot", {nest.instance}, 0, false, "container does not belong to the current drawing context"},
    };
    for (const Row& row : rows) {
        const auto path = InstancePath::FromEntities(nest.model, row.elements);
        if (row.error != nullptr) {
            ASSERT_FALSE(path.has_value()) << row.name;
            EXPECT_EQ(path.error().code, 0) << row.name;
            EXPECT_EQ(path.error().message, row.error) << row.name;
            continue;
        }
        ASSERT_TRUE(path.has_value()) << row.name << ": " << path.error().message;
        EXPECT_TRUE(path->IsValid()) << row.name;
        EXPECT_EQ(path->GetContainers().size(), row.steps) << row.name;
        EXPECT_EQ(path->GetLeaf().has_value(), row.leaf) << row.name;
        // A path with no steps but with a leaf is not the root path, so the RootFace row expects
        // false here.
        EXPECT_EQ(path->IsRoot(), row.elements.empty()) << row.name;
    }
}

TEST(InstancePathConstruction, RefusalsCarryTheElementsId) {
    const Nest nest = MakeNest();
    const Nest other = MakeNest();
    model::Model moved = nest.model;
    // Moves from a copy, which leaves that one handle empty while the nest's own handle stays
    // usable for the rest of the test.
    const model::Model taker = std::move(moved);
    EXPECT_EQ(InstancePath::Root(moved).error(), (model::ModelError{0, "model is not valid"}));

    const InstancePath root = InstancePath::Root(nest.model).value();
    const InstancePath with_leaf = root.AttachLeaf(nest.root_face).value();
    struct Row {
        const char* name;
        // The attempts are made while the table is being filled, so the loop below merely inspects
        // the stored results.
        std::expected<InstancePath, model::ModelError> result;
        const char* message;
        model::EntityId id;
    };
    const Row rows[] = {
        {"LeafOnALeaf", with_leaf.AttachLeaf(nest.root_face), "cannot attach a leaf to an invalid or complete path",
         nest.root_face.GetId()},
        {"StepAfterALeaf", with_leaf.Append(nest.group), "cannot append to an invalid or leaf path", nest.group.GetId()},
        {"LeafOfAnotherModel", root.AttachLeaf(other.root_face), "path leaf must be valid and belong to the same model",
         other.root_face.GetId()},
        {"StepOfAnotherModel", root.Append(other.group), "path step must be a valid container from the same model",
         other.group.GetId()},
        {"FaceAsStep", root.Append(nest.root_face), "path step must be a valid container from the same model",
         nest.root_face.GetId()},
        {"LeafOnAnInvalidPath", InstancePath().AttachLeaf(nest.root_face),
         "cannot attach a leaf to an invalid or complete path", nest.root_face.GetId()},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.result.has_value()) << row.name;
        // Compares the complete error, including the id list, which must name exactly the element
        // that was refused.
        EXPECT_EQ(row.result.error(), (model::ModelError{0, row.message, {row.id}})) << row.name;
    }
}

TEST(InstancePathValidity, AnErasedStepMakesThePathInvalidWithEmptyAnswers) {
    const Nest nest = MakeNest();
    const InstancePath path = InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group}).value();
    // Shows that the path answers 1 while it is valid, so the 0 expected after the erasure is a
    // real change.
    ASSERT_EQ(path.GetEntities().GetIndex(), 1u);
    model_test::EraseSlot(nest.model, nest.group);

    EXPECT_FALSE(path.IsValid());
    EXPECT_FALSE(path.IsRoot());
    // Index 0 is also the root's index, so the number alone could be mistaken for the root
    // context. The expired state is what shows that this handle belongs to no model.
    EXPECT_TRUE(path.GetEntities().GetModelState().expired());
    EXPECT_EQ(path.GetEntities().GetIndex(), 0u);
    EXPECT_EQ(path.GetTransform(), Affine::Identity());
    EXPECT_FALSE(path.GetParent().has_value());
    EXPECT_FALSE(path.AttachLeaf(nest.inner_face).has_value());
}

// The path outlives the nest that owned the model. It must not keep the model alive by itself, and
// its queries have to answer without one.
TEST(InstancePathValidity, AnExpiredModelMakesThePathInvalid) {
    InstancePath path;
    {
        const Nest nest = MakeNest();
        path = InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group}).value();
        EXPECT_EQ(path.GetModelRevision(), 0u);
    }
    EXPECT_FALSE(path.IsValid());
    // No value at all, as distinct from the revision 0 that a newly built model reports.
    EXPECT_FALSE(path.GetModelRevision().has_value());
    EXPECT_FALSE(path.IsOperationActive());
}

// Walks upwards from two starting points: group and instance become group, and group with a face
// leaf also becomes group. The next parent is the root, and the root has none.
TEST(InstancePathQueries, ParentsDropTheLeafThenTheLastStep) {
    const Nest nest = MakeNest();
    const std::vector<DrawingElement> steps{nest.group, nest.instance};
    const InstancePath two = InstancePath::FromEntities(nest.model, steps).value();
    const InstancePath face_leaf =
        InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group, nest.inner_face}).value();

    EXPECT_EQ(Ids(two.GetParent()->GetContainers()), std::vector<std::uint64_t>{nest.group.GetId().value});
    EXPECT_FALSE(two.GetParent()->GetLeaf().has_value());
    const InstancePath one = face_leaf.GetParent().value();
    EXPECT_EQ(Ids(one.GetContainers()), std::vector<std::uint64_t>{nest.group.GetId().value});
    EXPECT_FALSE(one.GetLeaf().has_value());
    EXPECT_TRUE(one.GetParent()->IsRoot());
    EXPECT_FALSE(one.GetParent()->GetParent().has_value());
}

TEST(InstancePathQueries, EqualityNeedsTheSameStateStepsAndLeaf) {
    const Nest nest = MakeNest();
    const Nest other = MakeNest();
    const std::vector<DrawingElement> steps{nest.group, nest.instance};
    EXPECT_EQ(InstancePath::FromEntities(nest.model, steps).value(), InstancePath::FromEntities(nest.model, steps).value());
    const std::vector<DrawingElement> other_steps{other.group, other.instance};
    // Makes sure both nests use the same id numbers. Without this, the inequality below could come
    // from different ids instead of from different models.
    ASSERT_EQ(Ids(steps), Ids(other_steps));
    EXPECT_FALSE(InstancePath::FromEntities(nest.model, steps).value() ==
                 InstancePath::FromEntities(other.model, other_steps).value());
    const InstancePath root = InstancePath::Root(nest.model).value();
    EXPECT_FALSE(root == root.AttachLeaf(nest.root_face).value());
    EXPECT_EQ(InstancePath(), InstancePath());
}

TEST(InstancePathQueries, TransformComposesTheStepsOutermostFirst) {
    const fixtures::GroupWithInstance nest = fixtures::MakeGroupWithInstance();
    const InstancePath path =
        InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group, nest.instance}).value();
    // The outer placement stands on the left, so a point goes through the instance's placement
    // first and then the group's. Swapping the factors would give another result, as the scale and
    // turn would also act on different translations.
    const Affine expected = fixtures::GroupWithInstance::kGroupPlacement * fixtures::GroupWithInstance::kInstancePlacement;
    EXPECT_EQ(path.GetTransform(), expected);
    // (1, 0, 0) scales to (2, 0, 1), turns to (0, 2, 1), moves to (10, 2, 1).
    EXPECT_EQ(path.GetTransform().TransformPoint({1, 0, 0}), (Point{10, 2, 1}));
    // The path's context is the definition of its last step, so it shows the part's face and not
    // the contents of the group.
    EXPECT_EQ(path.GetEntities().GetFaces(), std::vector<model::Face>{nest.part_face});
    EXPECT_EQ(InstancePath::Root(nest.model)->GetTransform(), Affine::Identity());
}

// The path is made once, before the operation begins, and must report its opening and its abort.
// It therefore reads the model at each call and does not store the answer.
TEST(InstancePathQueries, RevisionAndOpenOperationFollowTheModel) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const InstancePath root = InstancePath::Root(square.model).value();
    EXPECT_FALSE(root.IsOperationActive());
    model::ModelOperation operation = square.model.BeginOperation("Edit").value();
    EXPECT_TRUE(root.IsOperationActive());
    operation.Abort();
    EXPECT_FALSE(root.IsOperationActive());
    EXPECT_EQ(root.GetModelRevision(), square.model.GetRevision());
}

TEST(ExpandToCurve, AnEdgeOfACircleExpandsToAllItsEdgesOthersStayAlone) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    // Starts from an edge in the middle, yet the result must begin at edge 0: the order is that of
    // the curve, not of the edge passed in.
    const std::vector<DrawingElement> expanded = model::ExpandToCurve(circle.edges[7]);
    std::vector<DrawingElement> edges(circle.edges.begin(), circle.edges.end());
    EXPECT_EQ(expanded, edges);
    EXPECT_EQ(model::ExpandToCurve(circle.face), std::vector<DrawingElement>{circle.face});

    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    EXPECT_EQ(model::ExpandToCurve(square.edges[0]), std::vector<DrawingElement>{square.edges[0]});
    // Done last because it damages the circle. An erased edge is returned alone, without expanding
    // to the curve it was part of.
    model_test::EraseSlot(circle.model, circle.edges[3]);
    EXPECT_EQ(model::ExpandToCurve(circle.edges[3]), std::vector<DrawingElement>{circle.edges[3]});
}

}  // namespace
