// Placement transforms and names of groups and component instances: the
// low-level setters (parent lookup, refusal order, the context that records
// the change) and the container handles' renaming and placing members.
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ChangeRecords.h"
#include "Refusals.h"
#include "SharedEdgeMesh.h"
#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/edit/Placement.h"

namespace {

using Affine = cgmath::Affine3<double>;
using change_records::CommitFlags;
using change_records::ContextFlags;
using fixtures::GroupWithInstance;
using model::ChangeFlags;
using model::EntityId;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;

// Checks that a new transform or name of a group or instance is recorded on the context that lists
// it, and that a refused call leaves the model as it was. A test builds a fresh GroupWithInstance,
// opens an operation with Begin, and calls either the detail setters with the operation's token or
// the handle members with the operation itself. CommitFlags then gives the flags per context,
// where a moved container is expected to raise both flags of kPlaced. ExpectContentsIntact closes
// many of the tests by showing that the geometry inside the definitions did not move.
constexpr std::uint8_t kPlaced = ChangeFlags::Placement | ChangeFlags::Bounds;
// Flattens y to nothing, so the determinant is 0 and there is no inverse.
const Affine kSingular = Affine::Scaling(1, 0, 1);

// The model is taken by value, yet the copy shares its state with the caller's: edits made through
// the operation are read back from scene.model.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Place").value(); }

// The fixture's contexts: 0 root (the group), 1 the group's definition (the
// instance), 2 the part (one square face); nothing else anywhere.
void ExpectContentsIntact(const GroupWithInstance& scene) {
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(CountOf(scene.part_definition.GetEntities()), (Counts{4, 4, 1, 1}));
    // A position is read in the part's own coordinates, so it stays at (1, 1, 0) wherever the
    // group or the instance is placed.
    EXPECT_EQ(scene.part_face.GetOuterLoop().GetEdgeUses()[2].GetStart().GetPosition(), (cgmath::Point3<double>{1, 1, 0}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

// ---------------------------------------------------------------------------
// Low-level setters
// ---------------------------------------------------------------------------

TEST(FindPlacementParent, NamesTheContextListingTheContainer) {
    // Covers a container in the root, one in a definition, and ids that no context lists as a
    // container.
    const GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    const model::detail::ModelState& state = *scene.model.GetState();
    // Context 0 is the root and a real answer, which is why a missing parent is an empty optional
    // and not a zero.
    EXPECT_EQ(model::detail::FindPlacementParent(state, scene.group.GetId()), std::optional<std::uint64_t>{0});
    EXPECT_EQ(model::detail::FindPlacementParent(state, scene.instance.GetId()), std::optional<std::uint64_t>{1});
    // The face does lie in a context, but it is not a placed container, so it has no placement
    // parent.
    EXPECT_EQ(model::detail::FindPlacementParent(state, scene.part_face.GetId()), std::nullopt);
    // A definition is what containers place; its own id is not listed as a placement.
    EXPECT_EQ(model::detail::FindPlacementParent(state, scene.part_definition.GetId()), std::nullopt);
    EXPECT_EQ(model::detail::FindPlacementParent(state, EntityId{}), std::nullopt);
    EXPECT_EQ(model::detail::FindPlacementParent(state, EntityId{1000}), std::nullopt);
}

// Each row makes one call on a scene of its own, so the flags after the commit come from that call
// alone.
TEST(PlacementSetters, RecordOnTheContextHoldingTheContainer) {
    struct Case {
        const char* label;
        std::function<std::expected<void, ModelError>(GroupWithInstance&, std::uint64_t)> call;
        // Empty when the call succeeds but sets the value already there: such a call records
        // nothing.
        ContextFlags flags;
    };
    const Affine moved = Affine::Translation({0, 0, 4});
    const Case cases[] = {
        {"the group's current transform",
         [](GroupWithInstance& s, std::uint64_t token) {
             return model::detail::SetPlacementTransform(*s.model.GetState(), s.group.GetId(), token,
                                                         GroupWithInstance::kGroupPlacement);
         },
         {}},
        {"the group's current name",
         [](GroupWithInstance& s, std::uint64_t token) {
             return model::detail::SetPlacementName(*s.model.GetState(), s.group.GetId(), token, "Group");
         },
         {}},
        {"a new transform of the group",
         [&](GroupWithInstance& s, std::uint64_t token) {
             return model::detail::SetPlacementTransform(*s.model.GetState(), s.group.GetId(), token, moved);
         },
         {{0, kPlaced}}},
        {"a new transform of the nested instance, on the group's definition",
         [&](GroupWithInstance& s, std::uint64_t token) {
             // The instance is listed in the group's definition, so context 1 gets the flags and
             // the root, context 0, gets none.
             return model::detail::SetPlacementTransform(*s.model.GetState(), s.instance.GetId(), token, moved);
         },
         {{1, kPlaced}}},
        {"a mirror",
         [](GroupWithInstance& s, std::uint64_t token) {
             // The determinant is -1: negative, but not 0, so a mirror has an inverse and is
             // accepted.
             return model::detail::SetPlacementTransform(*s.model.GetState(), s.instance.GetId(), token,
                                                         Affine::Scaling(-1, 1, 1));
         },
         {{1, kPlaced}}},
        {"a new name of the nested instance",
         [](GroupWithInstance& s, std::uint64_t token) {
             // A name changes neither place nor extent, so Properties is the only flag.
             return model::detail::SetPlacementName(*s.model.GetState(), s.instance.GetId(), token, "Outer");
         },
         {{1, ChangeFlags::Properties}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GroupWithInstance scene = fixtures::MakeGroupWithInstance();
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(c.call(scene, operation.GetToken()).has_value());
        EXPECT_EQ(CommitFlags(operation), c.flags);
        ExpectContentsIntact(scene);
    }
}

// Some calls here are wrong in two ways at once; the error that comes back shows which test runs
// first.
TEST(PlacementSetters, RefuseATransformFirstThenAMissingParent) {
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::detail::ModelState& state = *scene.model.GetState();
    model::ModelOperation operation = Begin(scene.model);
    const std::uint64_t token = operation.GetToken();
    const ModelError bad_transform{2, "placement requires a finite invertible transform"};
    const ModelError no_parent{0, "placement has no parent context"};
    Affine with_nan = Affine::Identity();
    // One bad entry is enough for refusal: the transform has to be finite as well as invertible.
    with_nan.m[3] = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ(model::detail::SetPlacementTransform(state, scene.group.GetId(), token, kSingular).error(), bad_transform);
    EXPECT_EQ(model::detail::SetPlacementTransform(state, scene.group.GetId(), token, with_nan).error(), bad_transform);
    EXPECT_EQ(model::detail::SetPlacementTransform(state, EntityId{1000}, token, kSingular).error(), bad_transform)
        << "the transform is tested before the container";
    // Affine() passes the transform test, so what is refused here is the id.
    EXPECT_EQ(model::detail::SetPlacementTransform(state, scene.part_face.GetId(), token, Affine()).error(), no_parent);
    EXPECT_EQ(model::detail::SetPlacementName(state, scene.part_face.GetId(), token, "x").error(), no_parent);
    EXPECT_EQ(model::detail::SetPlacementName(state, EntityId{}, token, "x").error(), no_parent);

    // Takes the instance out of the state without going through the operation, so the setters meet
    // an id that was valid when the scene was built.
    model_test::EraseSlot(scene.model, scene.instance);
    EXPECT_EQ(model::detail::SetPlacementTransform(state, scene.instance.GetId(), token, Affine()).error(), no_parent);
    EXPECT_EQ(model::detail::SetPlacementName(state, scene.instance.GetId(), token, "x").error(), no_parent);
    // Neither the refused calls nor the erased slot count as changes of the operation.
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(scene.group.GetTransformation(), GroupWithInstance::kGroupPlacement);
}

// ---------------------------------------------------------------------------
// The container handles' members
// ---------------------------------------------------------------------------

TEST(ContainerPlacement, RefusalsOfTheHandleMembers) {
    // Sets up three operations: one already committed, one open on this model, and one open on
    // another model.
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    model::ModelOperation operation = Begin(scene.model);
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    model::ModelOperation foreign = Begin(other.model);
    // A handle can be built on any id; that nothing stands behind 1000 shows up when it is used.
    const model::ComponentInstance nothing(scene.model.GetState(), EntityId{1000});

    // The second row is wrong twice, and the operation's error wins, so renaming tests the
    // operation before the container. Renaming and placing answer differently for the same absent
    // handle: renaming reports the missing parent with code 0, placing reports an invalid
    // operation with code 4.
    const refusals::Refusal cases[] = {
        {"rename with a committed operation", [&] { return scene.instance.SetName(stale, "x"); },
         ModelError{4, "invalid rename operation"}},
        {"rename with another model's operation, of an absent handle", [&] { return nothing.SetName(foreign, "x"); },
         ModelError{4, "invalid rename operation"}},
        {"rename an absent container", [&] { return nothing.SetName(operation, "x"); },
         ModelError{0, "placement has no parent context"}},
        {"place with a committed operation", [&] { return scene.instance.SetTransformation(stale, Affine()); },
         ModelError{4, "invalid placement operation"}},
        {"place an absent container", [&] { return nothing.SetTransformation(operation, Affine()); },
         ModelError{4, "invalid placement operation"}},
        {"place with determinant 0", [&] { return scene.instance.SetTransformation(operation, kSingular); },
         ModelError{2, "placement requires a finite invertible transform"}},
    };
    refusals::ExpectRefusals(cases, operation);
    // Name and placement are read after all the refusals, to show that none of them wrote a value
    // before failing.
    EXPECT_EQ(scene.instance.GetName(), "Inner");
    EXPECT_EQ(scene.instance.GetTransformation(), GroupWithInstance::kInstancePlacement);
    ExpectContentsIntact(scene);
}

TEST(ContainerPlacement, RenamingAnErasedGroupIsRefused) {
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.model.GetEntities().EraseEntity(operation, scene.group).has_value());
    // Built from the id after the erasure, with the kind given explicitly, so that the handle
    // refers to the group that was there.
    const model::ComponentInstance erased(scene.model.GetState(), scene.group.GetId(), model::EntityKind::Group);
    EXPECT_EQ(erased.SetName(operation, "Gone").error(), (ModelError{0, "placement has no parent context"}));
    EXPECT_EQ(erased.SetTransformation(operation, Affine()).error(), (ModelError{4, "invalid placement operation"}));
    // These flags come from the erasure alone; the two refused calls add none, and no Properties
    // flag appears.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, kPlaced}}));
    // Erasing the group removes a placement, not the definitions beneath it: the part keeps its
    // geometry.
    EXPECT_EQ(CountOf(scene.part_definition.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(ContainerPlacement, GroupAndInstanceHandlesAreRenamedAndPlacedAlike) {
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    // The same handle type serves both kinds; the last argument makes it stand for a group.
    const model::ComponentInstance group(scene.model.GetState(), scene.group.GetId(), model::EntityKind::Group);
    const Affine lifted = Affine::Translation({0, 0, 2});
    model::ModelOperation operation = Begin(scene.model);

    // Setting the current name and transform succeeds without a change. This has to come before
    // the real edits, because HasChanges speaks for the whole operation.
    ASSERT_TRUE(group.SetName(operation, "Group").has_value());
    ASSERT_TRUE(group.SetTransformation(operation, GroupWithInstance::kGroupPlacement).has_value());
    EXPECT_FALSE(operation.HasChanges()) << "current values";

    // An empty name is accepted.
    ASSERT_TRUE(group.SetName(operation, "").has_value());
    ASSERT_TRUE(group.SetTransformation(operation, lifted).has_value());
    ASSERT_TRUE(scene.instance.SetName(operation, "Renamed").has_value());
    ASSERT_TRUE(scene.instance.SetTransformation(operation, Affine::Scaling(-1, 1, 1)).has_value());
    EXPECT_EQ(scene.group.GetName(), "");
    EXPECT_EQ(scene.group.GetTransformation(), lifted);
    EXPECT_EQ(scene.instance.GetName(), "Renamed");
    EXPECT_EQ(scene.instance.GetTransformation(), Affine::Scaling(-1, 1, 1));
    // Renaming and placing the same container merge into one entry per context, with the flags of
    // both.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Properties | kPlaced},
                                                    {1, ChangeFlags::Properties | kPlaced}}));
    ExpectContentsIntact(scene);

    // One step takes back all four edits, since they were committed as one operation.
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_EQ(scene.group.GetName(), "Group");
    EXPECT_EQ(scene.group.GetTransformation(), GroupWithInstance::kGroupPlacement);
    EXPECT_EQ(scene.instance.GetName(), "Inner");
    EXPECT_EQ(scene.instance.GetTransformation(), GroupWithInstance::kInstancePlacement);
    ExpectContentsIntact(scene);
}

// Transform multiplies the new transform onto the left of the placement, so it acts in the space
// the container is placed in.
TEST(ContainerTransform, ComposesAfterThePlacementAndLeavesTheContents) {
    struct Case {
        const char* label;
        Affine transform;
        Affine placement;  // of the group afterwards
    };
    // Both results start from a quarter turn about z with a move of (10, 0, 0). Lifting by 3 gives
    // the move (10, 0, 3). Scaling by 2 doubles the axes and the move as well, to (20, 0, 0);
    // applied before the placement, it would have left the move at 10.
    const Case cases[] = {
        {"a translation", Affine::Translation({0, 0, 3}),
         Affine::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 3})},
        {"a scale, applied after the placement's move", Affine::Scaling(2, 2, 2),
         Affine::FromColumns({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {20, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GroupWithInstance scene = fixtures::MakeGroupWithInstance();
        const model::ComponentInstance group(scene.model.GetState(), scene.group.GetId(), model::EntityKind::Group);
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(group.Transform(operation, c.transform).has_value());
        EXPECT_EQ(scene.group.GetTransformation(), c.placement);
        // The nested instance keeps its own placement; it follows the group through composition,
        // not by being rewritten.
        EXPECT_EQ(scene.instance.GetTransformation(), GroupWithInstance::kInstancePlacement);
        EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, kPlaced}}));
        ExpectContentsIntact(scene);
    }
}

TEST(ContainerTransform, MovesANestedInstanceOnItsOwnContext) {
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.instance.Transform(operation, Affine::Translation({1, 0, 0})).has_value());
    // The instance already stood at z = 1, and the move of 1 along x is added to that.
    EXPECT_EQ(scene.instance.GetTransformation().GetTranslation(), (cgmath::Point3<double>{1, 0, 1}));
    // An identity transform is accepted and leaves the flags at what the first move recorded.
    ASSERT_TRUE(scene.instance.Transform(operation, Affine::Identity()).has_value());
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{1, kPlaced}}));
    ExpectContentsIntact(scene);
}

TEST(ContainerTransform, Refusals) {
    GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    model::ModelOperation operation = Begin(scene.model);
    // An instance handle on the group's id: no context lists it as an instance.
    const model::ComponentInstance group_as_instance(scene.model.GetState(), scene.group.GetId());
    // Optional because the handle is filled inside the block below and has to outlive the model it
    // came from.
    std::optional<model::ComponentInstance> orphan;
    {
        const fixtures::GroupWithInstance gone = fixtures::MakeGroupWithInstance();
        orphan = gone.instance;
    }
    // A handle without a live container is refused as an invalid placement; one whose id exists
    // but under another kind gets past that and fails in the search for a parent. The last two
    // rows use a good handle, so the operation and the transform are what is refused.
    const refusals::Refusal cases[] = {
        {"a gone model", [&] { return orphan->Transform(operation, Affine()); }, ModelError{0, "invalid placement"}},
        {"an absent container",
         [&] { return model::ComponentInstance(scene.model.GetState(), EntityId{1000}).Transform(operation, Affine()); },
         ModelError{0, "invalid placement"}},
        {"a handle of the wrong kind", [&] { return group_as_instance.Transform(operation, Affine()); },
         ModelError{0, "placement has no parent context"}},
        {"a committed operation", [&] { return scene.instance.Transform(stale, Affine::Translation({1, 0, 0})); },
         ModelError{4, "transformation requires the active operation for this model"}},
        {"a singular transform", [&] { return scene.instance.Transform(operation, kSingular); },
         ModelError{2, "transformation requires entities and a finite, invertible transform"}},
    };
    refusals::ExpectRefusals(cases, operation);
    EXPECT_EQ(scene.group.GetTransformation(), GroupWithInstance::kGroupPlacement);
    ExpectContentsIntact(scene);
}

}  // namespace
