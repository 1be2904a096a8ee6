// Moving a component definition's axes: the contents move by the inverse frame,
// every placement absorbs the frame, and no point moves in the world; frames
// that are not rigid and right-handed are refused, and a failure restores all.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "support/NearPoints.h"

namespace {

using cgmath::Affine3;
using model::ChangeFlags;
using model::EntityId;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;
using near_points::ExpectPointsNear;

// 90 degrees about +Z, then a move by (2, 3, 0).
const Affine3<double> kQuarterTurn = Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {2, 3, 0});

// Definition "Part" holding the unit square and a guide, placed in the root by
// a group (a quarter turn) and then an instance (scale 2, moved); an empty definition
// "Empty" placed by one instance.
struct Parts {
    model::Model model;
    model::ComponentDefinition part;
    model::ComponentDefinition empty;
    model::ComponentInstance instance;
    model::Group group;
    // Places `empty` rather than `part`, so it serves as the control: changing the axes of `part`
    // must leave this placement exactly as built.
    model::ComponentInstance empty_instance;
    model::Guide guide;
};

// The instance's placement is a parameter because the refusal test swaps in a huge scale. The
// default maps (x, y, z) to (2x + 5, 2y, 2z + 1), unlike the group's quarter turn, so a frame
// composed on the wrong side of a placement shows up in at least one of the two.
Parts MakeParts(const Affine3<double>& instance_placement = Affine3<double>::FromColumns({2, 0, 0}, {0, 2, 0},
                                                                                          {0, 0, 2}, {5, 0, 1})) {
    model::ModelBuilder builder;
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddPolygonFace(builder, part.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    const model::Guide guide = builder.AddGuide(part.GetEntities(), {0.5, 0.5, 0}, {1, 0, 0});
    const model::ComponentDefinition empty = builder.AddComponentDefinition("Empty");
    const model::Entities root = builder.GetEntities();
    // The group must be added before the instance: the overflow case in
    // RefusalsLeaveEverythingAsItWas needs a good placement to be rewritten before the bad one is
    // reached.
    const model::Group group = builder.AddGroup(root, "", part, kQuarterTurn);
    const model::ComponentInstance instance = builder.AddComponentInstance(root, "", part, instance_placement);
    const model::ComponentInstance empty_instance =
        builder.AddComponentInstance(root, "", empty, Affine3<double>::Translation({0, 9, 0}));
    return Parts{builder.Finish().value(), part, empty, instance, group, empty_instance, guide};
}

// World positions of the definition's vertices through every placement of it.
std::vector<Point> WorldPoints(const model::ComponentDefinition& definition,
                               const std::vector<Affine3<double>>& placements) {
    // Placements form the outer loop and vertices the inner one, so two lists taken before and
    // after an edit match index by index as long as the vertex order holds. With two placements of
    // the square that makes 8 points.
    std::vector<Point> points;
    for (const Affine3<double>& placement : placements) {
        for (const model::Vertex& vertex : definition.GetEntities().GetVertices()) {
            points.push_back(placement.TransformPoint(vertex.GetPosition()));
        }
    }
    return points;
}

TEST(ChangeAxes, NothingMovesInTheWorld) {
    struct Case {
        const char* label;
        Affine3<double> axes;
    };
    const Case cases[] = {
        {"a move along x", Affine3<double>::Translation({1, 0, 0})},
        {"a quarter turn with a move", kQuarterTurn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene for each case, so the second frame is not applied on top of the first.
        Parts parts = MakeParts();
        // Captures by reference and reads the transforms at the call, so the same lambda gives the
        // old placements before ChangeAxes and the new ones after it.
        const auto placements = [&] {
            return std::vector<Affine3<double>>{parts.instance.GetTransformation(), parts.group.GetTransformation()};
        };
        const std::vector<Point> before = WorldPoints(parts.part, placements());
        // The guide's world point through each placement and its world direction.
        const auto guide_in_world = [&] {
            // The guide at (0.5, 0.5, 0) lands at (6, 1, 1) through the instance and at (1.5, 3.5,
            // 0) through the group. The direction goes through TransformVector, which leaves out
            // the translation, and is held as a Point so that one comparison covers all three
            // values.
            return std::vector<Point>{parts.instance.GetTransformation().TransformPoint(parts.guide.GetPosition()),
                                      parts.group.GetTransformation().TransformPoint(parts.guide.GetPosition()),
                                      parts.instance.GetTransformation().TransformVector(parts.guide.GetDirection())};
        };
        const std::vector<Point> guide_before = guide_in_world();
        model::ModelOperation operation = parts.model.BeginOperation("Change component axes").value();
        ASSERT_TRUE(parts.part.ChangeAxes(operation, c.axes).has_value());

        // With frame F, a point p becomes F⁻¹p and a placement P becomes PF, so the product is
        // unchanged. For the move along x, the corner (1, 0, 0) becomes (0, 0, 0) and the
        // instance's translation becomes (7, 0, 1), which is where 2 * 1 + 5 put the corner
        // before. The tolerance allows for rounding in the inverse and the products.
        ExpectPointsNear(WorldPoints(parts.part, placements()), before, 1e-12);
        ExpectPointsNear(guide_in_world(), guide_before, 1e-12);
        EXPECT_EQ(parts.empty_instance.GetTransformation(), Affine3<double>::Translation({0, 9, 0}));
        EXPECT_EQ(CountOf(parts.part.GetEntities()), (Counts{4, 4, 1, 1}));
        EXPECT_EQ(ValidationError(parts.model), "");
        const auto changes = operation.Commit();
        // The flags are compared whole, so this also shows that the definition's own context is
        // not marked with Placement: its contents moved, but nothing placed inside it did.
        EXPECT_EQ(changes->GetContextFlags(parts.part.GetEntities()), ChangeFlags::Geometry | ChangeFlags::Bounds);
        // The root holds both placements of `part` and none of the moved geometry, hence Placement
        // without Geometry.
        EXPECT_EQ(changes->GetContextFlags(parts.model.GetEntities()), ChangeFlags::Placement | ChangeFlags::Bounds);
    }
}

TEST(ChangeAxes, AMoveAlongXShiftsContentsBackAndEachPlacementByItsFirstColumn) {
    Parts parts = MakeParts();
    model::ModelOperation operation = parts.model.BeginOperation("Change component axes").value();
    ASSERT_TRUE(parts.part.ChangeAxes(operation, Affine3<double>::Translation({1, 0, 0})).has_value());

    std::vector<Point> positions;
    for (const model::Vertex& vertex : parts.part.GetEntities().GetVertices()) positions.push_back(vertex.GetPosition());
    // The inverse of a move by +1 is a move by -1, so the built corners (0, 0, 0), (1, 0, 0), (1,
    // 1, 0), (0, 1, 0) lose 1 in x. Small whole numbers allow an exact comparison.
    EXPECT_EQ(positions, (std::vector<Point>{{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}));
    // The new translation is the old placement applied to (1, 0, 0): the first column (2, 0, 0)
    // plus (5, 0, 1).
    EXPECT_EQ(parts.instance.GetTransformation().GetTranslation(), (Point{7, 0, 1}));
    // The group's first column is (0, 1, 0), so the same move shows up along the world's y: (2, 3,
    // 0) becomes (2, 4, 0).
    EXPECT_EQ(parts.group.GetTransformation().GetTranslation(), (Point{2, 4, 0}));
    EXPECT_EQ(parts.instance.GetTransformation().Column(0), (Point{2, 0, 0}));
    EXPECT_EQ(ValidationError(parts.model), "");
}

TEST(ChangeAxes, AnEmptyDefinitionOnlyUpdatesItsPlacements) {
    Parts parts = MakeParts();
    model::ModelOperation operation = parts.model.BeginOperation("Change component axes").value();
    ASSERT_TRUE(parts.empty.ChangeAxes(operation, Affine3<double>::Translation({0, 0, 4})).has_value());
    EXPECT_EQ(parts.empty_instance.GetTransformation(), Affine3<double>::Translation({0, 9, 4}));
    EXPECT_EQ(CountOf(parts.empty.GetEntities()), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(ValidationError(parts.model), "");
    const auto changes = operation.Commit();
    // There was nothing inside to move, so the definition's context must not be reported as
    // touched, although its placement in the root changed.
    EXPECT_EQ(changes->GetContextFlags(parts.empty.GetEntities()), 0);
}

TEST(ChangeAxes, TheIdentityChangesNothing) {
    Parts parts = MakeParts();
    model::ModelOperation operation = parts.model.BeginOperation("Change component axes").value();
    ASSERT_TRUE(parts.part.ChangeAxes(operation, Affine3<double>::Identity()).has_value());
    // Success alone is not enough here: the operation must stay empty, with no rewrite of equal
    // values recorded.
    EXPECT_FALSE(operation.HasChanges());
}

TEST(ChangeAxes, RefusalsLeaveEverythingAsItWas) {
    // The instance, placed after the group, is so large that absorbing a move of
    // 1e10 overflows it: the group's placement, stored first, must come back.
    Parts parts = MakeParts(Affine3<double>::Scaling(1e300, 1, 1));
    fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    model::ModelOperation foreign = other.model.BeginOperation("Other").value();
    model::ModelOperation operation = parts.model.BeginOperation("Change component axes").value();
    // A turn by 0.3 radians is rigid only up to rounding, so the last case also needs the frame
    // check to accept such rounding before the placement step can fail.
    const double c = std::cos(0.3), s = std::sin(0.3);

    struct Case {
        const char* label;
        model::ComponentDefinition definition;
        // A pointer, so that a row can name either the foreign operation or the one shared by the
        // other rows.
        model::ModelOperation* op;
        Affine3<double> axes;
        ModelError error;
    };
    const ModelError not_rigid{2, "axes must be a finite right-handed rigid frame"};
    const Case cases[] = {
        {"an operation of another model", parts.part, &foreign, kQuarterTurn,
         ModelError{4, "invalid change axes operation"}},
        {"a vertex id in a definition handle",
         model::ComponentDefinition(parts.model.GetState(), EntityId{3}),
         &operation,
         kQuarterTurn,
         ModelError{0, "invalid component definition"}},
        {"scaled", parts.part, &operation, Affine3<double>::Scaling(2, 2, 2), not_rigid},
        {"sheared", parts.part, &operation, Affine3<double>::FromColumns({1, 0, 0}, {0.1, 1, 0}, {0, 0, 1}, {}),
         not_rigid},
        {"mirrored", parts.part, &operation, Affine3<double>::Scaling(-1, 1, 1), not_rigid},
        {"not finite", parts.part, &operation, Affine3<double>::Translation({INFINITY, 0, 0}), not_rigid},
        {"turned, then a placement overflows", parts.part, &operation,
         Affine3<double>::FromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {1e10, 0, 0}),
         ModelError{2, "placement requires a finite invertible transform"}},
    };
    // The rows share one operation, so anything a refusal left behind would also show up in the
    // rows after it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(k.definition.ChangeAxes(*k.op, k.axes).error(), k.error);
        EXPECT_FALSE(operation.HasChanges());
        // The contents need their own check: vertex 1 was built at (1, 0, 0), and a frame applied
        // without its matching placements would leave it elsewhere.
        EXPECT_EQ(parts.part.GetEntities().GetVertices()[1].GetPosition(), (Point{1, 0, 0}));
        EXPECT_EQ(parts.group.GetTransformation(), kQuarterTurn);
        EXPECT_EQ(ValidationError(parts.model), "");
    }
    // A refused call must not spoil the operation; it can still be committed with nothing
    // recorded.
    ASSERT_TRUE(operation.Commit().has_value());
    // Once committed, the operation is refused with the same error as one from another model.
    EXPECT_EQ(parts.part.ChangeAxes(operation, kQuarterTurn).error(), (ModelError{4, "invalid change axes operation"}));
}

}  // namespace
