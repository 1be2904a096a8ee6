// Copying drawing elements inside their drawing context: the duplicates are new,
// independent geometry listed like their sources and moved by the transform, curves
// come along only whole, containers share their definitions, attributes are kept,
// and a refused copy leaves no duplicate behind.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"

namespace {

using cgmath::Affine3;
using model::ChangeFlags;
using model::EntityId;
using model::EntityKind;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::SharedEdgeMesh;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;

// Serves both as the transform of a copy in place and as the placement for which an area is
// measured.
const Affine3<double> kIdentity = Affine3<double>::Identity();
// Lifts a copy out of the plane z = 0 that holds the sources, so duplicates do not touch them and
// cannot merge with them.
const Affine3<double> kShift = Affine3<double>::Translation({0, 0, 2});

// Collects the start vertex of each edge use. In a closed loop each corner is the start of one
// use, so the starts alone cover all corners, holes included.
std::set<EntityId> VerticesOf(const model::Face& face) {
    std::set<EntityId> vertices;
    for (const model::Loop& loop : face.GetLoops()) {
        for (const model::EdgeUse& use : loop.GetEdgeUses()) vertices.insert(use.GetStart().GetId());
    }
    return vertices;
}

// Gives the face alone and expects its edges and vertices to be duplicated with it.
TEST(Copying, AFaceCopiedAwayIsNewGeometryListedFaceFirst) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = square.model.BeginOperation("Copy").value();
    const model::DrawingElement elements[] = {square.face};
    const auto copied = square.model.GetEntities().CopyEntities(operation, elements, kShift);
    ASSERT_TRUE(copied.has_value()) << copied.error().message;

    // One face was given, yet five elements come back: the new face and the four edges it needs.
    ASSERT_EQ(copied->size(), 5u);
    EXPECT_EQ((*copied)[0].GetKind(), EntityKind::Face);
    const model::Face duplicate = *(*copied)[0].AsFace();
    EXPECT_NE(duplicate, square.face);
    // Its edges follow in element-list order, each a new edge of the duplicate's loop.
    std::vector<model::Edge> loop_edges;
    for (const model::EdgeUse& use : duplicate.GetOuterLoop().GetEdgeUses()) loop_edges.push_back(use.GetEdge());
    for (std::size_t k = 1; k < copied->size(); ++k) {
        EXPECT_EQ((*copied)[k].GetKind(), EntityKind::Edge);
        EXPECT_EQ((*copied)[k], loop_edges[k - 1]);
        // An id above that of the square's last edge shows that the edge was created by the copy
        // and not taken over from the source.
        EXPECT_GT((*copied)[k].GetId(), square.edges[3].GetId());
    }
    EXPECT_NE(duplicate.GetOuterLoop(), square.face.GetOuterLoop());
    const std::set<EntityId> old_vertices = VerticesOf(square.face);
    // Sharing even one vertex would tie the copy to its source, and moving one face would then
    // deform the other.
    for (const EntityId vertex : VerticesOf(duplicate)) EXPECT_FALSE(old_vertices.contains(vertex));
    EXPECT_EQ(duplicate.GetArea(kIdentity), 1);

    // Counts begin with vertices and edges. The unit square has 4 of both, so a separate copy
    // makes 8 and 8, and the face is there twice.
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{8, 8, 2, 2}));
    EXPECT_EQ(ValidationError(square.model), "");
    const auto changes = operation.Commit();
    // The comparison is for equality, so a flag beyond these three would fail the test as well as
    // a missing one.
    EXPECT_EQ(changes->GetContextFlags(square.model.GetEntities()),
              ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds);
}

// A face copied in place lands on its source: one face stands there, and the
// copy lists it first, then its edges, all live.
TEST(Copying, AFaceCopiedInPlaceMergesWithItsSource) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = square.model.BeginOperation("Copy").value();
    const model::DrawingElement elements[] = {square.face};
    const auto copied = square.model.GetEntities().CopyEntities(operation, elements, kIdentity);
    ASSERT_TRUE(copied.has_value()) << copied.error().message;

    ASSERT_EQ(copied->size(), 5u);
    ASSERT_EQ((*copied)[0].GetKind(), EntityKind::Face);
    // The test leaves open which of the two coinciding faces survives. It asks that the listed one
    // is live and still has area 1.
    const model::Face face = *(*copied)[0].AsFace();
    EXPECT_TRUE(face.IsValid());
    EXPECT_EQ(face.GetArea(kIdentity), 1);
    // Both sides are gathered as sets, since the order in which the merged edges are listed does
    // not matter here.
    std::set<EntityId> listed_edges;
    for (std::size_t k = 1; k < copied->size(); ++k) listed_edges.insert((*copied)[k].GetId());
    std::set<EntityId> source_edges;
    for (const model::Edge& edge : square.edges) source_edges.insert(edge.GetId());
    // Equal id sets mean that the duplicated edges were merged into the source's edges, and that
    // the returned list names the survivors and not the ones that vanished.
    EXPECT_EQ(listed_edges, source_edges);
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(square.model), "");
}

// Three edges 0-1-2-3 forming one open curve.
struct Polyline {
    // Keeps the model together with handles to its edges and curve, so a test can pick sources by
    // position and compare them after the copy.
    model::Model model;
    std::vector<model::Edge> edges;
    model::Curve curve;
};

// Handles made through the builder stay usable on the finished model. The initializer runs from
// left to right, so the mesh is finished first and the handles are copied in afterwards.
Polyline MakePolyline() {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}});
    const std::vector<model::Edge> edges{mesh.Edge(0, 1), mesh.Edge(1, 2), mesh.Edge(2, 3)};
    const model::Curve curve = mesh.Builder().AddCurve(mesh.Builder().GetEntities(), edges);
    return Polyline{mesh.Finish(), edges, curve};
}

TEST(Copying, ACurveIsCopiedOnlyWithAllItsEdges) {
    struct Case {
        const char* label;
        std::vector<std::size_t> edges;
        bool curve_copied;
        Counts counts;
    };
    // The source has 4 vertices and 3 edges. Copying the middle edge adds 2 vertices and 1 edge,
    // giving 6 and 4; copying all three adds a whole second polyline, giving 8 and 6, because the
    // copies still share their inner vertices.
    const Case cases[] = {
        {"one of three edges", {1}, false, {6, 4, 0, 0}},
        {"all three edges", {0, 1, 2}, true, {8, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh polyline for each row keeps the expected counts independent of the row before.
        Polyline line = MakePolyline();
        model::ModelOperation operation = line.model.BeginOperation("Copy").value();
        std::vector<model::DrawingElement> elements;
        for (const std::size_t k : c.edges) elements.push_back(line.edges[k]);
        const auto copied = line.model.GetEntities().CopyEntities(operation, elements, kShift);
        ASSERT_TRUE(copied.has_value()) << copied.error().message;
        // The list holds the copied edges and no entry for the curve, which has to be reached
        // through its edges.
        ASSERT_EQ(copied->size(), c.edges.size());

        std::set<EntityId> curves;
        for (const model::DrawingElement& element : *copied) {
            const std::optional<model::Curve> curve = element.AsEdge()->GetCurve();
            EXPECT_EQ(curve.has_value(), c.curve_copied);
            if (curve) curves.insert(curve->GetId());
            // The source lies in z = 0, so a start at height 2 shows that the shift was applied.
            EXPECT_EQ(element.AsEdge()->GetStart().GetPosition().z, 2);
        }
        if (c.curve_copied) {
            // A single id in the set means that the three new edges belong to one common curve and
            // not to a curve apiece.
            ASSERT_EQ(curves.size(), 1u);
            EXPECT_NE(*curves.begin(), line.curve.GetId());
            // The set holds bare ids, so the handle is rebuilt from the model state, the id and
            // the kind.
            const model::Curve duplicate(line.model.GetState(), *curves.begin(), EntityKind::Curve);
            EXPECT_EQ(duplicate.GetEdges().size(), 3u);
            // The duplicate keeps the order of the source curve: its first edge is the copy of the
            // first edge given.
            EXPECT_EQ(duplicate.GetEdges()[0], (*copied)[0]);
        }
        EXPECT_EQ(line.edges[1].GetCurve(), std::optional<model::Curve>(line.curve)) << "the source keeps its curve";
        EXPECT_EQ(CountOf(line.model.GetEntities()), c.counts);
        EXPECT_EQ(ValidationError(line.model), "");
    }
}

// Copies one element of four kinds in a single call, with attributes set to differing values so
// that a swapped front and back material, for example, would show.
TEST(Copying, CopiesKeepMaterialsNamesHiddenFlagsAndDefinitions) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}});
    const model::Material red = mesh.Material("Red");
    const model::Material blue = mesh.Material("Blue");
    // The attributes are the front material, the back material and the hidden flag, as the checks
    // on the copy read them back.
    const model::Face face = mesh.Face({{0, 1, 2, 3}}, {red, blue, true});
    model::ModelBuilder& builder = mesh.Builder();
    const model::Edge edge = builder.AddEdge(builder.GetEntities(), mesh.vertices[4], mesh.vertices[5], blue, {1, 0, 1});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Part");
    // This segment lives in the definition, not in the root, so it must not appear in the root's
    // counts below.
    fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::ComponentInstance instance = builder.AddComponentInstance(
        builder.GetEntities(), "Leg", definition, Affine3<double>::Translation({9, 0, 0}), red, true);
    // The group uses the same definition as the instance, so after the copy four containers refer
    // to one definition.
    const model::Group group = builder.AddGroup(builder.GetEntities(), "Box", definition, kIdentity, blue, false);
    model::Model model = mesh.Finish();

    model::ModelOperation operation = model.BeginOperation("Copy").value();
    const model::DrawingElement elements[] = {face, edge, instance, group};
    const auto copied = model.GetEntities().CopyEntities(operation, elements, kShift);
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    // The given elements come first, in the order given, which is what lets the lines below pick
    // them by index. The edges that the face brings along are appended after them.
    ASSERT_EQ(copied->size(), 8u) << "four given elements, then the face's four edges";

    const model::Face face_copy = *(*copied)[0].AsFace();
    EXPECT_EQ(face_copy.GetMaterial(), red);
    EXPECT_EQ(face_copy.GetBackMaterial(), blue);
    EXPECT_TRUE(face_copy.IsHidden());
    const model::Edge edge_copy = *(*copied)[1].AsEdge();
    EXPECT_EQ(edge_copy.GetMaterial(), blue);
    EXPECT_TRUE(edge_copy.IsSoft());
    EXPECT_TRUE(edge_copy.IsHidden());
    const model::ComponentInstance instance_copy = *(*copied)[2].AsComponentInstance();
    EXPECT_EQ(instance_copy.GetName(), "Leg");
    EXPECT_EQ(instance_copy.GetMaterial(), red);
    EXPECT_TRUE(instance_copy.IsHidden());
    EXPECT_EQ(instance_copy.GetDefinition(), definition);
    // The shift is combined with the instance's own placement: an offset of (9,0,0) moved by
    // (0,0,2) gives (9,0,2). The definition itself is not moved.
    EXPECT_EQ(instance_copy.GetTransformation(), Affine3<double>::Translation({9, 0, 2}));
    const model::Group group_copy = *(*copied)[3].AsGroup();
    EXPECT_EQ(group_copy.GetName(), "Box");
    EXPECT_EQ(group_copy.GetMaterial(), blue);
    EXPECT_EQ(group_copy.GetDefinition(), definition) << "copied containers share the definition";
    EXPECT_EQ(model.GetMaterials().size(), 2u) << "materials are never duplicated";
    EXPECT_EQ(model.GetDefinitions().size(), 1u);

    // The root starts with 6 vertices and 5 edges, four of these edges around the face and one
    // free. Doubling gives 12 and 10.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{12, 10, 2, 2}));
    EXPECT_EQ(model.GetEntities().GetComponentInstances().size(), 2u);
    EXPECT_EQ(model.GetEntities().GetGroups().size(), 2u);
    EXPECT_EQ(ValidationError(model), "");
}

// Runs refused copies one after another on the same open operation, so leftovers of one row would
// also upset the rows after it.
TEST(Copying, RefusalsLeaveNoDuplicateBehind) {
    // The last two points are 3e-9 apart, far enough for an edge here, but scaled by 0.1 they end
    // up 3e-10 apart.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {5, 3e-9, 0}});
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    const model::Edge tiny = mesh.Edge(4, 5);
    model::ModelBuilder& builder = mesh.Builder();
    const model::Guide guide = builder.AddGuide(builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Part");
    // An edge of the definition's context, used below as an element that is foreign to the root.
    const model::Edge inner = fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {1, 0, 0}).edge;
    model::Model model = mesh.Finish();
    model::ModelOperation operation = model.BeginOperation("Copy").value();
    const model::Entities root = model.GetEntities();

    struct Case {
        const char* label;
        std::vector<model::DrawingElement> elements;
        Affine3<double> transform;
        ModelError error;
    };
    // Two rows pair the valid face with one bad element: a single outsider or collapsing edge
    // refuses the whole call, and the face must not be copied on its own. Scaling z by 0 leaves no
    // inverse, so it is refused in the same way as an empty list.
    const Case cases[] = {
        {"no element", {}, kShift, ModelError{2, "copy requires entities and a finite invertible transform"}},
        {"a scale of zero", {face}, Affine3<double>::Scaling(1, 1, 0),
         ModelError{2, "copy requires entities and a finite invertible transform"}},
        {"an edge of a definition", {face, inner}, kShift, ModelError{0, "copy entity is outside the drawing context"}},
        {"a definition", {definition}, kShift, ModelError{0, "copy entity is outside the drawing context"}},
        {"a guide", {model::DrawingElement(model.GetState(), guide.GetId(), EntityKind::Guide)}, kShift,
         ModelError{2, "unsupported copy element"}},
        {"a copy shrunk until its edge collapses", {face, tiny}, Affine3<double>::Scaling(0.1, 0.1, 0.1),
         ModelError{1, "move would collapse an edge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(root.CopyEntities(operation, c.elements, c.transform).error(), c.error);
        // The operation must look untouched, not just the counts, since a created and then removed
        // duplicate could leave a recorded change behind.
        EXPECT_FALSE(operation.HasChanges());
        // Four corners and the two ends of the tiny edge make 6 vertices, and 4 + 1 edges make 5.
        // The definition's segment is not part of the root.
        EXPECT_EQ(CountOf(root), (Counts{6, 5, 1, 1}));
        EXPECT_EQ(ValidationError(model), "");
    }
    // Committing works after all the refusals, and it ends the operation. The same valid request
    // is then turned down for its operation and not for its elements.
    ASSERT_TRUE(operation.Commit().has_value());
    const model::DrawingElement elements[] = {face};
    EXPECT_EQ(root.CopyEntities(operation, elements, kShift).error(),
              (ModelError{4, "copy requires the active operation for this model"}));
}

}  // namespace

namespace {

// Every list of every context, as raw id vectors.
std::vector<std::vector<std::uint64_t>> AllLists(const model::Model& model) {
    // Goes through lists 0 to 9 of each context, so list l of context c stands at index 10 * c +
    // l. The ids are copied out, which keeps a snapshot unchanged while the model moves on.
    const model::detail::ModelState& state = *model.GetState();
    std::vector<std::vector<std::uint64_t>> lists;
    for (std::uint64_t context = 0; context < state.contexts.size(); ++context) {
        for (int list = 0; list < 10; ++list) {
            lists.push_back(state.contexts[context].List(static_cast<model::detail::EntityList>(list)));
        }
    }
    return lists;
}

// Undo and redo replay many list additions of one list at once; the lists must
// come back exactly (sorted, no duplicates, nothing lost) each way.
TEST(CopyingHistory, UndoAndRedoOfManyCopiesRestoreEveryListExactly) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const auto before = AllLists(square.model);
    // All copies are made within one operation, so one undo has to take back all twenty and one
    // redo has to bring them back.
    auto operation = square.model.BeginOperation("Copy").value();
    const std::vector<model::DrawingElement> elements{square.face};
    // Steps of 2 leave a gap of 1 between the unit squares, so no copy touches or merges with
    // another. Counting starts at 1 because a shift of 0 would land on the source. The face count
    // below is then 1 + 20 = 21.
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(square.model.GetEntities()
                        .CopyEntities(operation, elements, Affine3<double>::Translation({2.0 * i, 0, 0}))
                        .has_value());
    }
    ASSERT_TRUE(operation.Commit().has_value());
    const auto after = AllLists(square.model);
    ASSERT_EQ(square.model.GetEntities().GetFaces().size(), 21u);

    ASSERT_TRUE(square.model.Undo().has_value());
    // Comparing whole lists catches a wrong order, a doubled id or a lost one, which a comparison
    // of sizes would miss.
    EXPECT_EQ(AllLists(square.model), before);
    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_EQ(AllLists(square.model), after);
    // The validator returns an error if it finds one, so an empty result means that the model is
    // consistent after the redo.
    EXPECT_FALSE(model::detail::ValidateModel(*square.model.GetState(), true).has_value());
}

}  // namespace
