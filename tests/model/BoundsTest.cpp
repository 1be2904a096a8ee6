// Bounds caches: entity boxes, own and total context boxes through nested
// placements, and what each staleness rule recomputes.
#include <optional>

#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "support/NearPoints.h"

namespace {

using Point = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;
using Affine = cgmath::Affine3<double>;
using model::ChangeFlags;
using model::detail::ModelState;
using near_points::ExpectBoxNear;

// Slack for boxes whose corners went through a matrix product or a square root; boxes read
// straight from stored coordinates are compared with EXPECT_EQ.
constexpr double kExact = 1e-12;  // a few rotations by exact quarter turns

// Gives write access to the stored vertex and records nothing, so a caller that wants the caches
// to follow must mark the context stale and refresh. Entity ids index `state.entities` directly,
// and std::get throws if the id names an entity that is not a vertex.
model::detail::VertexData& VertexPayload(ModelState& state, const model::Vertex& vertex) {
    return std::get<model::detail::VertexData>(state.entities[vertex.GetId().value]->payload);
}

// With nothing to enclose, the answer is an empty optional, not a zero-size box at the origin,
// which would wrongly pull later unions towards (0, 0, 0). Index 0 of `context_bounds` is the
// root.
TEST(Bounds, EmptyRootHasNoBox) {
    const model::Model model = model::ModelBuilder().Finish().value();
    EXPECT_FALSE(model.GetEntities().GetBounds().has_value());
    EXPECT_FALSE(model.GetState()->context_bounds[0].own.has_value());
}

TEST(Bounds, EntityBoxesOfSquareGeometry) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    EXPECT_EQ(square.face.GetBounds(), (Box{{0, 0, 0}, {1, 1, 0}}));
    // This edge runs along y at x = 1, so its box has no width in x or z; a flat box still counts
    // as a box.
    EXPECT_EQ(square.edges[1].GetBounds(), (Box{{1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(square.model.GetEntities().GetBounds(), (Box{{0, 0, 0}, {1, 1, 0}}));
}

TEST(Bounds, NestedPlacementsMapVerticesIntoTheRootTotal) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    // The right-hand factor applies first: a part vertex goes through the instance placement into
    // the group definition, then through the group placement into the root. Swapping the factors
    // would give another position.
    const Affine to_root = fixtures::GroupWithInstance::kGroupPlacement * fixtures::GroupWithInstance::kInstancePlacement;
    // Built from single mapped vertices, so the expectation does not depend on the cached boxes
    // under test.
    std::optional<Box> expected;
    for (const model::Vertex& vertex : nested.part_definition.GetEntities().GetVertices()) {
        cgmath::ExtendBox(expected, to_root.TransformPoint(vertex.GetPosition()));
    }
    ExpectBoxNear(nested.model.GetEntities().GetBounds(), *expected, kExact);  // (8,0,1)-(10,2,1)

    // A definition reports its own context's total box, in its own coordinates.
    EXPECT_EQ(nested.part_definition.GetBounds(), (Box{{0, 0, 0}, {1, 1, 0}}));
    const std::optional<Box> group_definition_box = nested.group_definition.GetBounds();
    ExpectBoxNear(group_definition_box, Box{{0, 0, 1}, {2, 2, 1}}, kExact);
    // Compared without slack, because both calls have to report the same total of the same
    // context.
    EXPECT_EQ(group_definition_box, nested.group_definition.GetEntities().GetBounds());
    // A container's entity box is its definition's total box, corners mapped.
    ExpectBoxNear(nested.instance.GetBounds(), Box{{0, 0, 1}, {2, 2, 1}}, kExact);
    ExpectBoxNear(nested.group.GetBounds(),
                  group_definition_box->Transformed(fixtures::GroupWithInstance::kGroupPlacement), kExact);
    // The group's definition has no vertices of its own.
    EXPECT_FALSE(nested.model.GetState()->context_bounds[nested.group_definition.GetEntities().GetIndex()].own);
}

TEST(Bounds, ContainerEntityBoxCanExceedItsExactContribution) {
    // A 45 degree turn: the mapped corners of the square's box reach further
    // than the mapped square itself.
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Square");
    fixtures::AddPolygonFace(builder, definition.GetEntities(), {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}});
    const double s = std::sqrt(0.5);
    // The columns are the images of the x, y and z axes, then the translation. Corner (1, 1, 0)
    // lands on (s - s, s + s, 0) = (0, 2s, 0) and corner (1, -1, 0) on (2s, 0, 0), with 2s about
    // 1.414.
    const Affine turn = Affine::FromColumns({s, s, 0}, {-s, s, 0}, {0, 0, 1}, {0, 0, 0});
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", definition, turn);
    const model::Model model = builder.Finish().value();
    ExpectBoxNear(model.GetEntities().GetBounds(), Box{{-2 * s, -2 * s, 0}, {2 * s, 2 * s, 0}}, kExact);
    ExpectBoxNear(group.GetBounds(), Box{{-2 * s, -2 * s, 0}, {2 * s, 2 * s, 0}}, kExact);
}

TEST(Bounds, HiddenGeometryCountsAndGuidesDoNot) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    // Placed far outside the triangle, so a guide that was counted would stretch the root box to
    // 100 on each axis.
    const model::Guide guide = builder.AddGuide(root, {100, 100, 100}, {1, 0, 0});
    const std::vector<model::Vertex> v = fixtures::AddVertices(builder, root, {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 3; ++i) {
        // The modulo closes the triangle: the third edge runs from v[2] back to v[0].
        const model::Edge edge = builder.AddEdge(root, v[i], v[(i + 1) % 3], std::nullopt, {0, 0, 1});
        uses.push_back(builder.AddEdgeUse(root, edge, false));
    }
    const model::Loop loops[] = {builder.AddLoop(root, uses)};
    // The last argument hides the face, which the IsHidden check below confirms before the box
    // checks rely on it.
    const model::Face face = builder.AddFace(root, loops, std::nullopt, std::nullopt, true);
    const model::Model model = builder.Finish().value();

    EXPECT_TRUE(face.IsHidden());
    EXPECT_EQ(face.GetBounds(), (Box{{0, 0, 0}, {2, 3, 0}}));
    EXPECT_EQ(model.GetEntities().GetBounds(), (Box{{0, 0, 0}, {2, 3, 0}}));
    // Asked through the general element handle, the guide itself has no box either, so it is not
    // merely skipped in the root's union.
    EXPECT_FALSE(model::DrawingElement(guide.GetModelState(), guide.GetId(), guide.GetKind()).GetBounds());
}

TEST(Bounds, DeepNestingAndMirrorsCompose) {
    // Root places d1 mirrored in x; each definition places the next moved by
    // (1, 0, 0); the innermost holds one vertex at the origin.
    model::ModelBuilder builder;
    constexpr int kDepth = 5;
    std::vector<model::ComponentDefinition> definitions;
    for (int i = 0; i < kDepth; ++i) definitions.push_back(builder.AddComponentDefinition("d"));
    builder.AddVertex(definitions.back().GetEntities(), {0, 0, 0});
    // Stops one short of the end because the innermost definition places nothing: five definitions
    // are linked by four placements.
    for (int i = 0; i + 1 < kDepth; ++i) {
        builder.AddComponentInstance(definitions[i].GetEntities(), "", definitions[i + 1],
                                     Affine::Translation({1, 0, 0}));
    }
    builder.AddComponentInstance(builder.GetEntities(), "", definitions[0], Affine::Scaling(-1, 1, 1));
    const model::Model model = builder.Finish().value();
    // Four moves by 1 bring the vertex to x = 4 within definitions[0], and the mirror in the root
    // turns that into -4. Applying the mirror at the wrong level would change the sign or the sum.
    EXPECT_EQ(model.GetEntities().GetBounds(), (Box{{-(kDepth - 1), 0, 0}, {-(kDepth - 1), 0, 0}}));
    EXPECT_EQ(definitions[0].GetBounds(), (Box{{kDepth - 1, 0, 0}, {kDepth - 1, 0, 0}}));
}

TEST(Bounds, SharedNestingFinishesAndStillContainsEveryVertex) {
    // Each of 48 definitions places the next twice: 2^48 occurrences of the
    // innermost vertex. Walking them all would never finish; the refresh must,
    // and the root box must still contain the extreme placed vertices. Such a
    // model is refused when built (too many placed copies), so the second
    // placement of each level is added by hand to a chain the builder accepts.
    model::ModelBuilder builder;
    constexpr int kDepth = 48;
    std::vector<model::ComponentDefinition> definitions;
    for (int i = 0; i < kDepth; ++i) definitions.push_back(builder.AddComponentDefinition("d"));
    builder.AddVertex(definitions.back().GetEntities(), {0, 0, 0});
    for (int i = 0; i + 1 < kDepth; ++i) {
        // The first placement of each level stays at the identity, so following these all the way
        // down leaves the vertex at the origin.
        builder.AddComponentInstance(definitions[i].GetEntities(), "", definitions[i + 1], Affine());
    }
    builder.AddComponentInstance(builder.GetEntities(), "", definitions[0], Affine());
    const model::Model model = builder.Finish().value();
    ModelState& state = *model.GetState();
    for (int i = 0; i + 1 < kDepth; ++i) {
        const std::uint64_t context = definitions[i].GetEntities().GetIndex();
        // Ids are positions in `state.entities`, so the size before the push is the id of the
        // entity about to be added.
        const std::uint64_t id = state.entities.size();
        state.entities.push_back(std::make_unique<model::detail::EntitySlot>(model::detail::EntitySlot{
            model::detail::KindValue(model::EntityKind::ComponentInstance), 0,
            model::detail::PlacementData{"", definitions[i + 1].GetId(), Affine::Translation({1, 0, 0}), {}, 0}}));
        state.contexts[context].List(model::detail::EntityList::ComponentInstances).push_back(id);
        state.contexts[context].List(model::detail::EntityList::Elements).push_back(id);
    }
    // The placements above were pushed straight into the state, which marked nothing, so each
    // context is marked by hand before the refresh.
    for (std::uint64_t context = 0; context < state.contexts.size(); ++context) state.MarkContextBoundsStale(context);
    state.RefreshBounds();
    const auto root = model.GetEntities().GetBounds();
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(root->Contains({0, 0, 0}));
    // Taking the shifted placement at all 47 levels puts the vertex at x = 47; taking the
    // unshifted one throughout leaves it at 0. Containment is checked, not equality, so a larger
    // box also passes.
    EXPECT_TRUE(root->Contains({kDepth - 1, 0, 0}));
}

// Uses an unrecorded vertex move as a probe: if the refresh after a placement change read the
// root's vertices again, the new position would show up in the own box.
TEST(Bounds, PlacementOnlyChangeRecomputesTotalsButNotOwnGeometry) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    ModelState& state = *nested.model.GetState();
    // Add a root vertex by hand so the root has own geometry to watch.
    const std::uint64_t root_vertex = state.entities.size();
    state.entities.push_back(std::make_unique<model::detail::EntitySlot>(
        model::detail::EntitySlot{0, 0, model::detail::VertexData{{-5, 0, 0}}}));
    state.contexts[0].List(model::detail::EntityList::Vertices).push_back(root_vertex);
    // The Geometry flag is what makes the refresh rebuild the own box; it has to run here so that
    // the cache holds the hand-added vertex before the probe.
    state.MarkBoundsStale(0, ChangeFlags::Geometry | ChangeFlags::Bounds);
    state.RefreshBounds();
    // A copy, not a reference, so the later comparison sets the refreshed cache against the
    // earlier value instead of against itself.
    const std::optional<Box> own_before = state.context_bounds[0].own;
    ASSERT_EQ(own_before, (Box{{-5, 0, 0}, {-5, 0, 0}}));

    // Move the root vertex without recording it, then record a placement-only change.
    VertexPayload(state, model::Vertex(nested.model.GetState(), model::EntityId{root_vertex})).position = {-6, 0, 0};
    // Bound by reference, so the assignment below edits the stored placement in place.
    auto& placement = model::detail::GetPayload<model::detail::PlacementData>(state.entities[nested.group.GetId().value]->payload);
    placement.transform = Affine::Translation({20, 0, 0});
    // Geometry is left out on purpose: this change makes the totals stale but not the own box.
    state.MarkBoundsStale(0, ChangeFlags::Placement | ChangeFlags::Bounds);
    state.RefreshBounds();

    // A recomputed own box would sit at x = -6, where the vertex now is.
    EXPECT_EQ(state.context_bounds[0].own, own_before);  // own box kept
    EXPECT_EQ(nested.group.GetBounds(), (Box{{20, 0, 1}, {22, 2, 1}}));
    // The total joins the kept own box at x = -5 with the moved group box (20, 0, 1)-(22, 2, 1),
    // so totals are rebuilt from cached own boxes.
    EXPECT_EQ(nested.model.GetEntities().GetBounds(), (Box{{-5, 0, 0}, {22, 2, 1}}));
}

TEST(Bounds, AChangeInsideADefinitionReachesEveryContextPlacingIt) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    ModelState& state = *nested.model.GetState();
    const model::Entities part = nested.part_definition.GetEntities();
    VertexPayload(state, part.GetVertices()[2]).position = {1, 1, 5};
    // Only the part's context is marked. The group definition and the root have to become stale
    // through the placements that lead to them, or the last two checks would still see the old
    // heights.
    state.MarkBoundsStale(part.GetIndex(), ChangeFlags::Geometry | ChangeFlags::Bounds);
    state.RefreshBounds();

    EXPECT_EQ(nested.part_definition.GetBounds(), (Box{{0, 0, 0}, {1, 1, 5}}));
    EXPECT_EQ(nested.part_face.GetBounds(), (Box{{0, 0, 0}, {1, 1, 5}}));
    // The instance doubles the part and lifts it by 1, so the raised vertex at z = 5 ends at 2 * 5
    // + 1 = 11. The group placement then shifts x by 8 and keeps that height.
    ExpectBoxNear(nested.group_definition.GetBounds(), Box{{0, 0, 1}, {2, 2, 11}}, kExact);
    ExpectBoxNear(nested.model.GetEntities().GetBounds(), Box{{8, 0, 1}, {10, 2, 11}}, kExact);
}

TEST(Bounds, ADeadContextLosesItsBoxes) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    ModelState& state = *nested.model.GetState();
    const std::uint64_t part = nested.part_definition.GetEntities().GetIndex();
    // Clearing the flag does not touch the caches by itself, so the context must also be marked
    // stale for the refresh to drop its boxes.
    state.contexts[part].live = false;
    state.MarkContextBoundsStale(part);
    state.RefreshBounds();
    EXPECT_FALSE(state.context_bounds[part].total);
    EXPECT_FALSE(state.context_bounds[part].own);
    // The refresh has to clear the mark on a dead context too, not skip it and leave it pending.
    EXPECT_EQ(state.context_bounds[part].total_stale, 0);
    EXPECT_FALSE(nested.instance.GetBounds());
    // All the geometry in this fixture comes from the part, so once its box is gone the emptiness
    // carries up through the instance and the group to the root.
    EXPECT_FALSE(nested.model.GetEntities().GetBounds());
}

TEST(Bounds, ADefinitionCycleDoesNotHangTheRefresh) {
    // Validation refuses cycles; the refresh must still end on such a state.
    model::ModelBuilder builder;
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    builder.AddVertex(a.GetEntities(), {1, 0, 0});
    // The definition places itself one unit further along x, so the vertex at x = 1 would repeat
    // at 2, 3, 4 and so on without end. No finite box is exact, which is why the test asks only
    // that the refresh returns with some box.
    builder.AddComponentInstance(a.GetEntities(), "", a, Affine::Translation({1, 0, 0}));
    builder.AddComponentInstance(builder.GetEntities(), "", a, Affine::Identity());
    // Skips the validation that would refuse the cycle, so that the state reaches the refresh at
    // all.
    const model::Model model = model_test::UnvalidatedModel(builder);
    EXPECT_TRUE(model.GetEntities().GetBounds().has_value());
}

}  // namespace
