// Erasing edges, drawing elements and single entities: the refusals of each
// entry point (which leave the model as it was), what each kind of entity
// takes with it, and the change bits recorded for the drawing context.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"

namespace {

using model::ChangeFlags;
using model::EntityId;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::ValidationError;
using shared_mesh::Counts;

// Taking the model by value lets const models be passed; the copy acts on the same underlying
// state, so changes show through the caller's handles. `value()` throws if no operation can be
// opened.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Erase").value(); }

// The unit square face in the root with a group, a guide and a loose edge
// beside it, and a component definition holding one edge of its own.
struct Scene {
    // Keeps the state alive for the handles below, which hold it weakly.
    model::Model model;
    model::Face face;
    std::vector<model::Vertex> vertices;  // 0-3 the square's corners, 4-5 the loose edge's ends
    model::Edge loose;                    // (2,0,0) -> (3,0,0)
    model::Group group;
    model::ComponentDefinition group_definition;
    model::Guide guide;
    model::ComponentDefinition part;
    model::Edge part_edge;  // in the part's own context
    model::Material material;
};

Scene MakeScene() {
    // The root starts with 6 vertices and 5 edges, four around the square plus the loose one. The
    // tests compare against this as `Counts{6, 5, 1, 1}`, where the last two numbers go to zero
    // with the face.
    shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}});
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    const model::Edge loose = mesh.Edge(4, 5);
    model::ModelBuilder& builder = mesh.Builder();
    // The order of the two definitions matters: the root is context 0, this one becomes 1 and
    // "Part" becomes 2. The refusal tests spell out these indices and use 3 as the first invalid
    // one.
    const model::ComponentDefinition group_definition = builder.AddComponentDefinition("Group#1");
    const model::Group group =
        builder.AddGroup(builder.GetEntities(), "Group", group_definition, cgmath::Affine3<double>::Identity());
    const model::Guide guide = builder.AddGuide(builder.GetEntities(), {5, 5, 0}, {1, 0, 0});
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Edge part_edge = fixtures::AddSegment(builder, part.GetEntities(), {0, 0, 0}, {1, 0, 0}).edge;
    const model::Material material = mesh.Material("Red");
    // Copied out because `mesh` is local to this function, while the handles go on being used by
    // the tests.
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return Scene{mesh.Finish(), face, vertices, loose, group, group_definition, guide, part, part_edge, material};
}

// The operation is committed before the call, so every entry point must refuse it.
TEST(Erasing, EveryEntryPointRefusesAnOperationThatIsNotOpen) {
    Scene scene = MakeScene();
    model::ModelOperation stale = Begin(scene.model);
    // Committing without any change still closes the operation, which is all the refusals below
    // need.
    ASSERT_TRUE(stale.Commit().has_value());
    const model::Entities root = scene.model.GetEntities();
    // A named array, since the erase calls take a view of the elements and need storage behind it.
    const model::Edge edges[] = {scene.loose};
    const model::DrawingElement elements[] = {scene.face};

    EXPECT_EQ(root.EraseEdges(stale, edges).error(),
              (ModelError{4, "edge erasure requires the active operation for this model"}));
    EXPECT_EQ(root.EraseElements(stale, elements).error(),
              (ModelError{4, "element erasure requires the active operation for this model"}));
    EXPECT_EQ(root.EraseEntity(stale, scene.face).error(),
              (ModelError{4, "entity erasure requires the active operation for this model"}));

    // An open operation of another model is no better.
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    // This operation is open, so the refusal must come from comparing models and not just from the
    // open state.
    model::ModelOperation foreign = Begin(other.model);
    EXPECT_EQ(root.EraseEdges(foreign, edges).error().code, 4);
    EXPECT_EQ(CountOf(root), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(EraseEdges, RefusalsNameTheEdgeAndChangeNothing) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    const model::Entities root = scene.model.GetEntities();
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    // The first edge of the square's boundary, wrapped again from its id. It is a good edge of the
    // root and is used below to show that membership is checked against the context asked, not the
    // model as a whole.
    const model::Edge square_edge(scene.model.GetState(),
                                  root.GetFaces()[0].GetOuterLoop().GetEdgeUses()[0].GetEdge().GetId());

    struct Case {
        const char* label;
        model::Entities context;
        std::vector<model::Edge> edges;
        ModelError error;
    };
    const EntityId root_index{0};
    // Expected errors hold a code, a message, the offending ids and the context index. Valid
    // contexts are 0 to 2, so 3 is the nearest value that must fail. The second row puts a good
    // edge first: `loose` must survive, which means the whole list is checked before anything is
    // erased. The edge of the other model needs the model compared too, as an id alone does not
    // tell which model it came from.
    const Case cases[] = {
        {"context index equal to the count",
         model::Entities(scene.model.GetState(), 3),
         {scene.loose},
         ModelError{0, "drawing context is invalid", {}, {EntityId{3}}}},
        {"edge of another context, after a good one",
         root,
         {scene.loose, scene.part_edge},
         ModelError{0, "edge does not belong to this drawing context", {scene.part_edge.GetId()}, {root_index}}},
        {"edge of another model",
         root,
         {other.edges[0]},
         ModelError{0, "edge does not belong to this drawing context", {other.edges[0].GetId()}, {root_index}}},
        {"face id in an edge handle",
         root,
         {model::Edge(scene.model.GetState(), scene.face.GetId())},
         ModelError{0, "edge does not belong to this drawing context", {scene.face.GetId()}, {root_index}}},
        {"edge of this context, but in the part",
         scene.part.GetEntities(),
         {square_edge},
         ModelError{0, "edge does not belong to this drawing context", {square_edge.GetId()}, {EntityId{2}}}},
    };
    // All cases share one operation. That works because a refusal records nothing; a change left
    // by one case would show up in `HasChanges` and the counts of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.context.EraseEdges(operation, c.edges).error(), c.error);
        EXPECT_EQ(CountOf(root), (Counts{6, 5, 1, 1}));
        EXPECT_EQ(ValidationError(scene.model), "");
        EXPECT_TRUE(scene.loose.IsValid());
        EXPECT_FALSE(operation.HasChanges());
    }
}

TEST(EraseEdges, AnEmptySpanSucceedsWithoutRecording) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // The empty braces become an empty span. Success here must not mark the operation as changed.
    ASSERT_TRUE(scene.model.GetEntities().EraseEdges(operation, {}).has_value());
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(EraseEdges, ADuplicateIsErasedOnce) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // The second entry names an edge that is already on the list. It has to be dropped, not
    // treated as a stale handle or counted again: the edges go from 5 to 4.
    const model::Edge twice[] = {scene.loose, scene.loose};
    ASSERT_TRUE(scene.model.GetEntities().EraseEdges(operation, twice).has_value());
    EXPECT_TRUE(scene.loose.IsDeleted());
    EXPECT_TRUE(scene.vertices[4].IsValid()) << "vertices stay";
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{6, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
    const auto changes = operation.Commit();
    // No placement bit, since no container was touched.
    EXPECT_EQ(changes->GetContextFlags(scene.model.GetEntities()), ChangeFlags::Geometry | ChangeFlags::Bounds);
}

TEST(EraseElements, RefusalsComeBeforeAnyChange) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    const model::Entities root = scene.model.GetEntities();
    const EntityId root_index{0};
    struct Case {
        const char* label;
        std::vector<model::DrawingElement> elements;
        ModelError error;
    };
    // In these rows a good element stands first, so a check made while erasing would already have
    // taken the face or the group. The guide does belong to the root and passes the membership
    // test; it is refused for its kind, with code 1 where the others get 0. `EraseEntity` is the
    // call that accepts a guide.
    const Case cases[] = {
        {"an element of another context",
         {scene.face, model::DrawingElement(scene.model.GetState(), scene.part_edge.GetId(), model::EntityKind::Edge)},
         ModelError{0, "element does not belong to this drawing context", {scene.part_edge.GetId()}, {root_index}}},
        {"a component definition",
         {scene.group, scene.part},
         ModelError{0, "element does not belong to this drawing context", {scene.part.GetId()}, {root_index}}},
        {"a guide's id with the guide kind",
         {scene.face, model::DrawingElement(scene.model.GetState(), scene.guide.GetId(), model::EntityKind::Guide)},
         ModelError{1, "element kind cannot be erased as drawing geometry", {scene.guide.GetId()}, {root_index}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(root.EraseElements(operation, c.elements).error(), c.error);
        EXPECT_TRUE(scene.face.IsValid());
        EXPECT_TRUE(scene.group.IsValid());
        EXPECT_FALSE(operation.HasChanges());
    }
    // The list is empty, yet the call fails: the context is checked before the empty list can
    // count as success.
    EXPECT_EQ(model::Entities(scene.model.GetState(), 9).EraseElements(operation, {}).error(),
              (ModelError{0, "drawing context is invalid", {}, {EntityId{9}}}));
}

TEST(EraseElements, RecordsTheBitsOfWhatItErased) {
    struct Case {
        const char* label;
        // A function and not a list, because each case builds its own scene and handles from
        // another scene would belong to another model.
        std::function<std::vector<model::DrawingElement>(const Scene&)> elements;
        std::uint8_t flags;
        Counts after;
    };
    // The bits are the union over what was erased: a face gives geometry and bounds, a group gives
    // placement and bounds, so both together give all three. Groups are not part of `Counts`,
    // which is why erasing one leaves the numbers as they were. An empty list succeeds with no
    // bits at all.
    const Case cases[] = {
        {"nothing", [](const Scene&) { return std::vector<model::DrawingElement>{}; }, 0, {6, 5, 1, 1}},
        {"a face and a group",
         [](const Scene& s) {
             return std::vector<model::DrawingElement>{s.face, s.group};
         },
         ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds,
         {6, 5, 0, 0}},
        {"a group twice",
         [](const Scene& s) {
             return std::vector<model::DrawingElement>{s.group, s.group};
         },
         ChangeFlags::Placement | ChangeFlags::Bounds,
         {6, 5, 1, 1}},
        {"a single edge",
         [](const Scene& s) { return std::vector<model::DrawingElement>{s.loose}; },
         ChangeFlags::Geometry | ChangeFlags::Bounds,
         {6, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene = MakeScene();
        model::ModelOperation operation = Begin(scene.model);
        // The handles are made from this iteration's scene, after the operation is open and before
        // anything is erased.
        ASSERT_TRUE(scene.model.GetEntities().EraseElements(operation, c.elements(scene)).has_value());
        EXPECT_EQ(CountOf(scene.model.GetEntities()), c.after);
        EXPECT_EQ(ValidationError(scene.model), "");
        const auto changes = operation.Commit();
        EXPECT_EQ(changes->GetContextFlags(scene.model.GetEntities()), c.flags);
    }
}

// Edge b-c is shared by two faces over one boundary and a neighbour, so its
// merge fails; the face erased in the same call must come back with it.
TEST(EraseElements, AFailedMergeRestoresTheFacesErasedWithIt) {
    // Points 0 to 3 form the square, 4 and 5 extend it to the right and 6 to 8 form a triangle
    // away from both. Edge 1-2 is therefore the border between the square and its neighbour.
    shared_mesh::SharedEdgeMesh mesh(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
    const model::Face first = mesh.Face({{0, 1, 2, 3}});
    // The same boundary a second time, which gives two coplanar faces covering the same area. They
    // reuse the four edges of the first face.
    const model::Face second = mesh.Face({{0, 1, 2, 3}});
    const model::Face neighbour = mesh.Face({{1, 4, 5, 2}});
    const model::Face separate = mesh.Face({{6, 7, 8}});
    // Finds the edge the faces already use and adds none: 4 edges from the square, 3 new ones from
    // the neighbour and 3 from the triangle make the 10 counted below.
    const model::Edge shared = mesh.Edge(1, 2);
    const model::Model model = mesh.Finish();
    model::ModelOperation operation = Begin(model);

    // The triangle could be erased without trouble by itself. It is listed with the failing edge
    // so that a partial result would be noticed.
    const model::DrawingElement elements[] = {separate, shared};
    const auto erased = model.GetEntities().EraseElements(operation, elements);
    ASSERT_FALSE(erased.has_value());
    // The error names the two faces that overlap, not the neighbour on the other side of the edge.
    EXPECT_EQ(
        erased.error(),
        (ModelError{
            1, "affected coplanar faces have overlapping interiors", {first.GetId(), second.GetId()}, {EntityId{0}}}));
    for (const model::Face& face : {first, second, neighbour, separate}) EXPECT_TRUE(face.IsValid());
    EXPECT_TRUE(shared.IsValid());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{9, 10, 4, 4}));
    EXPECT_EQ(ValidationError(model), "");
    // The rollback must also clear the record: an operation that reported changes here would
    // commit bits for a model that is the same as before.
    EXPECT_FALSE(operation.HasChanges());
}

TEST(EraseEntity, RefusalsNameTheEntity) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    const model::Entities root = scene.model.GetEntities();
    const model::Loop loop = scene.face.GetOuterLoop();
    const model::EdgeUse use = loop.GetEdgeUses()[0];
    // Vertex 1 ends two edges, 0-1 and 1-2, but the expected error names one of them: the edge of
    // the first use in the loop.
    const model::Edge first_edge = use.GetEdge();
    const EntityId root_index{0};
    struct Case {
        const char* label;
        model::Entity entity;
        ModelError error;
    };
    // Two kinds of refusal. Code 1 means the entity is in the context but cannot go on its own: a
    // vertex still in use, or a loop or edge use that lives and dies with its face. Code 0 means
    // it is not in this context, which also covers definitions and materials, as they sit in no
    // drawing context.
    const Case cases[] = {
        {"a vertex of a live edge", scene.vertices[1],
         ModelError{1,
                    "cannot erase a vertex referenced by an edge",
                    {scene.vertices[1].GetId(), first_edge.GetId()},
                    {root_index}}},
        {"a loop", loop,
         ModelError{1, "loops and edge uses must be erased through their face", {loop.GetId()}, {root_index}}},
        {"an edge use", use,
         ModelError{1, "loops and edge uses must be erased through their face", {use.GetId()}, {root_index}}},
        {"a component definition", scene.part,
         ModelError{0, "entity does not belong to this drawing context", {scene.part.GetId()}, {root_index}}},
        {"a material", scene.material,
         ModelError{0, "entity does not belong to this drawing context", {scene.material.GetId()}, {root_index}}},
        {"an edge of another context", scene.part_edge,
         ModelError{0, "entity does not belong to this drawing context", {scene.part_edge.GetId()}, {root_index}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(root.EraseEntity(operation, c.entity).error(), c.error);
        EXPECT_EQ(CountOf(root), (Counts{6, 5, 1, 1}));
        EXPECT_EQ(ValidationError(scene.model), "");
        EXPECT_FALSE(operation.HasChanges());
    }
    // Unlike `EraseEdges` and `EraseElements`, which report "drawing context is invalid", this
    // call reports a bad context as the entity not belonging to it, and names the entity.
    EXPECT_EQ(model::Entities(scene.model.GetState(), 3).EraseEntity(operation, scene.face).error(),
              (ModelError{0, "entity does not belong to this drawing context", {scene.face.GetId()}, {EntityId{3}}}));
}

TEST(EraseEntity, EachKindTakesOnlyItself) {
    struct Case {
        const char* label;
        std::function<model::Entity(const Scene&)> entity;
        std::uint8_t flags;
        Counts after;
    };
    // The edge row differs from the others: the square has no face on the other side to merge
    // with, so the face goes too and the counts fall from {6, 5, 1, 1} to {6, 4, 0, 0}. Its four
    // vertices stay. For the group and the guide the counts do not move, so the flags and
    // `IsDeleted` are what prove the erase.
    const Case cases[] = {
        {"a face keeps its edges and vertices",
         [](const Scene& s) -> model::Entity { return s.face; },
         ChangeFlags::Geometry | ChangeFlags::Bounds,
         {6, 5, 0, 0}},
        {"an edge goes through the face merge",
         [](const Scene& s) -> model::Entity { return s.face.GetOuterLoop().GetEdgeUses()[0].GetEdge(); },
         ChangeFlags::Geometry | ChangeFlags::Bounds,
         {6, 4, 0, 0}},
        {"a group",
         [](const Scene& s) -> model::Entity { return s.group; },
         ChangeFlags::Placement | ChangeFlags::Bounds,
         {6, 5, 1, 1}},
        {"a guide",
         [](const Scene& s) -> model::Entity { return s.guide; },
         ChangeFlags::Geometry | ChangeFlags::Bounds,
         {6, 5, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene = MakeScene();
        // Taken before the erase, since the edge row walks from the face through its loop, and
        // that path is gone afterwards.
        const model::Entity entity = c.entity(scene);
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(scene.model.GetEntities().EraseEntity(operation, entity).has_value());
        EXPECT_TRUE(entity.IsDeleted());
        EXPECT_EQ(CountOf(scene.model.GetEntities()), c.after);
        EXPECT_EQ(ValidationError(scene.model), "");
        const auto changes = operation.Commit();
        EXPECT_EQ(changes->GetContextFlags(scene.model.GetEntities()), c.flags);
    }
}

TEST(EraseEntity, AnErasedFaceTakesItsLoopsAndEdgeUses) {
    const fixtures::SquareWithHole holed = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    // Collected up front: once the face is erased the loop is stale and can no longer be asked for
    // its edge uses.
    const std::vector<model::EdgeUse> uses = holed.hole.GetEdgeUses();
    model::ModelOperation operation = Begin(holed.model);
    ASSERT_TRUE(holed.model.GetEntities().EraseEntity(operation, holed.face).has_value());
    EXPECT_TRUE(holed.outer.IsDeleted());
    EXPECT_TRUE(holed.hole.IsDeleted());
    for (const model::EdgeUse& use : uses) EXPECT_TRUE(use.IsDeleted());
    // The 4 outer and 4 hole edges stay behind as loose edges with their 8 vertices.
    EXPECT_EQ(CountOf(holed.model.GetEntities()), (Counts{8, 8, 0, 0}));
    EXPECT_EQ(ValidationError(holed.model), "");
}

TEST(EraseEntity, AVertexGoesOnceItsEdgesAreGone) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    const model::Entities root = scene.model.GetEntities();
    // This order is required. While the edge exists, erasing its end is refused with "cannot erase
    // a vertex referenced by an edge".
    ASSERT_TRUE(root.EraseEntity(operation, scene.loose).has_value());
    ASSERT_TRUE(root.EraseEntity(operation, scene.vertices[4]).has_value());
    EXPECT_TRUE(scene.vertices[4].IsDeleted());
    // One vertex and one edge fewer than at the start; vertex 5, the other end, stays although
    // nothing uses it now.
    EXPECT_EQ(CountOf(root), (Counts{5, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

// A plain curve and an arc curve: erasing either frees its edges, which stay.
TEST(EraseEntity, ACurveFreesItsEdges) {
    fixtures::Circle24 circle = fixtures::MakeCircle24();
    model::ModelOperation operation = Begin(circle.model);
    ASSERT_TRUE(circle.model.GetEntities().EraseEntity(operation, circle.curve).has_value());
    EXPECT_TRUE(circle.curve.IsDeleted());
    for (const model::Edge& edge : circle.edges) EXPECT_FALSE(edge.GetCurve().has_value());
    // All 24 vertices and edges remain, and so does the face they bound: losing the curve does not
    // touch the boundary.
    EXPECT_EQ(CountOf(circle.model.GetEntities()), (Counts{24, 24, 1, 1}));
    EXPECT_EQ(ValidationError(circle.model), "");

    shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const model::Edge edges[] = {mesh.Edge(0, 1), mesh.Edge(1, 2)};
    const model::Curve curve = mesh.Builder().AddCurve(mesh.Builder().GetEntities(), edges);
    const model::Model polyline = mesh.Finish();
    // The circle's operation is still open at this point. That is allowed because an operation
    // belongs to one model and this is another.
    model::ModelOperation second = Begin(polyline);
    ASSERT_TRUE(polyline.GetEntities().EraseEntity(second, curve).has_value());
    for (const model::Edge& edge : edges) {
        EXPECT_TRUE(edge.IsValid());
        EXPECT_FALSE(edge.GetCurve().has_value());
    }
}

TEST(EraseEntity, UndoBringsTheEntityBack) {
    Scene scene = MakeScene();
    {
        // The inner block ends the operation's lifetime before `Undo` is called; the commit is
        // what leaves a step to undo.
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(scene.model.GetEntities().EraseEntity(operation, scene.face).has_value());
        ASSERT_TRUE(operation.Commit().has_value());
    }
    ASSERT_TRUE(scene.model.Undo().has_value());
    // The handle from before the erase works again, so undo restores the face under its old id and
    // not as a new entity.
    EXPECT_TRUE(scene.face.IsValid());
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

}  // namespace
