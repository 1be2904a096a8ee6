// Grouping and making components: what moves with its id, what is duplicated
// because it stays in use outside, how curves cut by the selection are
// re-formed on both sides, the refusals (which leave the model as it was),
// change bits and undo.
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/src/ModelState.h"

namespace {

using model::ChangeFlags;
using model::EntityId;
using model::ModelError;
using model::detail::EntityList;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;

constexpr double kPi = std::numbers::pi;

// Takes the handle by value so that tests holding a const Model can still open an operation. The
// copy works on the same model state, so its effects are seen through the caller's handle. value()
// throws if the operation is refused, which ends the test at once.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Make group").value(); }

// Gives the raw id list of a context, not handles. Index 0 is the model's root context. An id in
// the list can belong to a slot marked deleted, so callers that want live entities must check the
// slot themselves.
const std::vector<std::uint64_t>& List(const model::Model& model, std::uint64_t context, EntityList list) {
    return model.GetState()->contexts[context].List(list);
}

bool Listed(const model::Model& model, std::uint64_t context, EntityList list, const model::Entity& entity) {
    return model::detail::ListContains(List(model, context, list), entity.GetId().value);
}

// A group's contents live in the context of its definition, so this index is what List and Listed
// need to look inside the group.
std::uint64_t ContextOf(const model::Group& group) { return group.GetDefinition().GetEntities().GetIndex(); }

// Two unit squares side by side sharing the edge (1,0)-(1,1): A on the left, B on the right.
struct TwoSquares {
    model::Model model;
    model::Face left;
    model::Face right;
    model::Edge shared;
    // Indexed like the points in MakeTwoSquares: 0 and 3 belong to the left square alone, 1 and 2
    // are the ends of the shared edge, 4 and 5 belong to the right square alone.
    std::vector<model::Vertex> vertices;
};

// Both loops run counter-clockwise, so the left one passes the shared edge from 1 to 2 and the
// right one from 2 to 1. The whole mesh has 6 vertices, 7 edges, 2 loops and 2 faces, which is the
// order Counts uses throughout these tests.
TwoSquares MakeTwoSquares() {
    shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    const model::Face left = mesh.Face({{0, 1, 2, 3}});
    const model::Face right = mesh.Face({{1, 4, 5, 2}});
    // Asks for the edge after both faces exist, so it yields the one they already share; the model
    // still has 7 edges, not 8. Its direction is 1 to 2, which a later test relies on when it
    // checks the start of a copy.
    const model::Edge shared = mesh.Edge(1, 2);
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return TwoSquares{mesh.Finish(), left, right, shared, vertices};
}

// Selects the face alone and expects its loop, edge uses, edges and vertices to follow. Nothing
// outside uses them, so they must be the same entities under the same ids, which the old handles
// prove by being found in the new context.
TEST(Groups, AFaceGroupedAloneTakesItsTopologyAlongWithItsIds) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    const model::Entities root = square.model.GetEntities();
    const model::DrawingElement selection[] = {square.face};

    const auto group = root.CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const model::Entities contents = group->GetDefinition().GetEntities();
    EXPECT_TRUE(contents.Contains(square.face));
    EXPECT_TRUE(contents.Contains(square.face.GetOuterLoop()));
    for (const model::Edge& edge : square.edges) EXPECT_TRUE(contents.Contains(edge));
    for (const model::Vertex& vertex : square.vertices) EXPECT_TRUE(contents.Contains(vertex));
    for (const model::EdgeUse& use : square.face.GetOuterLoop().GetEdgeUses()) EXPECT_TRUE(contents.Contains(use));
    // The group stands in for everything that left, so it is the one element the root has
    // afterwards.
    EXPECT_EQ(root.GetElements().size(), 1u);
    EXPECT_TRUE(root.Contains(*group));

    // An identity placement means the moved vertices keep their coordinates and the geometry stays
    // where it was in the parent.
    EXPECT_EQ(group->GetTransformation(), cgmath::Affine3<double>::Identity());
    EXPECT_EQ(group->GetName(), "");
    EXPECT_EQ(group->GetDefinition().GetName(), "");
    EXPECT_EQ(CountOf(root), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(CountOf(contents), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(square.model), "");
}

TEST(Groups, GeometrySharedWithWhatStaysIsDuplicatedIntoTheGroup) {
    const TwoSquares squares = MakeTwoSquares();
    model::ModelOperation operation = Begin(squares.model);
    const model::Entities root = squares.model.GetEntities();
    // Ids index the entity table and new entities are appended to it, so the size before grouping
    // separates old from new: an id at or above it was made by CreateGroup. It must be read before
    // that call.
    const std::size_t table_size = squares.model.GetState()->entities.size();
    const model::DrawingElement selection[] = {squares.left};

    const auto group = root.CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const model::Entities contents = group->GetDefinition().GetEntities();

    // The shared edge and its two vertices stay with the right face ...
    EXPECT_TRUE(root.Contains(squares.shared));
    EXPECT_TRUE(root.Contains(squares.vertices[1]));
    EXPECT_TRUE(root.Contains(squares.vertices[2]));
    EXPECT_FALSE(contents.Contains(squares.shared));
    // ... while the left face in the group runs over new copies of them.
    std::vector<EntityId> left_edges;
    // Reads the edges through the old face handle, which is still good because the face moved with
    // its id. What its uses point to may have changed, and that is what the loop below examines.
    for (const model::EdgeUse& use : squares.left.GetOuterLoop().GetEdgeUses()) left_edges.push_back(use.GetEdge().GetId());
    std::size_t copies = 0;
    for (const EntityId id : left_edges) {
        EXPECT_TRUE(contents.Contains(model::Edge(squares.model.GetState(), id)));
        if (id.value >= table_size) ++copies;
    }
    // Three of the left face's edges bound nothing else and move as they are. Just the shared one
    // needs a copy, so exactly one id is new.
    EXPECT_EQ(copies, 1u);
    EXPECT_TRUE(contents.Contains(squares.vertices[0]));
    EXPECT_TRUE(contents.Contains(squares.vertices[3]));
    EXPECT_EQ(squares.right.GetOuterLoop().GetEdgeUses().size(), 4u);

    // Six vertices and seven edges become eight and eight: the two shared vertices and the shared
    // edge now exist once on each side, leaving each with a complete square.
    EXPECT_EQ(CountOf(root), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(CountOf(contents), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(squares.model), "");
}

// The opposite cut to the previous test: the edge is selected, but both faces that use it stay.
// Moving it would leave their loops without an edge, so the root keeps the original and the group
// gets a copy.
TEST(Groups, AnEdgeWhoseFacesStayMovesAsADuplicate) {
    const TwoSquares squares = MakeTwoSquares();
    model::ModelOperation operation = Begin(squares.model);
    const model::Entities root = squares.model.GetEntities();
    const model::DrawingElement selection[] = {squares.shared};

    const auto group = root.CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const model::Entities contents = group->GetDefinition().GetEntities();
    EXPECT_TRUE(root.Contains(squares.shared));
    ASSERT_EQ(contents.GetEdges().size(), 1u);
    EXPECT_NE(contents.GetEdges()[0].GetId(), squares.shared.GetId());
    // The copy runs the same way as the original, from (1,0,0) to (1,1,0), and has its own end
    // vertices in the group, hence the counts of 2 vertices and 1 edge below.
    EXPECT_EQ(contents.GetEdges()[0].GetStart().GetPosition(), (Point{1, 0, 0}));
    EXPECT_EQ(CountOf(root), (Counts{6, 7, 2, 2}));
    EXPECT_EQ(CountOf(contents), (Counts{2, 1, 0, 0}));
    EXPECT_EQ(ValidationError(squares.model), "");
}

// Groups inside a definition's context instead of the root, to show that the new component lands
// in the context on which the call was made.
TEST(Groups, ContainersMoveWithTheirIdsAndGuidesStay) {
    const fixtures::GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    model::ModelOperation operation = Begin(scene.model);
    const model::Entities outer = scene.group_definition.GetEntities();
    ASSERT_TRUE(outer.AddGuide(operation, {0, 0, 0}, {1, 0, 0}).has_value());
    // The same instance is listed twice on purpose. The call must accept the repeat and still
    // leave a valid model with the instance in the new definition.
    const model::DrawingElement selection[] = {scene.instance, scene.instance};

    const auto component = outer.CreateComponent(operation, selection, "Wrapper");
    ASSERT_TRUE(component.has_value()) << component.error().message;
    EXPECT_EQ(component->GetKind(), model::EntityKind::ComponentInstance);
    // The name given to CreateComponent goes to the definition; the placed instance itself stays
    // unnamed.
    EXPECT_EQ(component->GetDefinition().GetName(), "Wrapper");
    EXPECT_EQ(component->GetName(), "");
    const model::Entities contents = component->GetDefinition().GetEntities();
    EXPECT_TRUE(contents.Contains(scene.instance));
    EXPECT_FALSE(outer.Contains(scene.instance));
    // Moving an instance changes where it is placed, not what it refers to: it keeps its
    // definition, and that definition's contents are counted below to show they were left alone.
    EXPECT_EQ(scene.instance.GetDefinition(), scene.part_definition);
    EXPECT_TRUE(Listed(scene.model, outer.GetIndex(), EntityList::ComponentInstances, *component));
    EXPECT_EQ(outer.GetGuides().size(), 1u);
    EXPECT_EQ(contents.GetGuides().size(), 0u);
    // The scene starts with two definitions, the group's and the part's; the wrapper adds the
    // third.
    EXPECT_EQ(scene.model.GetDefinitions().size(), 3u);
    EXPECT_EQ(CountOf(scene.part_definition.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

// ---------------------------------------------------------------------------
// Curves cut by the selection
// ---------------------------------------------------------------------------

// Positions along the curve's edge list.
using Positions = std::vector<int>;

// One way of cutting a curve with the pieces expected on each side. Pieces must be given in the
// order in which the context lists its curves, and the edges of a piece in curve order, since both
// are compared as sequences.
struct CurveCase {
    const char* name;
    int edges;        // the curve's edges, on the unit circle from angle 0
    bool closed;      // a full circle of `edges` edges; else each edge spans pi / 10
    Positions selected;
    std::vector<Positions> parent_pieces;
    std::vector<Positions> group_pieces;
    // Exactly one side is expected to hold the original curve id. When this is false, the test
    // requires the id on the group's side.
    bool parent_keeps_id;
    // Expected [start, end] angles of each piece, parent pieces first.
    std::vector<std::pair<double, double>> angles;
    Counts parent;
    Counts group;
    // GoogleTest finds this overload by argument lookup and prints the case name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }
};

// In OpenMiddleThree, edges 0 and 4 are left single and lose their curve, so the group's piece
// takes the id. The two cut vertices exist on both sides, giving 4 + 4 vertices from 6. In the
// closed case each edge spans pi/3. The remaining edges 5 and 0 join across the start of the
// circle into one piece, whose end runs past a full turn: 5pi/3 + 2pi/3 = 7pi/3, not pi/3. Its
// edge order is therefore {5, 0}.
const CurveCase kCurveCases[] = {
    {"OpenMiddleThree", 5, false, {1, 2, 3}, {}, {{1, 2, 3}}, false, {{kPi / 10, 4 * kPi / 10}},
     {4, 2, 0, 0}, {4, 3, 0, 0}},
    {"OpenFirstTwo", 5, false, {0, 1}, {{2, 3, 4}}, {{0, 1}}, true,
     {{2 * kPi / 10, kPi / 2}, {0, 2 * kPi / 10}}, {4, 3, 0, 0}, {3, 2, 0, 0}},
    {"OpenWhole", 5, false, {0, 1, 2, 3, 4}, {}, {{0, 1, 2, 3, 4}}, false, {{0, kPi / 2}}, {0, 0, 0, 0},
     {6, 5, 0, 0}},
    {"ClosedAllButFirstAndLast", 6, true, {1, 2, 3, 4}, {{5, 0}}, {{1, 2, 3, 4}}, true,
     {{5 * kPi / 3, 7 * kPi / 3}, {kPi / 3, 5 * kPi / 3}}, {3, 2, 0, 0}, {5, 4, 0, 0}},
};

class CurveCut : public testing::TestWithParam<CurveCase> {};

// Builds the curve from the case, groups the selected positions, then reads the curve lists of
// both contexts back as positions and compares them, their angles and the surviving id with the
// table.
TEST_P(CurveCut, PiecesFormOnEachSideAndTheFirstKeepsTheCurveId) {
    const CurveCase& c = GetParam();
    // An open chain of 5 edges needs 6 vertices; a closed one of 6 edges needs 6, because its last
    // edge ends at vertex 0.
    const int vertex_count = c.closed ? c.edges : c.edges + 1;
    const double step = c.closed ? 2 * kPi / c.edges : kPi / 10;
    std::vector<Point> points;
    for (int i = 0; i < vertex_count; ++i) points.push_back({std::cos(i * step), std::sin(i * step), 0});
    shared_mesh::SharedEdgeMesh mesh(points);
    std::vector<model::Edge> edges;
    // The modulo closes the ring: with 6 edges the last one runs from 5 to 0. For an open chain i
    // + 1 stays below vertex_count, so it has no effect there.
    for (int i = 0; i < c.edges; ++i) edges.push_back(mesh.Edge(i, (i + 1) % vertex_count));
    model::ModelBuilder::ArcGeometry arc;
    arc.radius = 1;
    arc.end_angle = c.closed ? 2 * kPi : c.edges * step;
    arc.full_circle = c.closed;
    const model::ArcCurve curve = mesh.Builder().AddArcCurve(mesh.Builder().GetEntities(), edges, arc);
    const model::Model model = mesh.Finish();

    model::ModelOperation operation = Begin(model);
    std::vector<model::DrawingElement> selection;
    for (const int p : c.selected) selection.push_back(edges[static_cast<std::size_t>(p)]);
    const auto group = model.GetEntities().CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const std::uint64_t contents = ContextOf(*group);

    // Every live curve of a context as the positions of its edges.
    const model::detail::ModelState& state = *model.GetState();
    // Shared by both calls of check_side, so it continues through the angle table where the first
    // call stopped. This is why the parent has to be checked before the group.
    std::size_t angle_index = 0;
    auto check_side = [&](std::uint64_t context, const std::vector<Positions>& expected, bool keeps_id) {
        std::vector<Positions> pieces;
        bool has_id = false;
        for (const std::uint64_t id : List(model, context, EntityList::Curves)) {
            const auto& slot = *state.entities[id];
            // The raw list may still name a curve that the cut has deleted; such an entry is not a
            // piece and must not use up an angle entry.
            if (slot.deleted != 0) continue;
            const auto& data = model::detail::GetPayload<model::detail::ArcCurveData>(slot.payload);
            Positions positions;
            for (const EntityId edge : data.edges) {
                const model::Edge handle(model.GetState(), edge);
                for (std::size_t p = 0; p < edges.size(); ++p) {
                    // Identifies an edge by its start point, not its id, so the check does not
                    // depend on which entities were copied. The start points along the curve are
                    // all different, so each edge matches one position. The comparison is exact,
                    // so a duplicated cut vertex must have identical coordinates.
                    if (handle.GetStart().GetPosition() == edges[p].GetStart().GetPosition()) {
                        positions.push_back(static_cast<int>(p));
                    }
                }
                // The link has to agree in both directions: the curve lists the edge, and the edge
                // names that same curve.
                EXPECT_EQ(handle.GetCurve()->GetId().value, id);
            }
            pieces.push_back(positions);
            has_id = has_id || id == curve.GetId().value;
            const auto [start, end] = c.angles[angle_index++];
            EXPECT_NEAR(data.start_angle, start, 1e-12);
            EXPECT_NEAR(data.end_angle, end, 1e-12);
            // Even a piece cut from a full circle has to be recorded as an open arc.
            EXPECT_EQ(data.full_circle, 0);
        }
        EXPECT_EQ(pieces, expected);
        EXPECT_EQ(has_id, keeps_id);
    };
    // Context 0 is the parent. Its pieces come first in the angle table, so these two calls cannot
    // be swapped.
    check_side(0, c.parent_pieces, c.parent_keeps_id);
    check_side(contents, c.group_pieces, !c.parent_keeps_id);

    // Edges in no piece are left without a curve.
    for (const model::Edge& edge : model.GetEntities().GetEdges()) {
        bool in_piece = false;
        for (const Positions& piece : c.parent_pieces) {
            for (const int p : piece) in_piece = in_piece || edge == edges[static_cast<std::size_t>(p)];
        }
        EXPECT_EQ(edge.GetCurve().has_value(), in_piece);
    }
    EXPECT_EQ(CountOf(model.GetEntities()), c.parent);
    EXPECT_EQ(CountOf(group->GetDefinition().GetEntities()), c.group);
    EXPECT_EQ(ValidationError(model), "");
}

// Names each instance after its case instead of its index. GoogleTest needs these names to be
// unique and made of letters, digits or underscores, so a new case must follow that.
INSTANTIATE_TEST_SUITE_P(Groups, CurveCut, testing::ValuesIn(kCurveCases),
                         [](const testing::TestParamInfo<CurveCase>& param) { return std::string(param.param.name); });

// A disc bounded by a 24-edge circle that is also the hole of a square face around it.
TEST(Groups, ACircleSharedWithAFaceThatStaysIsCopiedWhole) {
    std::vector<Point> points;
    for (int i = 0; i < 24; ++i) points.push_back({std::cos(i * kPi / 12), std::sin(i * kPi / 12), 0});
    for (const Point corner : {Point{-2, -2, 0}, Point{2, -2, 0}, Point{2, 2, 0}, Point{-2, 2, 0}}) {
        points.push_back(corner);
    }
    shared_mesh::SharedEdgeMesh mesh(points);
    std::vector<int> ring, hole;
    for (int i = 0; i < 24; ++i) ring.push_back(i);
    // The hole lists the same vertices backwards, so the two faces pass each shared edge in
    // opposite directions.
    for (int i = 23; i >= 0; --i) hole.push_back(i);
    const model::Face disc = mesh.Face({ring});
    mesh.Face({{24, 25, 26, 27}, hole});
    std::vector<model::Edge> edges;
    // The faces have already made these edges, so the calls pick them up again for the curve: the
    // root's 28 edges are 24 on the circle and 4 around the square.
    for (int i = 0; i < 24; ++i) edges.push_back(mesh.Edge(i, (i + 1) % 24));
    model::ModelBuilder::ArcGeometry arc;
    arc.radius = 1;
    arc.end_angle = 2 * kPi;
    arc.full_circle = true;
    const model::ArcCurve circle = mesh.Builder().AddArcCurve(mesh.Builder().GetEntities(), edges, arc);
    const model::Model model = mesh.Finish();
    // Held by value, because grouping could alter the stored payload and a reference would then
    // compare the curve with itself.
    const model::detail::ArcCurveData before =
        model::detail::GetPayload<model::detail::ArcCurveData>(model.GetState()->entities[circle.GetId().value]->payload);

    model::ModelOperation operation = Begin(model);
    const model::DrawingElement selection[] = {disc};
    const auto group = model.GetEntities().CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;

    const model::detail::ModelState& state = *model.GetState();
    const auto& kept = model::detail::GetPayload<model::detail::ArcCurveData>(state.entities[circle.GetId().value]->payload);
    EXPECT_EQ(state.entities[circle.GetId().value]->deleted, 0);
    EXPECT_TRUE(Listed(model, 0, EntityList::Curves, circle));
    EXPECT_EQ(kept.edges, before.edges);
    const auto& copies = List(model, ContextOf(*group), EntityList::Curves);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], circle.GetId().value);
    const model::ArcCurve copy(model.GetState(), EntityId{copies[0]});
    // These comparisons are exact, unlike the tolerance used for cut arcs: a curve copied whole
    // must carry the very same centre, axes and angles.
    EXPECT_EQ(copy.GetCenter(), before.center);
    EXPECT_EQ(copy.GetNormal(), before.normal);
    EXPECT_EQ(copy.GetXAxis(), before.x_axis);
    EXPECT_EQ(copy.GetStartAngle(), before.start_angle);
    EXPECT_EQ(copy.GetEndAngle(), before.end_angle);
    EXPECT_TRUE(copy.IsCircle());
    EXPECT_EQ(copy.GetEdges().size(), 24u);
    // The root still has the square with its hole: 24 + 4 vertices, as many edges, two loops and
    // one face. The group has the disc with 24 copied vertices and edges.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{28, 28, 2, 1}));
    EXPECT_EQ(CountOf(group->GetDefinition().GetEntities()), (Counts{24, 24, 1, 1}));
    EXPECT_EQ(ValidationError(model), "");
}

// ---------------------------------------------------------------------------
// Refusals, change bits and undo
// ---------------------------------------------------------------------------

TEST(Groups, RefusalsLeaveTheModelAsItWas) {
    const fixtures::GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    const model::Entities root = scene.model.GetEntities();
    const model::Entities part = scene.part_definition.GetEntities();
    const model::Face face = scene.part_face;
    // A vertex is used below under a handle that claims to be an edge, to show that the refusal
    // depends on the stored entity and not on the kind the handle states.
    const model::Vertex vertex = face.GetOuterLoop().GetEdgeUses()[0].GetStart();

    struct Case {
        const char* name;
        std::vector<model::DrawingElement> elements;
        model::Entities context;
        ModelError expected;
    };
    // SecondElementOutside begins with a valid face, so the refusal comes after an acceptable
    // element and must still change nothing. The Vertex case is inside the context, which is why
    // it is refused with code 1 and not 0.
    const Case cases[] = {
        {"Definition", {scene.part_definition}, root, {0, "element is outside the drawing context"}},
        {"OtherContext", {face}, root, {0, "element is outside the drawing context"}},
        {"SecondElementOutside", {face, scene.group}, part, {0, "element is outside the drawing context"}},
        {"Vertex", {model::DrawingElement(scene.model.GetState(), vertex.GetId(), model::EntityKind::Edge)}, part,
         {1, "unsupported container element"}},
        {"Empty", {}, part, {1, "cannot contain an empty selection"}},
    };
    for (const Case& c : cases) {
        // Each case has its own operation, which goes out of scope before the next one begins.
        // HasChanges therefore speaks for that single refusal.
        model::ModelOperation operation = Begin(scene.model);
        const auto result = c.context.CreateGroup(operation, c.elements);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
        EXPECT_FALSE(operation.HasChanges()) << c.name;
    }

    // Not the open operation, or one of another model.
    const model::DrawingElement selection[] = {face};
    // A committed operation is closed, so using it afterwards must be refused even though it
    // belonged to the right model.
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    EXPECT_EQ(part.CreateGroup(stale, selection).error(),
              (ModelError{4, "container creation requires the active operation for this model"}));
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    model::ModelOperation foreign = Begin(other.model);
    EXPECT_EQ(part.CreateComponent(foreign, selection, "Part").error().code, 4);

    // An erased element is outside too.
    model::ModelOperation erase = Begin(scene.model);
    ASSERT_TRUE(part.EraseEntity(erase, face).has_value());
    EXPECT_EQ(part.CreateGroup(erase, selection).error(), (ModelError{0, "element is outside the drawing context"}));
    erase.Abort();

    EXPECT_EQ(CountOf(part), (Counts{4, 4, 1, 1}));
    // Still the two definitions the scene began with: no refused call may leave a definition
    // behind.
    EXPECT_EQ(scene.model.GetDefinitions().size(), 2u);
    EXPECT_EQ(ValidationError(scene.model), "");
}

// A vertex elsewhere in the model holds a non-finite position (a state no edit
// makes); the strict validation at the end refuses the grouping as a whole.
TEST(Groups, AValidationFailureUndoesEveryStep) {
    const TwoSquares squares = MakeTwoSquares();
    // A reference into the live state, used to plant the bad position directly and to look at the
    // tables after the failure.
    model::detail::ModelState& state = *squares.model.GetState();
    // Copied by value, so it stays as it was while CreateGroup works on the live lists and can be
    // compared with them afterwards.
    const auto lists_before = state.contexts[0].lists;
    // New contexts are appended, so this is also the index that the group's context will take.
    const std::size_t contexts_before = state.contexts.size();
    // A corner only the grouped square uses: the group moves it, so its check runs.
    std::get<model::detail::VertexData>(state.entities[squares.vertices[0].GetId().value]->payload).position.z = NAN;

    model::ModelOperation operation = Begin(squares.model);
    const model::DrawingElement selection[] = {squares.left};
    const auto group = squares.model.GetEntities().CreateGroup(operation, selection);
    ASSERT_FALSE(group.has_value());
    EXPECT_EQ(group.error().code, 1);
    EXPECT_NE(group.error().message.find("non-finite position"), std::string::npos);
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(state.contexts[0].lists, lists_before);
    // The context made for the group keeps its place in the table after the failure but is no
    // longer live.
    EXPECT_FALSE(state.contexts[contexts_before].live);
    EXPECT_EQ(squares.model.GetDefinitions().size(), 0u);
    // The left face's loop must run over the root's edges again, including the shared one, which
    // grouping would have replaced by a copy.
    for (const model::EdgeUse& use : squares.left.GetOuterLoop().GetEdgeUses()) {
        EXPECT_TRUE(squares.model.GetEntities().Contains(use.GetEdge()));
    }

    // Puts the original coordinate back, because the final ValidationError call would otherwise
    // report the planted value instead of testing what the rollback left.
    std::get<model::detail::VertexData>(state.entities[squares.vertices[0].GetId().value]->payload).position.z = 0;
    EXPECT_EQ(CountOf(squares.model.GetEntities()), (Counts{6, 7, 2, 2}));
    EXPECT_EQ(ValidationError(squares.model), "");
}

// Cuts a plain five-edge curve in the middle, commits, and undoes it. This covers the change
// record of both contexts as well as the return of lists, curve and edge links to their earlier
// state.
TEST(Groups, BothContextsRecordTheChangeAndUndoRestoresListsAndCurves) {
    std::vector<Point> points;
    for (int i = 0; i <= 5; ++i) points.push_back({static_cast<double>(i), 0, 0});
    shared_mesh::SharedEdgeMesh mesh(points);
    std::vector<model::Edge> edges;
    for (int i = 0; i < 5; ++i) edges.push_back(mesh.Edge(i, i + 1));
    const model::Curve curve = mesh.Builder().AddCurve(mesh.Builder().GetEntities(), edges);
    const model::Model model = mesh.Finish();
    model::detail::ModelState& state = *model.GetState();
    const auto lists_before = state.contexts[0].lists;
    // A copy of the whole slot, since the cut rewrites the curve's edge list and the comparison
    // after the undo needs the earlier one.
    const model::detail::EntitySlot curve_before = *state.entities[curve.GetId().value];

    model::ModelOperation operation = Begin(model);
    // Leaves edges 0 and 4 single on either side, so the curve is shortened to three edges and the
    // undo has to restore all five.
    const model::DrawingElement selection[] = {edges[1], edges[2], edges[3]};
    const auto group = model.GetEntities().CreateGroup(operation, selection);
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const model::Entities contents = group->GetDefinition().GetEntities();
    const auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    constexpr std::uint8_t kExpected = ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds;
    EXPECT_EQ(changes->GetContextFlags(model.GetEntities()), kExpected);
    EXPECT_EQ(changes->GetContextFlags(contents), kExpected);
    // The parent and the group's own context, and no third one, count as touched.
    EXPECT_EQ(changes->GetTouchedContexts().size(), 2u);

    // The handle is const, so a temporary copy is used to call Undo; it acts on the same state
    // that is examined below.
    ASSERT_TRUE(model::Model(model).Undo().has_value());
    EXPECT_EQ(state.contexts[0].lists, lists_before);
    // The handle was taken while the group existed. Undo removes that context, so the handle must
    // report itself invalid.
    EXPECT_FALSE(contents.IsValid());
    const model::detail::EntitySlot& curve_after = *state.entities[curve.GetId().value];
    EXPECT_EQ(curve_after.deleted, 0);
    EXPECT_EQ(std::get<model::detail::CurveData>(curve_after.payload).edges,
              std::get<model::detail::CurveData>(curve_before.payload).edges);
    for (const model::Edge& edge : edges) EXPECT_EQ(edge.GetCurve()->GetId(), curve.GetId());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{6, 5, 0, 0}));
    EXPECT_EQ(ValidationError(model), "");
}

}  // namespace
