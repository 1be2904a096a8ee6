/*
 * Pushes or pulls one face of a small model by a signed distance and checks the solid that
 * results. Each case builds a fresh model, so no state passes from one to the next. The usual path
 * is to take a handle to the source face, run PushAndCommit, confirm that it succeeded and that
 * the model validates, and only then compare face, edge and vertex counts and the geometry. The
 * helpers read the finished model through its root entities. The zero distance test drives an
 * operation by hand instead, because it has to look at the operation while it is still open.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtrusionFixtures.h"
#include "fixtures/ModelFixtures.h"
#include "model/Extrusion.h"
#include "model/src/ModelState.h"

namespace {

using namespace extrusion_test;

// Every edge of the root used by exactly two faces in opposite directions.
void ExpectClosedOriented(const model::Model& model) {
    // Walks the edges rather than the faces, so an edge that no face uses fails with zero uses.
    // Call it only on models without free edges. A model with no edges passes without a single
    // check.
    for (const model::Edge& edge : model.GetEntities().GetEdges()) {
        int uses = 0;
        int balance = 0;
        for (const model::Face& face : model.GetEntities().GetFaces())
            for (const model::Loop& loop : face.GetLoops())
                for (const model::EdgeUse& use : loop.GetEdgeUses())
                    if (use.GetEdge() == edge) {
                        ++uses;
                        // A forward use adds one and a reversed use subtracts one, so two uses
                        // cancel only when they run in opposite directions. Two forward uses would
                        // give the right count but a balance of 2, which shows one face turned the
                        // wrong way.
                        balance += use.IsReversed() ? -1 : 1;
                    }
        EXPECT_EQ(uses, 2) << "edge " << edge.GetId().value;
        EXPECT_EQ(balance, 0) << "edge " << edge.GetId().value;
    }
}

double MinZOf(const model::Model& model) {
    // The start value lies beyond the coordinates used here, so the first vertex replaces it. With
    // no vertices it is returned as it is, so callers need a model that isn't empty.
    double z = 1e300;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) z = std::min(z, v.GetPosition().z);
    return z;
}
double MaxZOf(const model::Model& model) {
    double z = -1e300;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) z = std::max(z, v.GetPosition().z);
    return z;
}

TEST(PushPull, SquaresAndCubeTopsBecomeBoxes) {
    struct Case {
        const char* name;
        bool cube;
        double distance;
        Fev counts;
        double volume;
        double min_z, max_z;
        bool cap_removed;
    };
    // A pushed cube keeps its unit base, so its volume is 1 plus the distance: 1 - 0.5 gives 0.5.
    // The isolated square has no solid behind it, so both signs build a box of volume 1, above or
    // below z = 0. Pushing the cube top by -1 brings it onto the bottom and nothing is left.
    const Case cases[] = {
        {"isolated unit square, +1", false, 1, {6, 12, 8}, 1, 0, 1, false},
        {"isolated unit square, -1", false, -1, {6, 12, 8}, 1, -1, 0, false},
        {"unit cube top, +1", true, 1, {6, 12, 8}, 2, 0, 2, false},
        {"unit cube top, -0.5", true, -0.5, {6, 12, 8}, 0.5, 0, 0.5, false},
        {"unit cube top, -1", true, -1, {0, 0, 0}, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fixtures are built for each row and must outlive it, since the model below is a
        // reference into one of them.
        fixtures::UnitCube cube = fixtures::MakeUnitCube();
        fixtures::UnitSquare square = fixtures::MakeUnitSquare();
        model::Model& model = c.cube ? cube.model : square.model;
        const model::Face source = c.cube ? cube.cube.faces[fixtures::Cube::kTop] : square.face;
        const auto result = PushAndCommit(model, source, c.distance);
        // The error text is evaluated only when the assertion fails, so a successful result is
        // never asked for its error. A failure here leaves the whole test, and the remaining rows
        // don't run.
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(model), "");
        EXPECT_EQ(FevOf(model), c.counts);
        EXPECT_EQ(result->cap_removed, c.cap_removed);
        EXPECT_NEAR(EnclosedVolume(model), c.volume, 1e-12);
        EXPECT_EQ(model.GetUndoName(), std::optional<std::string>("Extrude"));
        // The source handle dies even when a cap comes out of the push, so later checks have to go
        // through the face in the result.
        EXPECT_FALSE(source.IsValid());
        // The emptied model has no cap to inspect, and the height helpers would return their start
        // values, so the row ends here.
        if (c.cap_removed) {
            EXPECT_FALSE(result->face.has_value());
            continue;
        }
        ExpectClosedOriented(model);
        EXPECT_EQ(MinZOf(model), c.min_z);
        EXPECT_EQ(MaxZOf(model), c.max_z);
        ASSERT_TRUE(result->face.has_value());
        const auto normal = result->face->GetNormal();
        ASSERT_TRUE(normal);
        const double cap_z = model::FaceLoopPoints(*result->face, kIdentity)[0][0].z;
        // The cap is the top in each row but one: the square pushed by -1 has its cap at the
        // bottom, z = -1. The cube pushed by -0.5 still has its cap on top, at z = 0.5.
        EXPECT_EQ(cap_z, c.distance > 0 ? c.max_z : (c.cube ? c.max_z : c.min_z));
        // The condition groups as (distance > 0 || cube), so only the square pushed downwards
        // expects a normal of -1.
        EXPECT_NEAR(normal->z, c.distance > 0 || c.cube ? 1.0 : -1.0, 1e-12);
    }
}

TEST(PushPull, ZeroDistanceWritesNothing) {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    auto operation = cube.model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    const model::Face top = cube.cube.faces[fixtures::Cube::kTop];
    // Extrude is called directly because PushAndCommit would hide whether the operation recorded a
    // change. The result must be the very face passed in, still valid, unlike after a push by a
    // real distance.
    const auto result = top.Extrude(*operation, 0, kIdentity);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_TRUE(result->face.has_value());
    EXPECT_EQ(*result->face, top);
    EXPECT_FALSE(result->cap_removed);
    EXPECT_FALSE(operation->HasChanges());
    // The operation is given up before the model is read again, so the counts below describe the
    // untouched cube.
    operation->Abort();
    EXPECT_EQ(ValidationError(cube.model), "");
    EXPECT_EQ(FevOf(cube.model), (Fev{6, 12, 8}));
}

}  // namespace

namespace {

std::size_t InnerLoopCount(const model::Face& face) { return face.GetInnerLoops().size(); }

// Faces of the root whose outer ring lies in z = `z`.
std::vector<model::Face> FacesAtHeight(const model::Model& model, double z) {
    std::vector<model::Face> found;
    for (const model::Face& face : model.GetEntities().GetFaces()) {
        // The first ring is taken as the outer one, so holes play no part in the test. A wall has
        // corners at two heights and drops out.
        const auto rings = model::FaceLoopPoints(face, kIdentity);
        bool flat = true;
        for (const Point& p : rings[0]) flat = flat && std::abs(p.z - z) <= 1e-12;
        if (flat) found.push_back(face);
    }
    return found;
}

TEST(PushPull, SquareDrawnOnASlabGoesThroughOrMakesAPocket) {
    {
        SCOPED_TRACE("through the slab");
        DrawnSlab slab = MakeDrawnSlab();
        const auto result = PushAndCommit(slab.model, slab.square, -0.25);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(slab.model), "");
        // Ten faces are the top, the bottom, four outer walls and four hole walls. The outer box
        // and the hole each bring 12 edges and 8 vertices.
        EXPECT_EQ(FevOf(slab.model), (Fev{10, 24, 16}));
        EXPECT_TRUE(result->cap_removed);
        EXPECT_FALSE(result->face.has_value());
        ExpectClosedOriented(slab.model);
        // The slab has a 1 x 1 base and is 0.25 thick, and the drawn square covers 0.16 of it, so
        // 0.25 * 0.84 = 0.21 remains.
        EXPECT_NEAR(EnclosedVolume(slab.model), 0.25 * (1 - 0.16), 1e-12);
        const auto top = FacesAtHeight(slab.model, 0.25);
        const auto bottom = FacesAtHeight(slab.model, 0);
        ASSERT_EQ(top.size(), 1u);
        ASSERT_EQ(bottom.size(), 1u);
        EXPECT_EQ(InnerLoopCount(top[0]), 1u);
        EXPECT_EQ(InnerLoopCount(bottom[0]), 1u);
        // The pocket walls face into the hole: towards the square's centre.
        int inward_walls = 0;
        for (const model::Face& face : slab.model.GetEntities().GetFaces()) {
            const auto ring = model::FaceLoopPoints(face, kIdentity)[0];
            const Point n = *face.GetNormal();
            // Skips the top and bottom, whose normals run along z, and leaves the walls.
            if (std::abs(n.z) > 0.5) continue;
            const Point centre{0.5, 0.5, ring[0].z};
            // Tells hole walls from outer walls by their first corner. The slab's corners are 0.5
            // from the centre in x and y, well past the 0.25 limit.
            const bool inner = std::abs(ring[0].x - 0.5) < 0.25 && std::abs(ring[0].y - 0.5) < 0.25;
            // The centre was given the corner's own height, so only the sideways direction counts.
            // A positive product means the normal points from the wall into the hole.
            if (inner && Dot(centre - ring[0], n) > 0) ++inward_walls;
        }
        EXPECT_EQ(inward_walls, 4);
    }
    {
        SCOPED_TRACE("a pocket");
        DrawnSlab slab = MakeDrawnSlab();
        const auto result = PushAndCommit(slab.model, slab.square, -0.1);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(slab.model), "");
        // One face more than the hole through the slab, because the cap stays as the pocket's
        // floor. It lies at 0.25 - 0.1 = 0.15 and faces up.
        EXPECT_EQ(FevOf(slab.model), (Fev{11, 24, 16}));
        EXPECT_FALSE(result->cap_removed);
        ASSERT_TRUE(result->face.has_value());
        EXPECT_NEAR(model::FaceLoopPoints(*result->face, kIdentity)[0][0].z, 0.15, 1e-12);
        EXPECT_NEAR(result->face->GetNormal()->z, 1.0, 1e-12);
        ASSERT_EQ(FacesAtHeight(slab.model, 0).size(), 1u);
        EXPECT_EQ(InnerLoopCount(FacesAtHeight(slab.model, 0)[0]), 0u);
        ExpectClosedOriented(slab.model);
    }
}

TEST(PushPull, PulledFacesJoinAlikeCoplanarNeighbours) {
    struct Case {
        const char* name;
        bool paint_high_top, hide_high_top;
        Fev counts;
        double result_area;
    };
    // Raising the low top by 0.5 levels it with the high one and fills a 2 x 1 x 1 box. Tops that
    // stay apart add one face. Their dividing edge and the two long edges it splits make 12 + 3 =
    // 15 edges, and its ends make 8 + 2 = 10 vertices.
    const Case cases[] = {
        {"equal materials join into one top", false, false, {6, 12, 8}, 2},
        {"another material keeps the tops apart", true, false, {7, 15, 10}, 1},
        {"a hidden top stays apart and hidden", false, true, {7, 15, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step step = MakeStep(c.paint_high_top, c.hide_high_top);
        const auto result = PushAndCommit(step.model, step.low_top, 0.5);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(ValidationError(step.model), "");
        EXPECT_EQ(FevOf(step.model), c.counts);
        ExpectClosedOriented(step.model);
        EXPECT_NEAR(EnclosedVolume(step.model), 2.0, 1e-12);
        ASSERT_TRUE(result->face.has_value());
        EXPECT_NEAR(result->face->GetArea(kIdentity), c.result_area, 1e-12);
        // An area of 1 marks the rows where the tops stay apart, and there the neighbour's handle
        // must survive. In the joined row the handle must be dead.
        EXPECT_EQ(step.high_top.IsValid(), c.result_area == 1);
        if (c.hide_high_top) {
            EXPECT_TRUE(step.high_top.IsHidden());
            EXPECT_FALSE(result->face->IsHidden());
        }
    }
}

// The wedge's back wall pushed in by 0.5 passes through the attached slope: the solid is
// trimmed to the wedge x 0.5..1 (volume 0.125).
TEST(PushPull, PushThroughASlopeTrimsTheSolid) {
    Wedge wedge = MakeWedge(true);
    const auto result = PushAndCommit(wedge.model, wedge.back_wall, -0.5);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(ValidationError(wedge.model), "");
    // These are the counts of a triangular prism: two triangles, three rectangles, nine edges and
    // six corners.
    EXPECT_EQ(FevOf(wedge.model), (Fev{5, 9, 6}));
    ExpectClosedOriented(wedge.model);
    EXPECT_NEAR(EnclosedVolume(wedge.model), 0.125, 1e-12);
    ASSERT_TRUE(result->face.has_value());
    EXPECT_NEAR(result->face->GetNormal()->x, 1.0, 1e-12);
}

}  // namespace

namespace {

// A triangle outside the unit square's box whose edge passes through the cap corner
// (1, 1, 1): the pull puts a vertex there, so the triangle is re-created with it.
TEST(PushPull, NeighbourGainingABoundaryPointIsRecreated) {
    // The edge from (0.5, 1.5, 1.5) to (1.5, 0.5, 0.5) has its midpoint at (1, 1, 1), exactly
    // where the pulled cap gets a corner.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.5, 1.5}, {1.5, 0.5, 0.5}, {2, 2, 2}});
    const model::Face square = mesh.Face({{0, 1, 2, 3}});
    const model::Material paint = mesh.Material("Paint");
    const model::Face triangle = mesh.Face({{4, 5, 6}}, FaceStyle{paint, std::nullopt, true});
    model::Model model = mesh.Finish();
    // Measured before the push, because the handle is dead afterwards. The new point lies on an
    // existing edge, so the area must not change.
    const double triangle_area = triangle.GetArea(kIdentity);
    const auto result = PushAndCommit(model, square, 1);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(ValidationError(model), "");
    // The box gives 6, 12 and 8. The triangle adds one face, four edges now that one is split, and
    // three vertices, its fourth being the box corner.
    EXPECT_EQ(FevOf(model), (Fev{7, 16, 11}));
    EXPECT_FALSE(triangle.IsValid());
    std::size_t recreated = 0;
    for (const model::Face& face : model.GetEntities().GetFaces()) {
        // Only the triangle was painted, so the material picks out its replacement among the box
        // faces.
        if (!face.GetMaterial()) continue;
        ++recreated;
        EXPECT_EQ(*face.GetMaterial(), paint);
        EXPECT_TRUE(face.IsHidden());
        EXPECT_EQ(model::FaceLoopPoints(face, kIdentity)[0].size(), 4u);
        EXPECT_NEAR(face.GetArea(kIdentity), triangle_area, 1e-12);
    }
    EXPECT_EQ(recreated, 1u);
}

// A free line from the square's corner (0,0,0) up to (0,0,2): the pull's corner edge runs
// along its lower half, so the line is replaced by that edge and its upper piece, both
// carrying the line's material.
TEST(PushPull, FreeEdgeAlongANewEdgeIsSplitNotOverlapped) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 2}});
    const model::Face square = mesh.Face({{0, 1, 2, 3}});
    const model::Material paint = mesh.Material("Paint");
    mesh.Builder().AddEdge(mesh.Builder().GetEntities(), mesh.vertices[0], mesh.vertices[4], paint);
    model::Model model = mesh.Finish();
    const auto result = PushAndCommit(model, square, 1);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(ValidationError(model), "");
    // The box has 12 edges and 8 vertices, and the line adds only its upper piece and its far end.
    // Closedness isn't checked here, because that piece belongs to no face.
    EXPECT_EQ(FevOf(model), (Fev{6, 13, 9}));
    int vertical = 0;
    for (const model::Edge& edge : model.GetEntities().GetEdges()) {
        const Point a = edge.GetStart().GetPosition();
        const Point b = edge.GetEnd().GetPosition();
        if (a.x != 0 || a.y != 0 || b.x != 0 || b.y != 0) continue;
        ++vertical;
        const bool upper = std::min(a.z, b.z) == 1 && std::max(a.z, b.z) == 2;
        const bool lower = std::min(a.z, b.z) == 0 && std::max(a.z, b.z) == 1;
        // The count below isn't enough by itself: an unsplit line from 0 to 2 lying over the box
        // edge would also make two. Checking the ends rules that out.
        EXPECT_TRUE(upper || lower);
        // Both pieces lie on the line, so both take over its material.
        EXPECT_TRUE(edge.GetMaterial().has_value());
    }
    EXPECT_EQ(vertical, 2);
}

}  // namespace

namespace {

// A face in z = 1 whose one loop passes the vertex (2.5, -0.5, 1) twice (a diamond and a
// triangle touching there); its edge (0.5,-0.5,1)-(1.5,0.5,1) passes through the cap
// corner (1, 0, 1) of the pulled square, so it is re-created and must keep both lobes.
TEST(PushPull, PinchedNeighbourKeepsItsLoopWhenRecreated) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, -0.5, 1}, {1.5, 0.5, 1}, {2.5, -0.5, 1},
                         {3.5, 0.5, 1}, {3.5, -1.5, 1}, {1.5, -1.5, 1}});
    const model::Face square = mesh.Face({{0, 1, 2, 3}});
    const model::Face pinched = mesh.Face({{4, 5, 6, 7, 8, 6, 9}});
    model::Model model = mesh.Finish();
    // Checks that the pinched loop is valid before the push, so a later error comes from the push
    // and not from the setup.
    ASSERT_EQ(ValidationError(model), "");
    const double area = pinched.GetArea(kIdentity);
    const auto result = PushAndCommit(model, square, 1);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(ValidationError(model), "");
    // The box has 12 edges and 8 vertices. The neighbour had 7 edges and 6 vertices. Its split
    // edge makes 8, so the total is 20 edges and 14 vertices.
    EXPECT_EQ(FevOf(model), (Fev{7, 20, 14}));
    EXPECT_FALSE(pinched.IsValid());
    int recreated = 0;
    for (const model::Face& face : model.GetEntities().GetFaces()) {
        if (face.GetId() < pinched.GetId()) continue;
        const auto loops = face.GetLoops();
        // Seven uses plus the split give eight in one loop. Had the lobes come apart, the diamond
        // would have five and the triangle three, and neither would be counted.
        if (loops.size() != 1 || loops[0].GetEdgeUses().size() != 8) continue;
        ++recreated;
        EXPECT_NEAR(face.GetArea(kIdentity), area, 1e-12);
    }
    EXPECT_EQ(recreated, 1);
}

}  // namespace
