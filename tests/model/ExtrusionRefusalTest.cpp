#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtrusionFixtures.h"
#include "fixtures/ModelFixtures.h"
#include "model/src/ModelState.h"
#include "model/ExtrusionPlan.h"

namespace {

using namespace extrusion_test;
using Affine = cgmath::Affine3<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A model, the face to push and the pull that the model refuses.
struct Pushed {
    model::Model model;
    model::Face face;
};

Pushed UnitSquare() {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    return {square.model, square.face};
}

Pushed CubeTop() {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    return {cube.model, cube.cube.faces[fixtures::Cube::kTop]};
}

// The unit square with `others` (rings of points) as faces of their own; extra points are
// shared with the square's corners where they coincide.
Pushed SquareWith(const std::vector<Point>& extra_points, const std::vector<Rings>& others) {
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    points.insert(points.end(), extra_points.begin(), extra_points.end());
    SharedEdgeMesh mesh(points);
    const model::Face square = mesh.Face({{0, 1, 2, 3}});
    for (const Rings& rings : others) mesh.Face(rings);
    return {mesh.Finish(), square};
}

// The unit cube with a lip x 1..2 continuing its top across the top edge at x = 1.
Pushed CubeWithLip() {
    std::vector<Point> points = BoxPoints(0, 0, 0, 1, 1, 1);
    points.push_back({2, 0, 1});
    points.push_back({2, 1, 1});
    SharedEdgeMesh mesh(points);
    for (const Rings& face : BoxFaces()) mesh.Face(face);
    const model::Face lip = mesh.Face({{5, 8, 9, 6}});
    return {mesh.Finish(), lip};
}

struct Refusal {
    const char* name;
    std::function<Pushed()> setup;
    double distance;
    Affine transform;
    int code;
    const char* message;
};

TEST(PushPullRefusals, LeaveTheModelAndOperationAsTheyWere) {
    const Affine nan_column = Affine::FromColumns({kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}, {});
    const Affine zero_column = Affine::FromColumns({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {});
    const Affine nan_translation = Affine::Translation({kNaN, 0, 0});
    const Refusal cases[] = {
        {"erased face",
         [] {
             Pushed s = UnitSquare();
             EXPECT_TRUE(PushAndCommit(s.model, s.face, 1).has_value());
             return s;
         },
         1, kIdentity, 0, "extrusion face is deleted or expired"},
        {"NaN distance", UnitSquare, kNaN, kIdentity, 1, "extrusion distance must be finite"},
        {"NaN in an axis column", UnitSquare, 1, nan_column, 2, "extrusion transform must be finite"},
        {"zero column", UnitSquare, 1, zero_column, 2, "extrusion transform must be finite and invertible"},
        {"NaN translation", UnitSquare, 1, nan_translation, 2, "extrusion transform must be finite and invertible"},
        // The determinant (1e-900) underflows to zero, so the inverse is not finite.
        {"uniform scale 1e-300", UnitSquare, 1, Affine::Scaling(1e-300, 1e-300, 1e-300), 2,
         "extrusion transform must be finite and invertible"},
        {"uniform scale 1e-100", UnitSquare, 1, Affine::Scaling(1e-100, 1e-100, 1e-100), 1,
         "extrusion requires a nondegenerate planar face"},
        {"flat scale, far pull", UnitSquare, 1e9, Affine::Scaling(1, 1, 1e-300), 1,
         "extrusion produces nonfinite geometry"},
        {"T junction",
         [] { return SquareWith({{1, 0, 1}, {0, 0, 1}, {1, 0, -1}, {0, 0, -1}}, {{{0, 1, 4, 5}}, {{1, 0, 7, 6}}}); },
         1, kIdentity, 1, "extrusion does not support nonmanifold face boundaries"},
        {"flange edge on an open body",
         [] { return SquareWith({{2, 0, 0}, {2, 1, 0}, {1, 0, -1}, {1, 1, -1}}, {{{1, 4, 5, 2}}, {{2, 1, 6, 7}}}); },
         1, kIdentity, 1, "extrusion does not support nonmanifold face boundaries outside a closed shell"},
        {"coplanar face overlapping the source, distance 0",
         [] {
             return SquareWith({{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}}, {{{4, 5, 6, 7}}});
         },
         0, kIdentity, 1, "extrusion source overlaps another coplanar face"},
        {"coplanar face overlapping the source, distance 1",
         [] {
             return SquareWith({{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}}, {{{4, 5, 6, 7}}});
         },
         1, kIdentity, 1, "extrusion source overlaps another coplanar face"},
        {"parallel face ahead covering half the source, reached",
         [] { return SquareWith({{0, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0, 1, 1}}, {{{4, 5, 6, 7}}}); }, 1 - 0.5e-9,
         kIdentity, 1, "extrusion encounters a partially overlapping opposite face"},
        {"cube top past the bottom by 2e-9", CubeTop, -(1 + 2e-9), kIdentity, 1,
         "extrusion distance exceeds the opposite face"},
        {"non-parallel unattached face across the prism",
         [] {
             return SquareWith({{0.25, 0.5, 0.5}, {0.75, 0.5, 0.5}, {0.75, 0.5, 1.5}, {0.25, 0.5, 1.5}},
                               {{{4, 5, 6, 7}}});
         },
         2, kIdentity, 1, "extrusion encounters a nonparallel obstruction"},
        {"lip pushed below the wall", CubeWithLip, -1.5, kIdentity, 1,
         "extrusion attached face must not partly cross the supporting surface"},
        {"wedge without its bottom",
         [] {
             Wedge w = MakeWedge(false);
             return Pushed{w.model, w.back_wall};
         },
         -0.5, kIdentity, 1, "extrusion requires a closed shell"},
        {"upright rectangle beside the square",
         [] { return SquareWith({{1, 0, 0.2}, {1, 1, 0.2}, {1, 1, 1}, {1, 0, 1}}, {{{4, 5, 6, 7}}}); }, 1, kIdentity,
         1, "extrusion would create a nonmanifold boundary"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Pushed s = c.setup();
        const Fev before = FevOf(s.model);
        auto operation = s.model.BeginOperation("Extrude");
        ASSERT_TRUE(operation.has_value());
        const auto result = s.face.Extrude(*operation, c.distance, c.transform);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_TRUE(result.error().ids.empty());
        EXPECT_TRUE(operation->IsActive());
        EXPECT_FALSE(operation->HasChanges());
        EXPECT_EQ(FevOf(s.model), before);
        operation->Abort();
        EXPECT_EQ(ValidationError(s.model), "");
    }
}

TEST(PushPullRefusals, NeedTheOpenOperationOfTheFacesModel) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    auto closed = square.model.BeginOperation("Extrude");
    ASSERT_TRUE(closed.has_value());
    closed->Abort();
    auto foreign = other.model.BeginOperation("Extrude");
    ASSERT_TRUE(foreign.has_value());
    for (const model::ModelOperation* operation : {&*closed, &*foreign}) {
        const auto result = square.face.Extrude(*operation, 1, kIdentity);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, 4);
        EXPECT_EQ(result.error().message, "extrusion requires the active operation for this model");
    }
    EXPECT_EQ(ValidationError(square.model), "");
    EXPECT_EQ(FevOf(square.model), (Fev{1, 4, 4}));
}

TEST(PushPullRefusals, NearLimitsAreAccepted) {
    struct Case {
        const char* name;
        std::function<Pushed()> setup;
        double distance;
        Fev counts;
    };
    const Case cases[] = {
        {"cube top 0.5e-9 past the bottom", CubeTop, -(1 + 0.5e-9), {0, 0, 0}},
        {"stopping 2e-9 short of a half-covering face",
         [] { return SquareWith({{0, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0, 1, 1}}, {{{4, 5, 6, 7}}}); }, 1 - 2e-9,
         {7, 16, 12}},
        {"lip pushed down within the wall joins the cube", CubeWithLip, -0.5, {8, 18, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pushed s = c.setup();
        const auto result = PushAndCommit(s.model, s.face, c.distance);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(s.model), "");
        EXPECT_EQ(FevOf(s.model), c.counts);
    }
}

}  // namespace
