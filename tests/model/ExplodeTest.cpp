// Exploding groups and component instances: the refusals, what the copies of
// the contents inherit from their container (material, hidden flag, the
// winding under a mirroring placement), independent copies per container and
// the change bits.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/Model.h"

namespace {

using model::ChangeFlags;
using model::EntityKind;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

const Transform kIdentity = Transform::Identity();

model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Explode").value(); }

// Outer list: the loops of a face. Inner list: the points of one loop. One entry means a face
// without holes.
const std::vector<std::vector<Point>> kSquare{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};

// A definition "Part" holding the unit square (counter-clockwise from +Z),
// placed in the root by the given containers.
struct PartScene {
    model::Model model;
    model::ComponentDefinition part;
    // In the order of the placements given, so a test can pick a container by index.
    std::vector<model::DrawingElement> containers;
};

// The defaults give a visible group that leaves its contents where they are in the definition.
struct Placement {
    EntityKind kind = EntityKind::Group;
    Transform transform = kIdentity;
    bool hidden = false;
};

PartScene MakePartScene(const std::vector<Placement>& placements) {
    model::ModelBuilder builder;
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    // The square goes into the part's own context, so the root starts with containers alone and
    // whatever geometry is found there later came from exploding.
    fixtures::AddPolygonFace(builder, part.GetEntities(), kSquare);
    std::vector<model::DrawingElement> containers;
    for (const Placement& p : placements) {
        if (p.kind == EntityKind::Group) {
            containers.push_back(builder.AddGroup(builder.GetEntities(), "", part, p.transform, {}, p.hidden));
        } else {
            containers.push_back(
                builder.AddComponentInstance(builder.GetEntities(), "", part, p.transform, {}, p.hidden));
        }
    }
    return PartScene{builder.Finish().value(), part, containers};
}

// Picks the faces out of an explode result, which also lists edges, and keeps their order. The
// kind has to be tested first: a typed face handle can be built on any id and would abort on its
// first read if the slot held an edge.
std::vector<model::Face> FacesOf(const model::Model& model, const std::vector<model::DrawingElement>& elements) {
    std::vector<model::Face> faces;
    for (const model::DrawingElement& element : elements) {
        if (element.GetKind() == EntityKind::Face) faces.emplace_back(model.GetState(), element.GetId());
    }
    return faces;
}

TEST(Explode, RefusalsLeaveTheModelAsItWas) {
    const fixtures::GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    const model::Entities root = scene.model.GetEntities();
    struct Case {
        const char* name;
        std::vector<model::DrawingElement> containers;
        ModelError expected;
    };
    // "OtherContext" lists a good group before an instance that is not in the root, so the whole
    // list must be checked before the group is exploded. A definition is refused as well: it is
    // what containers place, not a container in the root.
    const Case cases[] = {
        {"NoContainer", {}, {0, "explode requires containers"}},
        {"Face", {scene.part_face}, {0, "container is outside the drawing context"}},
        {"OtherContext", {scene.group, scene.instance}, {0, "container is outside the drawing context"}},
        {"Definition", {scene.part_definition}, {0, "container is outside the drawing context"}},
    };
    for (const Case& c : cases) {
        // A new operation per case; the previous one is left without a commit when its iteration
        // ends, and the next can then be opened on the same model.
        model::ModelOperation operation = Begin(scene.model);
        const auto result = root.Explode(operation, c.containers);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
        EXPECT_FALSE(operation.HasChanges()) << c.name;
    }
    const model::DrawingElement group[] = {scene.group};
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    EXPECT_EQ(root.Explode(stale, group).error(),
              (ModelError{4, "explode requires the active operation for this model"}));

    EXPECT_TRUE(root.Contains(scene.group));
    // The root holds a group and no geometry of its own, so zeros here mean that nothing was
    // pasted.
    EXPECT_EQ(CountOf(root), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(Explode, AnEmptyDefinitionOnlyErasesTheGroup) {
    model::ModelBuilder builder;
    const model::ComponentDefinition empty = builder.AddComponentDefinition("");
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", empty, kIdentity);
    const model::Model model = builder.Finish().value();

    model::ModelOperation operation = Begin(model);
    const model::DrawingElement containers[] = {group};
    const auto result = model.GetEntities().Explode(operation, containers);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // The result lists what was pasted, not what was erased, so an empty definition gives an empty
    // list and still counts as success.
    EXPECT_TRUE(result->empty());
    EXPECT_TRUE(group.IsDeleted());
    EXPECT_EQ(model.GetDefinitions().size(), 1u);
    EXPECT_TRUE(model.GetEntities().GetElements().empty());
    EXPECT_EQ(ValidationError(model), "");
}

TEST(Explode, ContentsTakeTheContainersMaterialWhereTheyHaveNone) {
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    const model::Material blue = builder.AddMaterial("Blue", {0, 0, 1, 1});
    const model::ComponentDefinition part = builder.AddComponentDefinition("");
    const model::Entities contents = part.GetEntities();
    fixtures::AddSquare(builder, contents, {0, 0, 0});
    // Only the front gets a material. This face shows that front and back are filled in
    // separately: the front keeps blue and the back, having none, takes red from the group.
    fixtures::AddSquare(builder, contents, {2, 0, 0}, {.front = blue});
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", part, kIdentity, red);
    const model::Model model = builder.Finish().value();

    model::ModelOperation operation = Begin(model);
    const model::DrawingElement containers[] = {group};
    const auto result = model.GetEntities().Explode(operation, containers);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<model::Face> faces = FacesOf(model, *result);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].GetMaterial(), red);
    EXPECT_EQ(faces[0].GetBackMaterial(), red);
    EXPECT_EQ(faces[1].GetMaterial(), blue);
    EXPECT_EQ(faces[1].GetBackMaterial(), red);
    for (const model::Edge& edge : model.GetEntities().GetEdges()) EXPECT_EQ(edge.GetMaterial(), red);
    // Two squares with 4 vertices and 4 edges each, 8 and 8 in all, so none were joined by the
    // paste.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{8, 8, 2, 2}));
    EXPECT_EQ(ValidationError(model), "");
}

TEST(Explode, HiddenContainersHideTheirContentsAndNeverShowHiddenOnes) {
    struct Case {
        const char* name;
        bool container_hidden;
        bool face_hidden;
        bool expected;
    };
    // The expected value is container hidden or face hidden. The fourth combination, both hidden,
    // is not listed.
    const Case cases[] = {
        {"HiddenContainer", true, false, true},
        {"VisibleContainerHiddenFace", false, true, true},
        {"BothVisible", false, false, false},
    };
    for (const Case& c : cases) {
        model::ModelBuilder builder;
        const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
        fixtures::AddSquare(builder, part.GetEntities(), {0, 0, 0}, {.hidden = c.face_hidden});
        const model::ComponentInstance instance =
            builder.AddComponentInstance(builder.GetEntities(), "", part, kIdentity, {}, c.container_hidden);
        const model::Model model = builder.Finish().value();

        model::ModelOperation operation = Begin(model);
        const model::DrawingElement containers[] = {instance};
        const auto result = model.GetEntities().Explode(operation, containers);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
        const std::vector<model::Face> faces = FacesOf(model, *result);
        ASSERT_EQ(faces.size(), 1u) << c.name;
        EXPECT_EQ(faces[0].IsHidden(), c.expected) << c.name;
        for (const model::Edge& edge : model.GetEntities().GetEdges()) {
            // The `hidden` option above marks the face alone, so the edges follow the container:
            // in "VisibleContainerHiddenFace" the face is hidden and its edges are visible.
            EXPECT_EQ(edge.IsHidden(), c.container_hidden) << c.name;
        }
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{4, 4, 1, 1})) << c.name;
        EXPECT_EQ(ValidationError(model), "") << c.name;
    }
}

TEST(Explode, AMirroringPlacementReversesThePastedLoops) {
    struct Case {
        const char* name;
        Transform transform;
        std::uint8_t reversed;
    };
    // The mirror sends (1,0,0) to (-1,0,0), which turns the counter-clockwise square clockwise as
    // seen from +Z; the loop must be reversed to keep its front up. The rotation sends (1,0,0) to
    // (5,1,0) and (0,1,0) to (4,0,0). It moves the square without flipping it, so its loop stays
    // as it is.
    const Case cases[] = {
        {"Mirror", Transform::Scaling(-1, 1, 1), 1},
        {"Rotation", Transform::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0}), 0},
    };
    for (const Case& c : cases) {
        const PartScene scene = MakePartScene({{EntityKind::ComponentInstance, c.transform, false}});
        model::ModelOperation operation = Begin(scene.model);
        const auto result = scene.model.GetEntities().Explode(operation, scene.containers);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
        const std::vector<model::Face> faces = FacesOf(scene.model, *result);
        ASSERT_EQ(faces.size(), 1u) << c.name;
        // The front still faces +Z, as it did in the definition.
        EXPECT_NEAR(faces[0].GetNormal()->z, 1.0, 1e-12) << c.name;
        // The reversal shows in how the loop runs along its edges: under the mirror each use goes
        // against its edge, and under the rotation each goes with it.
        for (const model::EdgeUse& use : faces[0].GetOuterLoop().GetEdgeUses()) {
            EXPECT_EQ(use.IsReversed(), c.reversed != 0) << c.name;
        }
        // Mirroring must not turn the area negative or change its size.
        EXPECT_NEAR(faces[0].GetArea(kIdentity), 1.0, 1e-12) << c.name;
        EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{4, 4, 1, 1})) << c.name;
        EXPECT_EQ(ValidationError(scene.model), "") << c.name;
    }
}

TEST(Explode, EachContainerGivesAnIndependentCopyOnceAndTheDefinitionStays) {
    // The group is moved by 5 along x so that the two copies do not touch and can be told apart by
    // their first point.
    const PartScene scene = MakePartScene({{EntityKind::ComponentInstance, kIdentity, false},
                                           {EntityKind::Group, Transform::Translation({5, 0, 0}), false}});
    model::ModelOperation operation = Begin(scene.model);
    // The group comes first, against the order in which the containers were built, and is listed
    // twice. The result has to follow this list and skip the repeat.
    const std::vector<model::DrawingElement> containers{scene.containers[1], scene.containers[0],
                                                        scene.containers[1]};
    const auto result = scene.model.GetEntities().Explode(operation, containers);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Container by container in the given order: each face first, then its four edges.
    ASSERT_EQ(result->size(), 10u);
    // The 10 elements are two containers with 1 face and 4 edges each; exploding the repeated
    // group again would have given 15.
    const std::vector<model::Face> faces = FacesOf(scene.model, *result);
    ASSERT_EQ(faces.size(), 2u);
    // The first point of the first loop is (0,0,0) in the definition. Here it is at x = 5, which
    // proves that the group, listed first, was pasted first.
    EXPECT_EQ(FaceLoopPoints(faces[0], kIdentity)[0][0], (Point{5, 0, 0}));
    EXPECT_EQ(FaceLoopPoints(faces[1], kIdentity)[0][0], (Point{0, 0, 0}));
    for (const model::DrawingElement& container : scene.containers) EXPECT_TRUE(container.IsDeleted());

    const auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetContextFlags(scene.model.GetEntities()), 0x1F);
    // The definition is read for the copies and not altered, so its context records no bits
    // although the root does.
    EXPECT_EQ(changes->GetContextFlags(scene.part.GetEntities()), 0);
    EXPECT_EQ(scene.model.GetDefinitions().size(), 1u);
    EXPECT_EQ(CountOf(scene.part.GetEntities()), (Counts{4, 4, 1, 1}));
    // Twice the part's own counts: the copies share no vertices, edges or faces with each other or
    // with the definition.
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{8, 8, 2, 2}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

}  // namespace
