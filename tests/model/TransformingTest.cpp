// Moving entities of a drawing context by an affine transform: what moves and
// which change bits it records, the refusals (which leave the model as it was),
// which faces the move hands to the planarity repair, and arc curves carried
// along by a rigid motion or dissolved by any other.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/edit/PlanarityRepair.h"

namespace {

using cgmath::Affine3;
using model::ChangeFlags;
using model::EntityId;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::SharedEdgeMesh;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;

// The triangle, the quads and the loose edge start in or near the plane z = 0, so lifting only
// some of their vertices by 5 takes those out of the plane of the others.
const Affine3<double> kShift = Affine3<double>::Translation({0, 0, 5});

// The root holds a triangle (points 0-2) with a loose edge from its corner 0 to
// point 3, a group whose definition holds one edge, and a guide.
struct Scene {
    model::Model model;
    model::Face triangle;
    // In the order of the mesh points, so vertices[3] is the free end of the loose edge.
    std::vector<model::Vertex> vertices;
    std::vector<model::Edge> triangle_edges;  // 0-1, 1-2, 2-0
    model::Edge loose;                        // 0 -> 3
    // The placed instance. Moving it changes its transformation, while the edge in the definition
    // keeps its coordinates.
    model::Group group;
    model::ComponentDefinition definition;
    model::Edge inner_edge;  // in the group's definition
    model::Guide guide;
};

// The edges 0-1, 1-2 and 2-0 asked for after the face are the triangle's own, as the mesh shares
// edges, so the root holds 4 edges and 4 vertices. The handles and the vertex list are collected
// before Finish, and stay usable with the finished model.
Scene MakeScene() {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
    const model::Face triangle = mesh.Face({{0, 1, 2}});
    const model::Edge loose = mesh.Edge(0, 3);
    model::ModelBuilder& builder = mesh.Builder();
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
    const model::Edge inner = fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {0, 0, 1}).edge;
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", definition,
                                                Affine3<double>::Translation({5, 0, 0}));
    const model::Guide guide = builder.AddGuide(builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    std::vector<model::Edge> edges{mesh.Edge(0, 1), mesh.Edge(1, 2), mesh.Edge(2, 0)};
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return Scene{mesh.Finish(), triangle, vertices, edges, loose, group, definition, inner, guide};
}

// Passes the entities as plain model::Entity, so a test can also hand over kinds that cannot be
// moved, such as a loop, a guide or a definition.
std::expected<void, ModelError> Apply(const Scene& scene, model::ModelOperation& operation,
                                      const std::vector<model::Entity>& entities, const Affine3<double>& transform) {
    return scene.model.GetEntities().ApplyTransformation(operation, entities, transform);
}

// Moving geometry sets the Geometry bit, moving a container sets Placement, and both set Bounds.
// The flags are read from the change set that Commit returns, separately for the root and for the
// group's definition.
TEST(Transforming, ChangeBitsFollowWhatMoved) {
    struct Case {
        const char* label;
        bool loose_edge;
        bool group;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"only a container", false, true, ChangeFlags::Placement | ChangeFlags::Bounds},
        {"only geometry", true, false, ChangeFlags::Geometry | ChangeFlags::Bounds},
        {"both", true, true, ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene = MakeScene();
        model::ModelOperation operation = scene.model.BeginOperation("Move").value();
        std::vector<model::DrawingElement> elements;
        if (c.loose_edge) elements.push_back(scene.loose);
        if (c.group) elements.push_back(scene.group);
        ASSERT_TRUE(scene.model.GetEntities().TransformEntities(operation, elements, kShift).has_value());

        // The shift reaches point 3 through the edge that owns it; the vertex is not in the list
        // of elements.
        EXPECT_EQ(scene.vertices[3].GetPosition(), c.loose_edge ? (Point{-1, 0, 5}) : (Point{-1, 0, 0}));
        // The loose edge's other end is the triangle's corner: the triangle tilts, still planar.
        EXPECT_EQ(scene.triangle.IsValid(), true);
        // The shift is combined with the existing placement: (5, 0, 0) and (0, 0, 5) give (5, 0,
        // 5).
        EXPECT_EQ(scene.group.GetTransformation(), c.group ? Affine3<double>::Translation({5, 0, 5})
                                                           : Affine3<double>::Translation({5, 0, 0}));
        EXPECT_EQ(scene.inner_edge.GetEnd().GetPosition(), (Point{0, 0, 1})) << "contents stay in definition space";
        // Three points always lie in one plane, so the tilted triangle is not split and the counts
        // stay as built.
        EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{4, 4, 1, 1}));
        EXPECT_EQ(ValidationError(scene.model), "");
        const auto changes = operation.Commit();
        EXPECT_EQ(changes->GetContextFlags(scene.model.GetEntities()), c.flags);
        // The definition's context records nothing even when its group moves, because only the
        // placement in the root changed.
        EXPECT_EQ(changes->GetContextFlags(scene.definition.GetEntities()), 0);
    }
}

// An identity transform succeeds without recording a change, but the entities are looked at first:
// an edge from another context and a guide get the same errors as with a real move.
TEST(Transforming, TheIdentityChangesNothingButStillChecksTheEntities) {
    Scene scene = MakeScene();
    model::ModelOperation operation = scene.model.BeginOperation("Move").value();
    const Affine3<double> identity = Affine3<double>::Identity();
    ASSERT_TRUE(Apply(scene, operation, {scene.triangle, scene.group}, identity).has_value());
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(Apply(scene, operation, {scene.triangle, scene.inner_edge}, identity).error(),
              (ModelError{0, "entity is outside the drawing context"}));
    EXPECT_EQ(Apply(scene, operation, {scene.guide}, identity).error(),
              (ModelError{2, "unsupported entity transformation"}));
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(ValidationError(scene.model), "");
}

// The cases share one open operation, so a refusal that had already written something would show
// in HasChanges or in the positions checked after it.
TEST(Transforming, RefusalsLeaveTheModelAsItWas) {
    Scene scene = MakeScene();
    model::ModelOperation operation = scene.model.BeginOperation("Move").value();
    const model::Entities root = scene.model.GetEntities();
    const model::Loop loop = scene.triangle.GetOuterLoop();
    // Finite and invertible, but it takes x = 1 to 2e308.
    const Affine3<double> huge = Affine3<double>::FromColumns({1e308, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1e308, 0, 0});

    // A group whose placement is already tiny, so that a small scale makes it singular.
    Scene tiny = MakeScene();
    {
        model::ModelOperation shrink = tiny.model.BeginOperation("Shrink").value();
        const model::Entity group[] = {tiny.group};
        // This first scale of 1e-4 is accepted and committed, so the placement is small but still
        // valid.
        ASSERT_TRUE(tiny.model.GetEntities().ApplyTransformation(shrink, group, Affine3<double>::Scaling(1e-4, 1e-4, 1e-4)).has_value());
        ASSERT_TRUE(shrink.Commit().has_value());
    }
    model::ModelOperation tiny_operation = tiny.model.BeginOperation("Move").value();
    const model::Entity tiny_group[] = {tiny.group};
    // A factor of 1e-3 is milder than the 1e-4 accepted before, so the refusal comes from the
    // product: 1e-7 per axis.
    EXPECT_EQ(tiny.model.GetEntities().ApplyTransformation(tiny_operation, tiny_group, Affine3<double>::Scaling(1e-3, 1e-3, 1e-3)).error(),
              (ModelError{2, "resulting transformation is outside the supported range"}));
    EXPECT_FALSE(tiny_operation.HasChanges());

    struct Case {
        const char* label;
        std::vector<model::Entity> entities;
        Affine3<double> transform;
        ModelError error;
    };
    // The last two cases are finite, valid transforms that ruin geometry. Shifting vertex 3 from
    // (-1, 0, 0) by 1 puts it on vertex 0 and leaves the loose edge without length. Shifting
    // vertex 0 to (0.5, 0.5, 0) puts it on the line from (1, 0, 0) to (0, 1, 0) and leaves the
    // triangle without area.
    const Case cases[] = {
        {"no entity", {}, kShift, ModelError{2, "transformation requires entities and a finite, invertible transform"}},
        {"a scale of zero",
         {scene.loose},
         Affine3<double>::Scaling(1, 0, 1),
         ModelError{2, "transformation requires entities and a finite, invertible transform"}},
        {"a NaN",
         {scene.loose},
         Affine3<double>::Translation({std::nan(""), 0, 0}),
         ModelError{2, "transformation requires entities and a finite, invertible transform"}},
        {"an edge of the group's definition", {scene.loose, scene.inner_edge}, kShift,
         ModelError{0, "entity is outside the drawing context"}},
        {"the definition itself", {scene.definition}, kShift, ModelError{0, "entity is outside the drawing context"}},
        {"a loop", {loop}, kShift, ModelError{2, "unsupported entity transformation"}},
        {"a guide", {scene.guide}, kShift, ModelError{2, "unsupported entity transformation"}},
        {"a vertex thrown out of range", {scene.vertices[1]}, huge,
         ModelError{2, "resulting vertex position is outside the supported range"}},
        // Moving the loose edge's far end onto the triangle's corner: the edge shares
        // the corner, it is not given itself.
        {"a shared vertex moved onto the other end",
         {scene.vertices[3]},
         Affine3<double>::Translation({1, 0, 0}),
         ModelError{1, "move would collapse an edge"}},
        {"a corner moved onto the opposite side",
         {scene.vertices[0]},
         Affine3<double>::Translation({0.5, 0.5, 0}),
         ModelError{1, "move would degenerate a face"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(root.ApplyTransformation(operation, c.entities, c.transform).error(), c.error);
        EXPECT_FALSE(operation.HasChanges());
        EXPECT_EQ(scene.vertices[0].GetPosition(), (Point{0, 0, 0}));
        // The case that mixes the loose edge with an edge of the definition depends on this: one
        // bad entity refuses the whole list, and the good one must not have moved.
        EXPECT_EQ(scene.vertices[3].GetPosition(), (Point{-1, 0, 0}));
        EXPECT_EQ(CountOf(root), (Counts{4, 4, 1, 1}));
        EXPECT_EQ(ValidationError(scene.model), "");
    }

    // Committing an operation without changes succeeds and ends it, so the next call fails with
    // code 4 although its entity and transform are valid.
    ASSERT_TRUE(operation.Commit().has_value());
    const model::Entity loose[] = {scene.loose};
    EXPECT_EQ(root.ApplyTransformation(operation, loose, kShift).error(),
              (ModelError{4, "transformation requires the active operation for this model"}));
}

// A unit square in z = 0, either flat or with corner C already 0.5 above the others.
struct Quad {
    model::Model model;
    model::Face face;
    std::vector<model::Vertex> vertices;
};

// Three corners fix a plane, so raising the fourth by warp is enough to make the face non-planar.
// The vertices keep the point order, with index 2 as the raised corner.
Quad MakeQuad(double warp) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, warp}, {0, 1, 0}});
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return Quad{mesh.Finish(), face, vertices};
}

// Repair needs both conditions. Lifting one corner of the flat quad splits it along a diagonal
// into two triangles: 4 vertices, 5 edges, 2 faces. Lifting all four keeps it flat, and a quad
// that was warped before the move stays one face whichever corner moves.
TEST(Transforming, OnlyFacesThatWerePlanarAndAreHalfMovedAreRepaired) {
    struct Case {
        const char* label;
        double warp;
        // Indices into the quad's vertices. Vertices are given instead of the face, so the move
        // can take part of it.
        std::vector<int> moved;
        bool repaired;
        Counts counts;
    };
    const Case cases[] = {
        {"one corner of a flat quad lifted", 0, {2}, true, {4, 5, 2, 2}},
        {"all four corners lifted", 0, {0, 1, 2, 3}, false, {4, 4, 1, 1}},
        {"one corner of a warped quad lifted", 0.5, {2}, false, {4, 4, 1, 1}},
        {"another corner of a warped quad lifted", 0.5, {1}, false, {4, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Quad quad = MakeQuad(c.warp);
        model::ModelOperation operation = quad.model.BeginOperation("Move").value();
        std::vector<model::Entity> entities;
        for (const int i : c.moved) entities.push_back(quad.vertices[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(quad.model.GetEntities().ApplyTransformation(operation, entities, kShift).has_value());
        // A repair replaces the face, so the old handle is deleted; otherwise the same face must
        // still be there.
        EXPECT_EQ(quad.face.IsDeleted(), c.repaired);
        if (c.repaired) {
            // Planarity is only asked for after a repair, since the warped quads remain non-planar
            // on purpose and still pass validation.
            for (const model::Face& face : quad.model.GetEntities().GetFaces()) {
                EXPECT_TRUE(model::detail::IsFacePlanar(*quad.model.GetState(), face.GetId()));
            }
        }
        EXPECT_EQ(CountOf(quad.model.GetEntities()), c.counts);
        EXPECT_EQ(ValidationError(quad.model), "");
    }
}

// 90 degrees about +Y: x -> -z, z -> x; then a move by (1, 2, 3).
const Affine3<double> kTurn = Affine3<double>::FromColumns({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 2, 3});

// The whole face moves by a rotation and a translation, so the curve is kept and its frame is
// carried along: the centre goes from the origin to (1, 2, 3), the normal from +z to +x, and the X
// axis from +x to -z.
TEST(Transforming, ARigidlyMovedArcTurnsWithItsEdges) {
    fixtures::Circle24 circle = fixtures::MakeCircle24();
    model::ModelOperation operation = circle.model.BeginOperation("Rotate").value();
    const model::Entity face[] = {circle.face};
    ASSERT_TRUE(circle.model.GetEntities().ApplyTransformation(operation, face, kTurn).has_value());

    ASSERT_TRUE(circle.curve.IsValid());
    // Exact comparison works because the rotation's columns hold only 0, 1 and -1, so no rounding
    // enters.
    EXPECT_EQ(circle.curve.GetCenter(), (Point{1, 2, 3}));
    EXPECT_EQ(circle.curve.GetNormal(), (Point{1, 0, 0}));
    EXPECT_EQ(circle.curve.GetXAxis(), (Point{0, 0, -1}));
    EXPECT_EQ(circle.curve.GetRadius(), 1);
    // The angles are measured from the curve's own X axis, which turns too, so they stay 0 and 2
    // pi.
    EXPECT_EQ(circle.curve.GetStartAngle(), 0);
    EXPECT_EQ(circle.curve.GetEndAngle(), 2 * std::numbers::pi);
    EXPECT_TRUE(circle.curve.IsCircle());
    // The edges still refer to the same curve object, so it was updated in place and not replaced.
    for (const model::Edge& edge : circle.edges) EXPECT_EQ(edge.GetCurve(), std::optional<model::Curve>(circle.curve));
    EXPECT_EQ(CountOf(circle.model.GetEntities()), (Counts{24, 24, 1, 1}));
    EXPECT_EQ(ValidationError(circle.model), "");
}

// The scaled circle is still round and the mirrored one keeps its size, yet neither transform is a
// rigid motion, so both dissolve the curve just as a distorted arc does.
TEST(Transforming, AnyOtherMoveOfAnArcLeavesPlainEdges) {
    struct Case {
        const char* label;
        bool whole_face;
        Affine3<double> transform;
    };
    const Case cases[] = {
        {"scaled", true, Affine3<double>::Scaling(2, 2, 2)},
        {"mirrored", true, Affine3<double>::Scaling(-1, 1, 1)},
        {"one vertex pulled outwards in the plane", false, Affine3<double>::Translation({0.1, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::Circle24 circle = fixtures::MakeCircle24();
        model::ModelOperation operation = circle.model.BeginOperation("Move").value();
        std::vector<model::Entity> entities;
        if (c.whole_face) {
            entities.push_back(circle.face);
        } else {
            // This vertex goes from radius 1 to 1.1 and the other 23 stay, so the points no longer
            // fit one circle. The pull stays in the plane, so the face needs no planarity repair
            // and remains a single face.
            entities.push_back(circle.edges[0].GetStart());  // the vertex at angle 0
        }
        ASSERT_TRUE(circle.model.GetEntities().ApplyTransformation(operation, entities, c.transform).has_value());
        EXPECT_TRUE(circle.curve.IsDeleted());
        // Pulling one vertex touches two edges, but the curve is given up as a whole, so the 22
        // unmoved edges lose it too. The edges themselves stay, as the counts of 24 show.
        for (const model::Edge& edge : circle.edges) EXPECT_FALSE(edge.GetCurve().has_value());
        EXPECT_EQ(CountOf(circle.model.GetEntities()), (Counts{24, 24, 1, 1}));
        EXPECT_EQ(ValidationError(circle.model), "");
    }
}

}  // namespace
