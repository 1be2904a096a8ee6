// How recorded changes and replayed change logs mark the bounds caches stale,
// and what the refresh at commit and undo then recomputes.
#include <optional>

#include <gtest/gtest.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;
using model::ChangeFlags;

// Root: the unit square face in z = 0 and a group (identity placement) of a
// definition holding the vertices (0,0,0) and (1,1,1).
struct SquareAndGroup {
    model::Model model;
    model::Face face;
    model::Group group;
    model::Vertex far_corner;  // (1,1,1) in the group's definition
};

// The definition holds two loose vertices, which is enough to give it the box (0,0,0) to (1,1,1).
// With the identity placement its coordinates are also root coordinates, so the root's total box
// reaches z = 1 while its own square stays flat.
SquareAndGroup MakeSquareAndGroup() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const fixtures::PolygonFace square =
        fixtures::AddPolygonFace(builder, root, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Box");
    builder.AddVertex(definition.GetEntities(), {0, 0, 0});
    const model::Vertex far_corner = builder.AddVertex(definition.GetEntities(), {1, 1, 1});
    const model::Group group =
        builder.AddGroup(root, "Box", definition, cgmath::Affine3<double>::Identity(), std::nullopt, false);
    return SquareAndGroup{builder.Finish().value(), square.face, group, far_corner};
}

// The rows follow one pattern. The total goes stale if any of 0x01, 0x02 or 0x08 is set. The own
// boxes go stale with 0x01, or with 0x08 when 0x02 is absent, so 0x08 marks them but 0x0A does
// not. Where the own boxes are stale, the total is too.
TEST(RecordedChangeStaleness, FlagsDecideWhichBoxesGoStale) {
    struct Case {
        std::uint8_t flags;
        bool total_stale;
        bool own_stale;
    };
    const Case cases[] = {
        {0x0A, true, false},  // placement only: own geometry untouched
        {0x02, true, false},
        {0x09, true, true},
        {0x0B, true, true},
        {0x08, true, true},
        {0x01, true, true},
        {0x04, false, false},
        {0x10, false, false},
        {0x20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        auto model = MakeSquareAndGroup().model;
        model::ModelOperation operation = model.BeginOperation("Edit").value();
        const model::detail::ModelState& state = *model.GetState();
        // The finished model must start with fresh boxes; otherwise a stale mark seen below could
        // not be put down to RecordChange.
        ASSERT_EQ(state.context_bounds.at(0).total_stale, 0);
        // Calls the state directly on context 0, the root, without editing anything, so the flags
        // alone decide the result.
        model.GetState()->RecordChange(operation.GetToken(), 0, c.flags);
        EXPECT_EQ(state.context_bounds[0].total_stale, c.total_stale ? 1 : 0);
        EXPECT_EQ(state.context_bounds[0].own_stale, c.own_stale ? 1 : 0);
    }
}

// Moving a group must recompute the parent's total box and the group's box,
// while the parent's own geometry keeps its boxes: a stand-in box planted in
// the cache survives a placement-only change and is replaced otherwise.
TEST(PlacementChangeBounds, OnlyAPlacementOnlyChangeKeepsTheOwnBoxes) {
    // Far from all geometry in the scene, so finding it later proves that the cached value was
    // kept and not recomputed.
    const Box planted{{-9, -9, -9}, {-8, -8, -8}};
    struct Case {
        const char* label;
        std::uint8_t flags;
        bool own_kept;
    };
    const Case cases[] = {
        {"placement and bounds", ChangeFlags::Placement | ChangeFlags::Bounds, true},
        {"with geometry", ChangeFlags::Placement | ChangeFlags::Bounds | ChangeFlags::Geometry, false},
        {"bounds alone", ChangeFlags::Bounds, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SquareAndGroup scene = MakeSquareAndGroup();
        model::detail::ModelState& state = *scene.model.GetState();
        model::ModelOperation operation = scene.model.BeginOperation("Move").value();
        // The face's cached box and the context's own box are planted separately because both must
        // be kept or replaced together.
        state.entity_bounds[scene.face.GetId().value] = planted;
        state.context_bounds[0].own = planted;
        {
            // Writes the group's transform straight into its slot instead of using a model call,
            // so that the flags recorded are the ones of this case. The writer is committed before
            // the change is recorded, and its scope ends before the operation commits.
            edit_steps::MutationWriter writer(state);
            model::detail::GetPayload<model::detail::PlacementData>(writer.GetMutableSlot(scene.group.GetId().value).payload).transform =
                cgmath::Affine3<double>::Translation({5, 0, 0});
            writer.Commit();
            state.RecordChange(operation.GetToken(), 0, c.flags);
        }
        ASSERT_TRUE(operation.Commit().has_value());

        // The total is rebuilt from the own box as it stands plus the moved group.
        const Box moved_total = c.own_kept ? Box{{-9, -9, -9}, {6, 1, 1}} : Box{{0, 0, 0}, {6, 1, 1}};
        // The moved group covers (5,0,0) to (6,1,1). United with the planted box that gives
        // (-9,-9,-9) to (6,1,1); united with the real square it gives (0,0,0) to (6,1,1).
        EXPECT_EQ(scene.model.GetEntities().GetBounds(), moved_total);
        // The group's own box has to follow the move in all three cases, even when the parent's
        // own boxes are kept.
        EXPECT_EQ(scene.group.GetBounds(), (Box{{5, 0, 0}, {6, 1, 1}}));
        const Box real_own{{0, 0, 0}, {1, 1, 0}};
        EXPECT_EQ(state.context_bounds[0].own, c.own_kept ? planted : real_own);
        EXPECT_EQ(scene.face.GetBounds(), c.own_kept ? planted : real_own);
    }
}

TEST(ChangeLogStaleness, UndoAndRedoRefreshEveryContextThatPlacesTheChange) {
    SquareAndGroup scene = MakeSquareAndGroup();
    const std::uint64_t definition_context = scene.group.GetDefinition().GetEntities().GetIndex();
    {
        model::ModelOperation operation = scene.model.BeginOperation("Move").value();
        // The edit names the definition's context, not the root, so the root's box can only be
        // right if staleness travels up through the group that places the definition.
        edit_steps::MoveVertex(scene.model, operation, scene.far_corner, {3, 2, 1}, definition_context);
        ASSERT_TRUE(operation.Commit().has_value());
    }
    // The root unites its flat unit square with the group's box, whose far corner is now (3,2,1).
    EXPECT_EQ(scene.model.GetEntities().GetBounds(), (Box{{0, 0, 0}, {3, 2, 1}}));
    ASSERT_TRUE(scene.model.Undo().has_value());
    // Undo has to refresh the boxes itself: no new operation is committed between it and this
    // check.
    EXPECT_EQ(scene.model.GetEntities().GetBounds(), (Box{{0, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(scene.group.GetBounds(), (Box{{0, 0, 0}, {1, 1, 1}}));
    ASSERT_TRUE(scene.model.Redo().has_value());
    EXPECT_EQ(scene.group.GetBounds(), (Box{{0, 0, 0}, {3, 2, 1}}));
}

TEST(ChangeLogStaleness, ARevertedContextLosesItsBoxes) {
    SquareAndGroup scene = MakeSquareAndGroup();
    model::detail::ModelState& state = *scene.model.GetState();
    model::ModelOperation operation = scene.model.BeginOperation("Make Component").value();
    const model::ComponentDefinition added = edit_steps::AddDefinition(scene.model, operation, "Empty");
    // Kept as a plain index so that the state's arrays can still be read after the undo has taken
    // the definition away.
    const std::uint64_t context = added.GetEntities().GetIndex();
    edit_steps::AddVertex(scene.model, operation, {4, 4, 4}, context);
    ASSERT_TRUE(operation.Commit().has_value());
    // The boxes must exist before the undo, or finding them empty afterwards would prove nothing.
    // A single vertex gives a box that is just its point.
    EXPECT_EQ(added.GetBounds(), Box::FromPoint({4, 4, 4}));

    ASSERT_TRUE(scene.model.Undo().has_value());
    // The context keeps its place in the array and is only marked as not live, so the index is
    // still valid here.
    EXPECT_FALSE(state.contexts[context].live);
    EXPECT_FALSE(state.context_bounds[context].total.has_value());
    EXPECT_FALSE(state.context_bounds[context].own.has_value());
    // No recomputation may stay pending for a context that is gone, although the undo changed its
    // contents.
    EXPECT_EQ(state.context_bounds[context].total_stale, 0);
}

}  // namespace
