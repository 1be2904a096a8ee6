/*
 * Checks how pushing or pulling a face is planned, and when such a plan may still be written to
 * the model. PlanExtrusion turns a face and a distance into a list of faces to erase and faces to
 * add, which the first tests read directly, without touching the model. ApplyExtrudePlan then
 * publishes a plan inside an open operation, and commit, undo and redo act on that operation. A
 * plan carries the revision and change counter of the state it was read from, so the order of
 * planning, changing, opening and applying decides the outcome in the later tests.
 */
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
using model::detail::ApplyExtrudePlan;
using model::detail::ExtrudePlanData;
using model::detail::PlanExtrusion;
using model::detail::PreviewExtrusion;
using Polygon = model::detail::Polygon;

// Ring 0 is the outline and later rings are holes. The result is dereferenced unchecked, so the
// outline must have a normal; a degenerate ring may not be passed.
Point OuterNormal(const Polygon& polygon) { return *model::PolygonNormal(polygon[0]); }

// Reads only the first point, which stands for the whole polygon only when that polygon is
// horizontal, as the base and cap are here.
double PolygonZ(const Polygon& polygon) { return polygon[0][0].z; }

// A face with no neighbours has no solid to grow from, so the plan erases it and builds a closed
// box: 1 base + 1 cap + 4 sides = 6 faces.
TEST(ExtrusionPlan, IsolatedSquareGetsBaseCapAndFourOutwardSides) {
    struct Case {
        double distance;
        double base_normal_z, cap_normal_z;
    };
    // The base must face away from the push and the cap along it. Pulling by 1 gives normals -1
    // and 1; pushing by -1 swaps them, so the box faces outward in both directions.
    for (const Case c : {Case{1, -1, 1}, Case{-1, 1, -1}}) {
        SCOPED_TRACE(c.distance);
        fixtures::UnitSquare square = fixtures::MakeUnitSquare();
        const auto plan = PlanExtrusion(square.face, c.distance, kIdentity);
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        const ExtrudePlanData& data = **plan;
        EXPECT_EQ(data.faces_to_erase, std::set<model::EntityId>{square.face.GetId()});
        ASSERT_EQ(data.planned_faces.size(), 6u);
        // The order of planned faces matters to the checks below: base at 0, cap at 1, sides from
        // 2 on.
        EXPECT_EQ(data.result_face_index, std::optional<std::size_t>(1));
        EXPECT_FALSE(data.preview.cap_removed);
        EXPECT_FALSE(data.requires_closed_shell);
        EXPECT_EQ(data.preview.polygons.size(), 6u);
        EXPECT_NEAR(OuterNormal(data.planned_faces[0].polygon).z, c.base_normal_z, 1e-12);
        EXPECT_EQ(PolygonZ(data.planned_faces[0].polygon), 0.0);
        EXPECT_NEAR(OuterNormal(data.planned_faces[1].polygon).z, c.cap_normal_z, 1e-12);
        EXPECT_EQ(PolygonZ(data.planned_faces[1].polygon), c.distance);
        // Sides in the square's edge order: bottom (y = 0), right, top, left; facing out.
        const Point outward[] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
        // The same four directions hold for both distances, since the side winding has to follow
        // the sign of the push. Two unit normals have a dot product of 1 only when they point the
        // same way.
        for (std::size_t i = 0; i < 4; ++i) {
            const Point n = OuterNormal(data.planned_faces[2 + i].polygon);
            EXPECT_NEAR(Dot(n, outward[i]), 1.0, 1e-12) << "side " << i;
        }
    }
}

// Distance 0 is a valid request that yields the face's own outline and how far it may travel, with
// nothing to erase or add.
TEST(ExtrusionPlan, ZeroDistanceGivesTheOutlineAndTravelLimits) {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    const model::detail::ModelState& state = *cube.model.GetState();
    // Copies are needed because `state` is a reference: comparing it with itself after planning
    // would hide a write made by the planner.
    const std::uint64_t revision = state.revision;
    const std::uint64_t counter = state.change_counter;
    const model::Face top = cube.cube.faces[fixtures::Cube::kTop];
    const auto plan = PlanExtrusion(top, 0, kIdentity);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    const ExtrudePlanData& data = **plan;
    ASSERT_EQ(data.preview.polygons.size(), 1u);
    EXPECT_EQ(data.preview.polygons[0], model::FaceLoopPoints(top, kIdentity));
    // Limits are signed distances along the face normal. The cube's bottom lies 1 below its top,
    // hence -1 behind, and nothing stands in the way ahead.
    EXPECT_EQ(data.preview.limit_behind, std::optional<double>(-1.0));
    EXPECT_FALSE(data.preview.limit_ahead.has_value());
    EXPECT_TRUE(data.faces_to_erase.empty());
    EXPECT_TRUE(data.planned_faces.empty());
    EXPECT_EQ(data.revision, revision);
    EXPECT_EQ(data.change_counter, counter);
    EXPECT_EQ(state.revision, revision);
    EXPECT_EQ(state.change_counter, counter);

    const auto preview = PreviewExtrusion(top, 0, kIdentity);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->limit_behind, data.preview.limit_behind);
}

// Both rings of the drawn face turn the same way, so the planner has to turn one of them for the
// solid to face outward consistently.
TEST(ExtrusionPlan, HoleWoundLikeItsOutlineIsAccepted) {
    fixtures::SquareWithHole holed = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Same);
    const auto plan = PlanExtrusion(holed.face, 1, kIdentity);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    const Polygon& cap = (*plan)->planned_faces[*(*plan)->result_face_index].polygon;
    ASSERT_EQ(cap.size(), 2u);
    // Opposite normals give a negative dot product, which shows that the cap's hole now runs
    // against its outline.
    EXPECT_LT(Dot(*model::PolygonNormal(cap[0]), *model::PolygonNormal(cap[1])), 0);

    auto operation = holed.model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(ApplyExtrudePlan(holed.face, *operation, *plan).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    EXPECT_EQ(ValidationError(holed.model), "");
    // Faces: base, cap, 4 outer and 4 inner sides make 10. Edges: 8 around the base, 8 around the
    // cap and 8 uprights make 24. Vertices: 8 below and 8 above make 16.
    EXPECT_EQ(FevOf(holed.model), (Fev{10, 24, 16}));
    // At height 1 the volume equals the area left around the hole. EnclosedVolume adds ring by
    // ring, so the hole is subtracted only if its rings run against the outline.
    EXPECT_NEAR(EnclosedVolume(holed.model), 0.75, 1e-12);
}

// The slope z = x meets the back wall at an angle, so a push inward sweeps across it, while a pull
// outward moves away from it.
TEST(ExtrusionPlan, ObliqueNeighbourInTheSweepSelectsTrimming) {
    struct Case {
        double distance;
        bool requires_closed_shell;
    };
    // At -0.5 the wall travels from x = 1 to x = 0.5, where the wedge is only 0.5 high, so the
    // result depends on trimming a closed shell. At 0.5 it travels to x = 1.5 through empty space.
    for (const Case c : {Case{-0.5, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.distance);
        Wedge wedge = MakeWedge(true);
        const auto plan = PlanExtrusion(wedge.back_wall, c.distance, kIdentity);
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        EXPECT_EQ((*plan)->requires_closed_shell, c.requires_closed_shell);
        ASSERT_TRUE((*plan)->result_face_index.has_value());
        const Polygon& cap = (*plan)->planned_faces[*(*plan)->result_face_index].polygon;
        EXPECT_NEAR(cap[0][0].x, 1 + c.distance, 1e-12);
        // The normal stays +x for both signs, unlike the isolated square's cap, because the solid
        // remains behind the wall.
        EXPECT_NEAR(OuterNormal(cap).x, 1.0, 1e-12);
    }
}

// Everything a caller can read of a plan, or of its refusal, for comparing two plannings.
void ExpectSamePlanning(const std::expected<std::shared_ptr<ExtrudePlanData>, model::ModelError>& reused,
                        const std::expected<std::shared_ptr<ExtrudePlanData>, model::ModelError>& fresh) {
    // Must come before the dereferences below. A failed ASSERT leaves only this helper, so the
    // calling test carries on with its next distance.
    ASSERT_EQ(reused.has_value(), fresh.has_value());
    if (!fresh) {
        EXPECT_EQ(reused.error().code, fresh.error().code);
        EXPECT_EQ(reused.error().message, fresh.error().message);
        return;
    }
    const ExtrudePlanData& a = **reused;
    const ExtrudePlanData& b = **fresh;
    EXPECT_EQ(a.context_index, b.context_index);
    EXPECT_EQ(a.faces_to_erase, b.faces_to_erase);
    // The loop indexes both lists by the length of the first, so unequal lengths have to stop
    // here.
    ASSERT_EQ(a.planned_faces.size(), b.planned_faces.size());
    for (std::size_t i = 0; i < a.planned_faces.size(); ++i) {
        EXPECT_EQ(a.planned_faces[i].polygon, b.planned_faces[i].polygon) << "face " << i;
        EXPECT_EQ(a.planned_faces[i].front_material, b.planned_faces[i].front_material);
        EXPECT_EQ(a.planned_faces[i].back_material, b.planned_faces[i].back_material);
        EXPECT_EQ(a.planned_faces[i].hidden, b.planned_faces[i].hidden);
    }
    EXPECT_EQ(a.result_face_index, b.result_face_index);
    EXPECT_EQ(a.requires_closed_shell, b.requires_closed_shell);
    EXPECT_EQ(a.preview.polygons, b.preview.polygons);
    EXPECT_EQ(a.preview.limit_behind, b.preview.limit_behind);
    EXPECT_EQ(a.preview.limit_ahead, b.preview.limit_ahead);
    EXPECT_EQ(a.preview.cap_removed, b.preview.cap_removed);
    // Both plannings read the same unchanged model, so even their state stamps must agree.
    EXPECT_EQ(a.revision, b.revision);
    EXPECT_EQ(a.change_counter, b.change_counter);
}

// A drag plans one face at many distances from what was read of it once; each plan, and
// each refusal (beyond the opposite face, through an obstruction, not finite), must be the
// one a fresh planning gives, whatever distances came before.
TEST(ExtrusionPlan, PlanningReusedAcrossDistancesMatchesFreshPlanning) {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    Wedge wedge = MakeWedge(true);
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    fixtures::StarWithHole star = fixtures::MakeStarWithHole(40);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        model::Face face;
        std::vector<double> distances;
    };
    // Accepted, refused and zero distances are mixed on purpose, so that anything one planning
    // leaves behind would show in the next. For the cube, -1.5 passes the bottom at -1 and is
    // followed by 0 and then -1.
    const std::vector<Case> cases{
        {"cube top", cube.cube.faces[fixtures::Cube::kTop], {0.5, -0.5, -1.5, 0, -1, 2, std::nan(""), -0.25, inf}},
        {"wedge back wall", wedge.back_wall, {-0.5, 0.5, -3, 0, -0.75, 1e6, 0.25}},
        {"isolated square", square.face, {1, -1, 0, inf, 1e-12, 3}},
        {"isolated star with a hole", star.face, {0.5, 0.75, -0.5, -0.25, 0, 0.3, inf, 1e-12, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty for each face and lives through all its distances, so only the first call
        // has nothing to reuse. The fresh planning gets no such pointer and stays independent.
        std::shared_ptr<model::detail::PreparedExtrusion> prepared;
        bool refused = false;
        for (const double distance : c.distances) {
            SCOPED_TRACE(distance);
            const auto fresh = PlanExtrusion(c.face, distance, kIdentity);
            // Stays true after the first refusal. Without one, the error branch of
            // ExpectSamePlanning would go unused for this face.
            refused = refused || !fresh;
            ExpectSamePlanning(PlanExtrusion(c.face, distance, kIdentity, prepared), fresh);
        }
        EXPECT_TRUE(refused) << "the distances must include a refused one";
    }
}

// The read face is kept only while the model stays as it was: once the top is pulled up,
// pushing the bottom in past the old top is planned afresh, and the plan applies.
TEST(ExtrusionPlan, ReusedPlanningFollowsModelChanges) {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    const model::Face top = cube.cube.faces[fixtures::Cube::kTop];
    const model::Face bottom = cube.cube.faces[fixtures::Cube::kBottom];
    std::shared_ptr<model::detail::PreparedExtrusion> prepared;
    // The bottom faces down, so -1.25 moves it up from z = 0 to z = 1.25, past the top at z = 1.
    // The call also leaves `prepared` tied to the cube as it is now.
    EXPECT_FALSE(PlanExtrusion(bottom, -1.25, kIdentity, prepared).has_value());
    // The top moves to z = 1.5, which leaves 0.25 between it and the bottom's target, so the same
    // distance must now be accepted.
    ASSERT_TRUE(PushAndCommit(cube.model, top, 0.5).has_value());
    ASSERT_TRUE(bottom.IsValid());
    const auto reused = PlanExtrusion(bottom, -1.25, kIdentity, prepared);
    ExpectSamePlanning(reused, PlanExtrusion(bottom, -1.25, kIdentity));
    ASSERT_TRUE(reused.has_value()) << reused.error().message;
    auto operation = cube.model.BeginOperation("Push/Pull");
    ASSERT_TRUE(operation.has_value());
    // Applying proves more than matching fields: the plan must also carry the stamps of the
    // current state, or it would be refused as stale.
    EXPECT_TRUE(ApplyExtrudePlan(bottom, *operation, *reused).has_value());
}

// One push inside an operation is one undo step; undo makes the pushed face valid again.
TEST(PushPullHistory, OnePullIsOneUndoStep) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const auto result = PushAndCommit(square.model, square.face, 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(FevOf(square.model), (Fev{6, 12, 8}));
    ASSERT_TRUE(square.model.Undo().has_value());
    // A single undo empties the history, so the pull left no smaller steps behind, and building
    // the square is not an undoable step itself.
    EXPECT_FALSE(square.model.CanUndo());
    EXPECT_TRUE(square.face.IsValid());
    // Handles follow their own face rather than its place: undo and redo swap which of the two is
    // valid, and the same handles are used throughout.
    EXPECT_FALSE(result->face->IsValid());
    EXPECT_EQ(ValidationError(square.model), "");
    EXPECT_EQ(FevOf(square.model), (Fev{1, 4, 4}));
    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_FALSE(square.face.IsValid());
    EXPECT_TRUE(result->face->IsValid());
    EXPECT_EQ(ValidationError(square.model), "");
    EXPECT_EQ(FevOf(square.model), (Fev{6, 12, 8}));
}

// What happens between planning and applying decides whether the plan still applies.
TEST(PushPullHistory, PlanAppliesOnlyToTheStateItWasMadeFrom) {
    using Plan = std::shared_ptr<ExtrudePlanData>;
    struct Case {
        const char* name;
        // Plans, changes the model (or not) and opens the operation to apply in; returns
        // the plan and the face to apply it to.
        std::function<std::pair<Plan, model::Face>(fixtures::UnitCube&, std::optional<model::ModelOperation>&)> act;
        bool applies;
    };
    const auto top = [](fixtures::UnitCube& cube) { return cube.cube.faces[fixtures::Cube::kTop]; };
    const auto bottom = [](fixtures::UnitCube& cube) { return cube.cube.faces[fixtures::Cube::kBottom]; };
    // Dereferenced unchecked, so this pull has to be plannable in each case that uses it.
    const auto plan_top = [&](fixtures::UnitCube& cube) { return *PlanExtrusion(top(cube), 0.5, kIdentity); };
    // The new operation is begun before emplace destroys the one held, so a case that opens twice
    // has to abort the first itself.
    const auto open = [](fixtures::UnitCube& cube, std::optional<model::ModelOperation>& operation) {
        operation.emplace(*cube.model.BeginOperation("Extrude"));
    };
    // Runs in an operation of its own that is committed and gone on return, before the case opens
    // the one to apply in.
    const auto other_pull = [&](fixtures::UnitCube& cube) {
        std::optional<model::ModelOperation> operation;
        open(cube, operation);
        EXPECT_TRUE(bottom(cube).Extrude(*operation, 0.5, kIdentity).has_value());
        EXPECT_TRUE(operation->Commit().has_value());
    };
    const Case cases[] = {
        {"nothing between", [&](auto& cube, auto& op) {
             // Opening an operation comes after planning here and must not by itself count as a
             // change.
             Plan plan = plan_top(cube);
             open(cube, op);
             return std::pair{plan, top(cube)};
         }, true},
        {"planned inside the open operation", [&](auto& cube, auto& op) {
             open(cube, op);
             return std::pair{plan_top(cube), top(cube)};
         }, true},
        {"another recorded change", [&](auto& cube, auto& op) {
             open(cube, op);
             // The pull of the bottom is recorded but not committed, which is already enough to
             // make the plan stale.
             Plan plan = plan_top(cube);
             EXPECT_TRUE(bottom(cube).Extrude(*op, 0.5, kIdentity).has_value());
             return std::pair{plan, top(cube)};
         }, false},
        {"a commit", [&](auto& cube, auto& op) {
             Plan plan = plan_top(cube);
             other_pull(cube);
             open(cube, op);
             return std::pair{plan, top(cube)};
         }, false},
        {"an undo", [&](auto& cube, auto& op) {
             other_pull(cube);
             // The plan describes the cube with its bottom pulled, a state that the undo then
             // takes away.
             Plan plan = plan_top(cube);
             EXPECT_TRUE(cube.model.Undo().has_value());
             open(cube, op);
             return std::pair{plan, top(cube)};
         }, false},
        {"a redo", [&](auto& cube, auto& op) {
             other_pull(cube);
             EXPECT_TRUE(cube.model.Undo().has_value());
             Plan plan = plan_top(cube);
             EXPECT_TRUE(cube.model.Redo().has_value());
             open(cube, op);
             return std::pair{plan, top(cube)};
         }, false},
        {"another face", [&](auto& cube, auto& op) {
             // The model is unchanged, so the mismatched face alone has to cause the refusal.
             Plan plan = plan_top(cube);
             open(cube, op);
             return std::pair{plan, bottom(cube)};
         }, false},
        {"an empty pointer", [&](auto& cube, auto& op) {
             open(cube, op);
             return std::pair{Plan{}, top(cube)};
         }, false},
        {"another model's plan", [&](auto& cube, auto& op) {
             // An identical cube, so matching geometry must not be enough. It is local to this
             // case and destroyed before the plan is applied.
             fixtures::UnitCube other = fixtures::MakeUnitCube();
             Plan plan = plan_top(other);
             open(cube, op);
             return std::pair{plan, top(cube)};
         }, false},
        {"planned after a change in an aborted operation, then one other change", [&](auto& cube, auto& op) {
             // Guards against reused counter values. If the counter is n at first, the guide makes
             // it n + 1 when the plan is made; were Abort to set it back to n, the second guide
             // would bring it to n + 1 again and the old plan would look current.
             open(cube, op);
             EXPECT_TRUE(cube.model.GetEntities().AddGuide(*op, {5, 5, 5}, {0, 0, 0}).has_value());
             Plan plan = plan_top(cube);
             op->Abort();
             open(cube, op);
             EXPECT_TRUE(cube.model.GetEntities().AddGuide(*op, {6, 6, 6}, {0, 0, 0}).has_value());
             return std::pair{plan, top(cube)};
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::UnitCube cube = fixtures::MakeUnitCube();
        std::optional<model::ModelOperation> operation;
        auto [plan, face] = c.act(cube, operation);
        // Taken after the case has run, since some cases change the model; the comparison then
        // shows that the refused apply itself altered no counts.
        const Fev before = FevOf(cube.model);
        const auto result = ApplyExtrudePlan(face, *operation, plan);
        EXPECT_EQ(result.has_value(), c.applies);
        if (!c.applies) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().code, 4);
            EXPECT_EQ(result.error().message, "extrusion plan is expired, foreign or stale");
            EXPECT_EQ(FevOf(cube.model), before);
            continue;
        }
        // The same plan a second time is stale.
        const auto again = ApplyExtrudePlan(face, *operation, plan);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().message, "extrusion plan is expired, foreign or stale");
        ASSERT_TRUE(operation->Commit().has_value());
        EXPECT_EQ(ValidationError(cube.model), "");
        // Pulling the top of a cube lengthens its sides instead of stacking a second box, so the
        // counts stay those of a cube while the volume grows to 1 x 1 x 1.5.
        EXPECT_EQ(FevOf(cube.model), (Fev{6, 12, 8}));
        EXPECT_NEAR(EnclosedVolume(cube.model), 1.5, 1e-12);
    }
}

// A refused publication reverts its writes but moves the change counter on, so a plan made
// before it no longer applies.
TEST(PushPullHistory, RefusedPublicationMakesOlderPlansStale) {
    // The second face stands in the plane x = 1 from z = 0.2 to 1. Pulling the square by 1 puts a
    // side in that plane and a cap at z = 1, so cap, side and standing face would all meet on the
    // edge from (1, 0, 1) to (1, 1, 1).
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0.2}, {1, 1, 0.2}, {1, 1, 1}, {1, 0, 1}};
    SharedEdgeMesh mesh(points);
    const model::Face square = mesh.Face({{0, 1, 2, 3}});
    mesh.Face({{4, 5, 6, 7}});
    model::Model model = mesh.Finish();
    auto operation = model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    const auto plan = PlanExtrusion(square, 1, kIdentity);
    // Planning succeeds; the conflict is reported only when the plan is applied.
    ASSERT_TRUE(plan.has_value());
    const auto refused = ApplyExtrudePlan(square, *operation, *plan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "extrusion would create a nonmanifold boundary");
    // The failed apply must leave nothing in the still open operation, or a later commit would
    // publish half a solid.
    EXPECT_FALSE(operation->HasChanges());
    const auto again = ApplyExtrudePlan(square, *operation, *plan);
    ASSERT_FALSE(again.has_value());
    // A different message from the first refusal: the plan is now rejected for its age, before the
    // boundary is judged again.
    EXPECT_EQ(again.error().message, "extrusion plan is expired, foreign or stale");
    operation->Abort();
    EXPECT_EQ(ValidationError(model), "");
    // Two separate quads that share nothing: 2 faces, 4 + 4 edges and 4 + 4 vertices, as built.
    EXPECT_EQ(FevOf(model), (Fev{2, 8, 8}));
}

}  // namespace
