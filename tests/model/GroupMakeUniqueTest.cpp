// Making a group's definition unique: a sole user changes nothing; a shared
// definition is copied entity by entity (guides left out, nested definitions
// and materials shared), the group re-pointed, and both contexts recorded.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ChangeRecords.h"
#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/ModelState.h"

namespace {

using change_records::CommitFlags;
using change_records::ContextFlags;
using model::ChangeFlags;
using model::ModelError;
using model::detail::EntityList;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;

// Contexts: 0 root, 1 "Shared", 2 "Nested", 3 "Part". "Shared" holds a square
// face painted "Red", an open two-edge curve whose first edge is painted
// "Red", a guide, a group of "Nested" and an instance of "Part"; the root
// places "Shared" by `first` and by `second` (or by an instance instead).
struct SharedDefinition {
    model::Model model;
    // The group that the tests make unique.
    model::Group first;
    // Held as the common element type because it may be a group or an instance. It stays
    // default-constructed when there is no second user.
    model::DrawingElement second;
    model::ComponentDefinition shared;
    model::ComponentDefinition nested;
    model::ComponentDefinition part;
    model::Material red;
};

// Chooses what else places "Shared" beside the first group. None leaves that group as its sole
// user.
enum class SecondUser { Group, Instance, None };

SharedDefinition MakeSharedDefinition(SecondUser second_user) {
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    // The order of these three calls fixes the context indices 1, 2 and 3 that the tests use as
    // plain numbers.
    const model::ComponentDefinition shared = builder.AddComponentDefinition("Shared");
    const model::ComponentDefinition nested = builder.AddComponentDefinition("Nested");
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddSegment(builder, nested.GetEntities(), {0, 0, 0}, {0, 0, 1});
    fixtures::AddSegment(builder, part.GetEntities(), {0, 0, 0}, {0, 1, 0});

    const model::Entities inside = shared.GetEntities();
    // The face goes in before the polyline, so its four edges take places 0 to 3 in the edge list
    // and the curve's edges take 4 and 5.
    fixtures::AddPolygonFace(builder, inside, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, red);
    const std::vector<model::Vertex> polyline = fixtures::AddVertices(builder, inside, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}});
    // Painting just one of the two edges lets a test tell a copied material from one applied to
    // the whole curve.
    const std::array<model::Edge, 2> curve_edges = {builder.AddEdge(inside, polyline[0], polyline[1], red),
                                                    builder.AddEdge(inside, polyline[1], polyline[2])};
    builder.AddCurve(inside, curve_edges);
    builder.AddGuide(inside, {0, 0, 5}, {1, 0, 0});
    builder.AddGroup(inside, "Inner", nested, cgmath::Affine3<double>::Identity());
    builder.AddComponentInstance(inside, "Bolt", part, cgmath::Affine3<double>::Translation({0, 0, 1}));

    const model::Entities root = builder.GetEntities();
    const model::Group first = builder.AddGroup(root, "First", shared, cgmath::Affine3<double>::Identity());
    model::DrawingElement second;
    const auto moved = cgmath::Affine3<double>::Translation({5, 0, 0});
    // At most one of these two lines runs. The second user is moved by 5 along x, so it does not
    // lie on top of the first.
    if (second_user == SecondUser::Group) second = builder.AddGroup(root, "Second", shared, moved);
    if (second_user == SecondUser::Instance) second = builder.AddComponentInstance(root, "Second", shared, moved);
    auto model = builder.Finish();
    EXPECT_TRUE(model.has_value()) << model.error().message;
    // The model is moved into the result while the handles are copied, and the tests go on using
    // those handles with the moved model.
    return SharedDefinition{std::move(*model), first, second, shared, nested, part, red};
}

// The model is taken by value so that a const scene can be passed. A copy works on the same state,
// which is why the tests can read the changes back through scene.model.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Make group unique").value(); }

// Sizes of the nine copied lists and the guide list of a context.
std::vector<std::size_t> ListSizes(const model::Model& model, std::uint64_t context) {
    // Reads the stored lists directly, so entries of erased entities are counted too, unlike in
    // the lists that Entities returns.
    const model::detail::DrawingContextData& data = model.GetState()->contexts[context];
    std::vector<std::size_t> sizes;
    for (const auto& list : data.lists) sizes.push_back(list.size());
    return sizes;
}

// "Shared": 9 elements, 7 vertices, 1 guide, 6 edges, 1 curve, 4 edge uses, 1
// loop, 1 face, 1 instance, 1 group (list order).
const std::vector<std::size_t> kSharedSizes = {9, 7, 1, 6, 1, 4, 1, 1, 1, 1};
// 9 elements + 7 vertices + 1 curve + 4 edge uses + 1 loop: the entities copied.
constexpr std::size_t kCopiedEntities = 22;

TEST(GroupMakeUnique, ASoleUserChangesNothing) {
    const SharedDefinition scene = MakeSharedDefinition(SecondUser::None);
    // The number of entity slots is taken before the operation, so even a copy that was made and
    // then thrown away would show up as growth.
    const std::size_t entities = scene.model.GetState()->entities.size();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.first.MakeUnique(operation).has_value());
    EXPECT_EQ(scene.first.GetDefinition(), scene.shared);
    EXPECT_EQ(scene.model.GetState()->entities.size(), entities);
    EXPECT_EQ(scene.model.GetDefinitions().size(), 3U);
    // Success without a recorded change is the expected outcome, so a caller need not check
    // beforehand whether the definition is shared.
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(GroupMakeUnique, ASharedDefinitionIsCopiedForTheGroup) {
    // An instance counts as a user just as a group does, so the copy must be made in both cases.
    for (const SecondUser second_user : {SecondUser::Group, SecondUser::Instance}) {
        SCOPED_TRACE(second_user == SecondUser::Group ? "shared with a group" : "shared with an instance");
        const SharedDefinition scene = MakeSharedDefinition(second_user);
        // New slots are appended, so this count is also the id of the first copy. The 22 copies
        // take ids entities to entities + 21, and the definition follows at entities + 22.
        const std::size_t entities = scene.model.GetState()->entities.size();
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(scene.first.MakeUnique(operation).has_value());

        const model::ComponentDefinition unique = scene.first.GetDefinition();
        ASSERT_NE(unique, scene.shared);
        EXPECT_EQ(unique.GetName(), "Shared");
        // The second user is known here only as a drawing element, so a typed handle is rebuilt
        // from its state, id and kind to reach its definition.
        EXPECT_EQ(model::ComponentInstance(scene.second.GetModelState(), scene.second.GetId(), scene.second.GetKind())
                      .GetDefinition(),
                  scene.shared)
            << "the other user keeps the old definition";
        // The copies come first, then the definition.
        EXPECT_EQ(unique.GetId().value, entities + kCopiedEntities);
        EXPECT_EQ(scene.model.GetState()->entities.size(), entities + kCopiedEntities + 1);

        const model::Entities copy = unique.GetEntities();
        // Contexts 0 to 3 are taken by the root and the three definitions, so the new one gets
        // index 4.
        ASSERT_EQ(copy.GetIndex(), 4U);
        std::vector<std::size_t> expected = kSharedSizes;
        // The copy must match the source list by list, with the guide list as the single
        // difference.
        expected[static_cast<std::size_t>(EntityList::Guides)] = 0;
        EXPECT_EQ(ListSizes(scene.model, 4), expected) << "one copy of each entity, no guide";
        EXPECT_EQ(ListSizes(scene.model, 1), kSharedSizes) << "the old contents stay";
        // Ids below the old slot count would mean that the copy lists an original entity instead
        // of its own.
        for (const model::DrawingElement& element : copy.GetElements()) EXPECT_GE(element.GetId().value, entities);

        EXPECT_EQ(copy.GetGroups().at(0).GetDefinition(), scene.nested) << "nested definitions stay shared";
        EXPECT_EQ(copy.GetComponentInstances().at(0).GetDefinition(), scene.part);
        EXPECT_EQ(copy.GetFaces().at(0).GetMaterial(), scene.red) << "materials stay shared";
        // Place 4 holds the painted curve edge, because the lists keep their order when copied and
        // the square's four edges come first.
        const model::Edge first_curve_edge = copy.GetEdges().at(4);
        EXPECT_EQ(first_curve_edge.GetMaterial(), scene.red);
        ASSERT_TRUE(first_curve_edge.GetCurve().has_value());
        // The copied curve has to name the copied edges. Had it kept the old ids, its edges would
        // belong to context 1.
        EXPECT_EQ(first_curve_edge.GetCurve()->GetEdges(), (std::vector<model::Edge>{copy.GetEdges().at(4),
                                                                                     copy.GetEdges().at(5)}));
        EXPECT_TRUE(copy.Contains(*first_curve_edge.GetCurve()));
        EXPECT_EQ(copy.GetFaces().at(0).GetArea(cgmath::Affine3<double>::Identity()), 1.0);
        EXPECT_EQ(CountOf(copy), (Counts{7, 6, 1, 1}));
        EXPECT_EQ(ValidationError(scene.model), "");

        // The root is recorded because its group now places another definition, and context 4
        // because its contents are new. Context 1 is absent, since nothing in it changed.
        EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Placement | ChangeFlags::Bounds},
                                                        {4, ChangeFlags::Geometry | ChangeFlags::Bounds}}));
    }
}

TEST(GroupMakeUnique, UndoGivesTheDefinitionBack) {
    const SharedDefinition scene = MakeSharedDefinition(SecondUser::Group);
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.first.MakeUnique(operation).has_value());
    ASSERT_TRUE(operation.Commit().has_value());
    // Undo is called on a copy because the scene is const. The copy shares the state, so the
    // checks below see the result.
    ASSERT_TRUE(model::Model(scene.model).Undo().has_value());
    EXPECT_EQ(scene.first.GetDefinition(), scene.shared);
    EXPECT_EQ(scene.model.GetDefinitions().size(), 3U);
    // The context made for the copy must be gone as well, so a handle to index 4 is no longer
    // valid.
    EXPECT_FALSE(model::Entities(scene.model.GetState(), 4).IsValid());
    EXPECT_EQ(ListSizes(scene.model, 1), kSharedSizes);
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(GroupMakeUnique, CopiesErasedEntitiesAsErased) {
    const SharedDefinition scene = MakeSharedDefinition(SecondUser::Group);
    model::ModelOperation erase = Begin(scene.model);
    const model::Entities inside = scene.shared.GetEntities();
    // The erasure is committed as a step of its own, so the copy starts from a definition that
    // already holds an erased group.
    ASSERT_TRUE(inside.EraseEntity(erase, inside.GetGroups().at(0)).has_value());
    ASSERT_TRUE(erase.Commit().has_value());

    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.first.MakeUnique(operation).has_value());
    const model::Entities copy = scene.first.GetDefinition().GetEntities();
    // The stored list is read here because GetGroups leaves erased groups out and could not tell
    // an erased copy from a missing one.
    const auto& groups = scene.model.GetState()->contexts[copy.GetIndex()].List(EntityList::Groups);
    ASSERT_EQ(groups.size(), 1U) << "the erased group's copy is listed";
    EXPECT_TRUE(model::Group(scene.model.GetState(), model::EntityId{groups[0]}).IsDeleted());
    EXPECT_TRUE(copy.GetGroups().empty());
    // These are the same counts as without the erasure, so the vertices and edges are copied in
    // full beside the erased group.
    EXPECT_EQ(CountOf(copy), (Counts{7, 6, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(GroupMakeUnique, RefusalsChangeNothing) {
    const SharedDefinition scene = MakeSharedDefinition(SecondUser::Group);
    // This operation is committed at once, so it has already ended by the time it is passed to
    // MakeUnique.
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    // Started after the first one has ended, this is the valid operation. The refusals that use it
    // must therefore come from the group handle.
    model::ModelOperation operation = Begin(scene.model);
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    // An open operation, but on another model, so it must not be accepted for a group of this one.
    model::ModelOperation foreign = Begin(other.model);
    const ModelError refused{4, "invalid group operation"};

    EXPECT_EQ(scene.first.MakeUnique(stale).error(), refused);
    EXPECT_EQ(scene.first.MakeUnique(foreign).error(), refused);
    // A group handle on another kind's slot has no placement to re-point.
    EXPECT_EQ(model::Group(scene.model.GetState(), scene.shared.GetId()).MakeUnique(operation).error(), refused);
    // A default id stands for a handle that was never given an entity, and it must be refused with
    // the same error as the wrong kind of slot.
    EXPECT_EQ(model::Group(scene.model.GetState(), model::EntityId{}).MakeUnique(operation).error(), refused);
    // The refusals must come before anything is written: the open operation has recorded nothing,
    // and the group still places the shared definition.
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(scene.first.GetDefinition(), scene.shared);
    EXPECT_EQ(scene.model.GetDefinitions().size(), 3U);
    EXPECT_EQ(ValidationError(scene.model), "");
}

}  // namespace
