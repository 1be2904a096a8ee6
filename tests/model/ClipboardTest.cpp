// Clipboard snapshots: what a capture takes along, what a paste creates and in
// which order, how pasted containers find their definitions and materials
// (shared, remembered or copied), the refusals (which leave the model and
// the paste memory as they were), change bits and the placement preview.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/EntitySnapshot.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/src/ModelState.h"
#include "model/src/edit/SnapshotData.h"

namespace {

using model::ChangeFlags;
using model::EntityId;
using model::EntityKind;
using model::ModelError;
using model::EntitySnapshot;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

// The tests build small models, capture a selection into an EntitySnapshot, paste it back through
// an operation, and read the result through fresh handles made from the model's state and the
// pasted ids. CaptureOrDie and PasteAndCommit carry the success path and throw on failure, while
// refusal cases call Capture and PasteEntities directly to look at the error. Each PasteAndCommit
// is one undo step, which the tests that undo rely on. A snapshot also holds state that outlives a
// paste, its paste_memory keyed by the target model's serial, so the order of pastes from one
// snapshot matters.
const Transform kIdentity = Transform::Identity();

// A Model is a handle, so the by-value copy still opens the operation on the caller's model.
// value() throws when no operation could be begun, which gtest reports as a failure of the running
// test.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Paste").value(); }

// Throws instead of asserting because gtest's ASSERT macros need a function that returns void, and
// this one has to hand back the snapshot.
EntitySnapshot CaptureOrDie(const model::Entities& source, std::vector<model::DrawingElement> elements) {
    auto snapshot = EntitySnapshot::Capture(source, elements);
    if (!snapshot) throw std::runtime_error("capture failed: " + snapshot.error().message);
    return *snapshot;
}

// Keeps the order of the elements, so comparing the result with a literal list checks the paste
// order as well as the kinds.
std::vector<EntityKind> Kinds(const std::vector<model::DrawingElement>& elements) {
    std::vector<EntityKind> kinds;
    for (const model::DrawingElement& element : elements) kinds.push_back(element.GetKind());
    return kinds;
}

// Pastes inside an operation of its own and commits it; the pasted elements.
std::vector<model::DrawingElement> PasteAndCommit(const model::Model& model, const EntitySnapshot& snapshot,
                                                  const Transform& transform = kIdentity) {
    model::ModelOperation operation = Begin(model);
    auto pasted = model.GetEntities().PasteEntities(operation, snapshot, transform);
    if (!pasted) throw std::runtime_error("paste failed: " + pasted.error().message);
    // The commit comes before the return, so callers get elements of a finished operation and can
    // begin the next one at once. Without it there would be no undo step for the paste.
    if (!operation.Commit()) throw std::runtime_error("commit failed");
    return *pasted;
}

// ---------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------

TEST(Clipboard, CaptureRefusalsAreDecidedByTheFirstFailingElement) {
    const fixtures::GroupWithInstance scene = fixtures::MakeGroupWithInstance();
    const model::Entities root = scene.model.GetEntities();
    const model::Entities part = scene.part_definition.GetEntities();
    const ModelError empty{0, "Copy requires a nonempty valid selection"};
    const ModelError unsupported{0, "Unsupported clipboard element"};
    const ModelError outside{0, "Copy selection is outside the active context"};

    struct Case {
        const char* name;
        model::Entities source;
        std::vector<model::DrawingElement> elements;
        ModelError expected;
    };
    // DeadContext and NoModel pass a live group and still get the empty-selection error, so the
    // source is judged before the elements. The two cases that hold part_face and part_definition
    // differ in order alone: the error changes with the order, which shows that the check stops at
    // the first bad element. AfterAGoodOne shows that a good element in front does not rescue a
    // later bad one.
    const Case cases[] = {
        {"NoElement", root, {}, empty},
        {"DeadContext", model::Entities(scene.model.GetState(), 99), {scene.group}, empty},
        {"NoModel", model::Entities(), {scene.group}, empty},
        {"Definition", root, {scene.part_definition}, unsupported},
        {"OtherContext", root, {scene.part_face}, outside},
        {"OutsideBeforeDefinition", root, {scene.part_face, scene.part_definition}, outside},
        {"DefinitionBeforeOutside", root, {scene.part_definition, scene.part_face}, unsupported},
        {"AfterAGoodOne", part, {scene.part_face, scene.group}, outside},
    };
    for (const Case& c : cases) {
        const auto snapshot = EntitySnapshot::Capture(c.source, c.elements);
        ASSERT_FALSE(snapshot.has_value()) << c.name;
        // Compares the whole error. All three expected errors have code 0, so the message is what
        // tells them apart.
        EXPECT_EQ(snapshot.error(), c.expected) << c.name;
    }
}

TEST(Clipboard, AnEdgeOfAFaceComesWithoutTheFace) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const EntitySnapshot snapshot = CaptureOrDie(square.model.GetEntities(), {square.edges[1]});
    const EntitySnapshot::Data& data = *snapshot.GetData();
    EXPECT_EQ(data.entities.size(), 3u);  // the edge and its two vertices
    EXPECT_FALSE(data.entities.contains(square.face.GetId()));

    // The copy goes 5 m above the square so that it cannot merge with the edge it was taken from;
    // pasted in place it would add nothing to the counts.
    const auto pasted = PasteAndCommit(square.model, snapshot, Transform::Translation({0, 0, 5}));
    EXPECT_EQ(Kinds(pasted), (std::vector{EntityKind::Edge}));
    // 4 + 2 vertices and 4 + 1 edges. The last two counts stay at 1 because no second face came
    // along.
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(ValidationError(square.model), "");
}

// Loose geometry pasted where it was copied from lands on its source and
// merges with it: nothing is doubled, and the paste lists what stands there.
TEST(Clipboard, PastedInPlaceLandsOnTheSource) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const EntitySnapshot snapshot = CaptureOrDie(square.model.GetEntities(), {square.face});
    const auto pasted = PasteAndCommit(square.model, snapshot);
    EXPECT_EQ(Kinds(pasted), (std::vector{EntityKind::Face, EntityKind::Edge, EntityKind::Edge, EntityKind::Edge,
                                          EntityKind::Edge}));
    // After the merge the list has to name entities that still stand in the model; the id of a
    // copy that was merged away would fail here.
    for (const model::DrawingElement& element : pasted) EXPECT_TRUE(element.IsValid());
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{4, 4, 1, 1}));
    // With the counts unchanged, the area shows that the first listed element is the whole unit
    // face and not a degenerate remainder of the merge.
    EXPECT_NEAR(model::Face(square.model.GetState(), pasted[0].GetId()).GetArea(kIdentity), 1.0, 1e-12);
    EXPECT_EQ(ValidationError(square.model), "");
}

// ---------------------------------------------------------------------------
// Paste
// ---------------------------------------------------------------------------

TEST(Clipboard, APastedFaceComesFirstThenItsEdgesByAscendingSourceId) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // The face twice and one of its edges after it: each is pasted once.
    const EntitySnapshot snapshot =
        CaptureOrDie(square.model.GetEntities(), {square.face, square.face, square.edges[2]});
    // Roots keep the order of the selection and drop repeats: the second mention of the face is
    // gone. Edge 2 stays a root of its own although the face would bring it anyway, and this is
    // what moves it ahead of the other edges in the paste.
    EXPECT_EQ(snapshot.GetData()->roots, (std::vector{square.face.GetId(), square.edges[2].GetId()}));

    // Taken before the paste. New entities get ids from the end of the table on, so an id at or
    // above this size must belong to a copy and not to the source square.
    const std::size_t table_size = square.model.GetState()->entities.size();
    const auto pasted = PasteAndCommit(square.model, snapshot, Transform::Translation({0, 0, 5}));
    ASSERT_EQ(pasted.size(), 5u);
    EXPECT_EQ(Kinds(pasted), (std::vector{EntityKind::Face, EntityKind::Edge, EntityKind::Edge, EntityKind::Edge,
                                          EntityKind::Edge}));
    for (const model::DrawingElement& element : pasted) EXPECT_GE(element.GetId().value, table_size);
    // Roots first (the face, then edge 2), then edges 0, 1 and 3 in source order.
    const model::Face face(square.model.GetState(), pasted[0].GetId());
    // The outer loop lists the copied edges in loop order, independent of the order of the pasted
    // list. uses[i] is the copy of source edge i, which lets the checks below map each list
    // position back to its source edge.
    const auto uses = face.GetOuterLoop().GetEdgeUses();
    ASSERT_EQ(uses.size(), 4u);
    EXPECT_EQ(pasted[1].GetId(), uses[2].GetEdge().GetId());
    EXPECT_EQ(pasted[2].GetId(), uses[0].GetEdge().GetId());
    EXPECT_EQ(pasted[3].GetId(), uses[1].GetEdge().GetId());
    EXPECT_EQ(pasted[4].GetId(), uses[3].GetEdge().GetId());
    EXPECT_EQ(uses[0].GetStart().GetPosition(), (Point{0, 0, 5}));
    EXPECT_NEAR(face.GetArea(kIdentity), 1.0, 1e-12);

    // Twice the source's 4, 4, 1, 1. Edge 2 was reachable both as a root and through the face, and
    // a second copy of it would give 9 edges.
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{8, 8, 2, 2}));
    EXPECT_EQ(ValidationError(square.model), "");
}

// A chain of three edges along the x axis forms one curve. Copying two of the edges gives plain
// edges, while copying all three gives a new curve of three.
TEST(Clipboard, ACurveComesOnlyWithAllItsEdges) {
    struct Case {
        const char* name;
        std::vector<int> edges;
        bool curve;
    };
    // AllEdges lists the edges out of chain order on purpose: what counts is that the set is
    // complete, not how it was selected.
    const Case cases[] = {{"SomeEdges", {0, 1}, false}, {"AllEdges", {2, 0, 1}, true}};
    for (const Case& c : cases) {
        shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        std::vector<model::Edge> edges{mesh.Edge(0, 1), mesh.Edge(1, 2), mesh.Edge(2, 3)};
        mesh.Builder().AddCurve(mesh.Builder().GetEntities(), edges);
        const model::Model model = mesh.Finish();
        std::vector<model::DrawingElement> selection;
        for (const int i : c.edges) selection.push_back(edges[static_cast<std::size_t>(i)]);

        const auto pasted =
            PasteAndCommit(model, CaptureOrDie(model.GetEntities(), selection), Transform::Translation({0, 1, 0}));
        ASSERT_EQ(pasted.size(), c.edges.size()) << c.name;
        for (const model::DrawingElement& element : pasted) {
            // An edge reports its curve as an optional, so the same loop covers both cases, and
            // the edge count is read only where a curve exists.
            const auto curve = model::Edge(model.GetState(), element.GetId()).GetCurve();
            EXPECT_EQ(curve.has_value(), c.curve) << c.name;
            if (curve) {
                EXPECT_EQ(curve->GetEdges().size(), 3u) << c.name;
            }
        }
        // The source chain has 4 vertices. Copying three joined edges adds 4 more, making 8;
        // copying the first two adds 3, making 7, because neighbouring copies share their common
        // vertex.
        const std::size_t vertices = c.curve ? 8 : 7;
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{vertices, 3 + c.edges.size(), 0, 0})) << c.name;
        // Counts has no figure for curves, so the root context's own list is read. It holds 2 when
        // the copy got a curve and 1 when just the source's is there, which also shows that a
        // partial copy leaves the source curve alone.
        EXPECT_EQ(model.GetState()->contexts[0].List(model::detail::EntityList::Curves).size(), c.curve ? 2u : 1u)
            << c.name;
        EXPECT_EQ(ValidationError(model), "") << c.name;
    }
}

TEST(Clipboard, CopiesKeepMaterialsNamesAndHiddenFlags) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    const model::Material blue = builder.AddMaterial("Blue", {0, 0, 1, 1});
    const fixtures::PolygonFace square =
        fixtures::AddPolygonFace(builder, root, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    const model::Vertex a = builder.AddVertex(root, {3, 0, 0});
    const model::Vertex b = builder.AddVertex(root, {4, 0, 0});
    // The flags make the edge soft and hidden, the two that are checked on the copy below.
    const model::Edge edge = builder.AddEdge(root, a, b, blue, {1, 0, 1});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Box");
    const model::Group group = builder.AddGroup(root, "Named", definition, kIdentity, red, true);
    const model::Model model = builder.Finish().value();
    {
        // The inner scope ends this operation before PasteAndCommit begins its own on the same
        // model.
        model::ModelOperation paint = Begin(model);
        ASSERT_TRUE(model::DrawingElement(square.face).PaintMaterial(paint, red, false).has_value());
        ASSERT_TRUE(model::DrawingElement(square.face).SetHidden(paint, true).has_value());
        ASSERT_TRUE(paint.Commit().has_value());
    }

    const auto pasted = PasteAndCommit(model, CaptureOrDie(model.GetEntities(), {square.face, edge, group}),
                                       Transform::Translation({0, 0, 5}));
    // Three roots in the order of the selection (face, edge, group), then the four edges that the
    // face brings along: 3 + 4 = 7. The indices 0 to 2 used below rest on this order.
    ASSERT_EQ(pasted.size(), 7u);
    const model::Face face(model.GetState(), pasted[0].GetId());
    EXPECT_EQ(face.GetMaterial(), red);
    EXPECT_TRUE(face.IsHidden());
    const model::Edge edge_copy(model.GetState(), pasted[1].GetId());
    EXPECT_EQ(edge_copy.GetMaterial(), blue);
    EXPECT_TRUE(edge_copy.IsHidden());
    EXPECT_TRUE(edge_copy.IsSoft());
    const model::Group group_copy(model.GetState(), pasted[2].GetId());
    EXPECT_EQ(group_copy.GetName(), "Named");
    EXPECT_EQ(group_copy.GetMaterial(), red);
    EXPECT_TRUE(group_copy.IsHidden());
    EXPECT_EQ(group_copy.GetDefinition().GetName(), "Box");
    // The copied group has a definition of its own that merely carries the same name, so editing
    // one group does not reach the other.
    EXPECT_NE(group_copy.GetDefinition(), definition);
    // Within one model the copies refer to the existing materials, so there are still just Red and
    // Blue.
    EXPECT_EQ(model.GetMaterials().size(), 2u);
    // The source root has 6 vertices (4 of the square, 2 of the loose edge) and 5 edges, and the
    // paste doubles both. The groups add nothing here because their contents belong to their
    // definitions.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{12, 10, 2, 2}));
    EXPECT_EQ(ValidationError(model), "");
}

// An instance of "Part" made in its own operation, so that undoing that
// operation leaves the snapshot's definition id dead in the model.
struct MadeComponent {
    model::Model model;
    model::ComponentInstance instance;
};

// Builds the square first and turns its face into a component in a second step, so one Undo takes
// back the component and leaves the square. Returning the model handle keeps the model alive after
// the local fixture is gone.
MadeComponent MakeComponent() {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    const model::DrawingElement selection[] = {square.face};
    const auto instance = square.model.GetEntities().CreateComponent(operation, selection, "Part");
    // The commit runs inside the condition and is tried only if the component was created; both
    // have to succeed before the handles are returned.
    if (!instance || !operation.Commit()) throw std::runtime_error("component could not be made");
    return {square.model, *instance};
}

TEST(Clipboard, InstancesShareTheLiveDefinitionOrTheRememberedCopy) {
    MadeComponent made = MakeComponent();
    const model::Model& model = made.model;
    const model::ComponentDefinition part = made.instance.GetDefinition();
    const EntitySnapshot snapshot = CaptureOrDie(model.GetEntities(), {made.instance});

    // Into its own model: the live definition both times.
    for (int i = 0; i < 2; ++i) {
        // Offsets of 2 m and 4 m set the instances side by side.
        const auto pasted = PasteAndCommit(model, snapshot, Transform::Translation({2.0 * (i + 1), 0, 0}));
        EXPECT_EQ(model::ComponentInstance(model.GetState(), pasted[0].GetId()).GetDefinition(), part);
    }
    EXPECT_EQ(model.GetDefinitions().size(), 1u);

    // Once the definition's creation is undone, a copy is made and then reused.
    model::Model history = model;
    // Three steps back: the two pastes above, then the creation of the component. history is
    // another handle to the same model, so the undo shows in model and in part as well.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.Undo().has_value());
    EXPECT_TRUE(part.IsDeleted());
    // The snapshot still names the dead definition, so the paste has to rebuild it from the
    // captured data. The second paste below finds that rebuilt copy through the paste memory.
    const auto first = PasteAndCommit(model, snapshot);
    const model::ComponentDefinition copy = model::ComponentInstance(model.GetState(), first[0].GetId()).GetDefinition();
    EXPECT_NE(copy, part);
    EXPECT_EQ(copy.GetName(), "Part");
    const auto second = PasteAndCommit(model, snapshot);
    EXPECT_EQ(model::ComponentInstance(model.GetState(), second[0].GetId()).GetDefinition(), copy);

    // Deleted definitions are not listed, so the one counted is the copy. The two instances are
    // likewise those of the last two pastes, as the earlier ones were undone.
    EXPECT_EQ(model.GetDefinitions().size(), 1u);
    EXPECT_EQ(model.GetEntities().GetComponentInstances().size(), 2u);
    EXPECT_EQ(CountOf(copy.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(model), "");
}

TEST(Clipboard, IntoAnotherModelDefinitionsAndMaterialsAreMadeOnceUntilUndone) {
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddPolygonFace(builder, part.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    const model::ComponentInstance instance =
        builder.AddComponentInstance(builder.GetEntities(), "", part, kIdentity, red);
    const model::Model source = builder.Finish().value();
    const EntitySnapshot snapshot = CaptureOrDie(source.GetEntities(), {instance});

    fixtures::UnitSquare target = fixtures::MakeUnitSquare();
    // Both pastes use the identity and land on the same spot. Instances do not merge as loose
    // geometry does, so each paste yields its own instance, with the definition and material
    // shared between them.
    const auto first = PasteAndCommit(target.model, snapshot);
    const auto second = PasteAndCommit(target.model, snapshot);
    const model::ComponentInstance a(target.model.GetState(), first[0].GetId());
    const model::ComponentInstance b(target.model.GetState(), second[0].GetId());
    EXPECT_EQ(a.GetDefinition(), b.GetDefinition());
    EXPECT_EQ(a.GetMaterial(), b.GetMaterial());
    EXPECT_EQ(a.GetMaterial()->GetName(), "Red");
    EXPECT_EQ(target.model.GetDefinitions().size(), 1u);
    EXPECT_EQ(target.model.GetMaterials().size(), 1u);
    // One entry for the definition and one for the material. The second paste reused them, so it
    // added none, and the instances themselves are not remembered.
    EXPECT_EQ(snapshot.GetData()->paste_memory.at(target.model.GetSerial()).size(), 2u);
    const model::ComponentDefinition first_definition = a.GetDefinition();
    const std::optional<model::Material> first_material = a.GetMaterial();

    // Undoing both pastes kills the copies: the next paste makes new ones.
    ASSERT_TRUE(target.model.Undo().has_value());
    ASSERT_TRUE(target.model.Undo().has_value());
    // The memory still names the two undone copies. A remembered id counts only while its entity
    // is alive, so this paste makes a new definition and a new material.
    const auto third = PasteAndCommit(target.model, snapshot);
    const model::ComponentInstance c(target.model.GetState(), third[0].GetId());
    EXPECT_TRUE(first_definition.IsDeleted());
    EXPECT_NE(c.GetDefinition(), first_definition);
    EXPECT_NE(c.GetMaterial(), first_material);
    EXPECT_EQ(target.model.GetDefinitions().size(), 1u);
    EXPECT_EQ(target.model.GetMaterials().size(), 1u);
    EXPECT_EQ(CountOf(c.GetDefinition().GetEntities()), (Counts{3, 3, 1, 1}));
    // The target's own square is unchanged: the pasted triangle lies in the new definition, not in
    // the root context.
    EXPECT_EQ(CountOf(target.model.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(target.model), "");
}

TEST(Clipboard, GroupsGetNewDefinitionsSharedOnlyWithinOnePaste) {
    model::ModelBuilder builder;
    const model::ComponentDefinition shared = builder.AddComponentDefinition("Shared");
    fixtures::AddPolygonFace(builder, shared.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    // Gives the definition something that a capture leaves behind: the copy made below has the
    // triangle but no guide.
    builder.AddGuide(shared.GetEntities(), {0, 0, 0}, {0, 0, 1});
    const model::Group first = builder.AddGroup(builder.GetEntities(), "", shared, kIdentity);
    const model::Group second = builder.AddGroup(builder.GetEntities(), "", shared, Transform::Translation({2, 0, 0}));
    const model::Model model = builder.Finish().value();
    const EntitySnapshot snapshot = CaptureOrDie(model.GetEntities(), {first, second});

    const auto pasted = PasteAndCommit(model, snapshot);
    ASSERT_EQ(pasted.size(), 2u);
    const model::ComponentDefinition copy = model::Group(model.GetState(), pasted[0].GetId()).GetDefinition();
    EXPECT_NE(copy, shared);
    // Two groups that shared a definition in the source share the one new copy within a paste, so
    // the link between them survives.
    EXPECT_EQ(model::Group(model.GetState(), pasted[1].GetId()).GetDefinition(), copy);
    EXPECT_TRUE(copy.GetEntities().GetGuides().empty());
    EXPECT_EQ(CountOf(copy.GetEntities()), (Counts{3, 3, 1, 1}));

    const auto again = PasteAndCommit(model, snapshot);
    // The paste memory does not serve groups: pasting the same snapshot again makes another
    // definition, where an instance would reuse the live one.
    EXPECT_NE(model::Group(model.GetState(), again[0].GetId()).GetDefinition(), copy);
    // The source definition plus one copy for each of the two pastes: 1 + 2 = 3. The groups are
    // the 2 originals plus 2 per paste: 2 + 4 = 6.
    EXPECT_EQ(model.GetDefinitions().size(), 3u);
    EXPECT_EQ(model.GetEntities().GetGroups().size(), 6u);
    EXPECT_EQ(ValidationError(model), "");
}

TEST(Clipboard, PasteRefusalsLeaveTheModelAndThePasteMemory) {
    model::ModelBuilder builder;
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddPolygonFace(builder, part.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    const model::ComponentInstance instance = builder.AddComponentInstance(builder.GetEntities(), "", part, kIdentity);
    // A 1e-6 m edge, which a scale of 1e-4 collapses below 1e-9 m.
    const model::Edge tiny = fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1e-6, 0, 0}).edge;
    const model::Model source = builder.Finish().value();
    // The instance is selected along with the edge so that there is a definition which a refused
    // paste could wrongly leave in the target or in the memory.
    const EntitySnapshot snapshot = CaptureOrDie(source.GetEntities(), {instance, tiny});
    fixtures::UnitSquare target = fixtures::MakeUnitSquare();
    const model::Entities root = target.model.GetEntities();

    // Scaling z by 0 flattens space and makes the transform impossible to invert. The infinite one
    // fails the other half of the same check, finiteness, hence the shared message.
    const Transform singular = Transform::Scaling(1, 1, 0);
    const Transform infinite = Transform::Translation({INFINITY, 0, 0});
    struct Case {
        const char* name;
        Transform transform;
        ModelError expected;
    };
    const Case cases[] = {
        {"Singular", singular, {2, "Paste requires a finite invertible transform"}},
        {"NotFinite", infinite, {2, "Paste requires a finite invertible transform"}},
        {"Collapse", Transform::Scaling(1e-4, 1e-4, 1e-4), {1, "move would collapse an edge"}},
    };
    for (const Case& c : cases) {
        model::ModelOperation operation = Begin(target.model);
        const auto pasted = root.PasteEntities(operation, snapshot, c.transform);
        ASSERT_FALSE(pasted.has_value()) << c.name;
        EXPECT_EQ(pasted.error(), c.expected) << c.name;
        // The refused paste has to take back whatever it had begun, so that the caller's still
        // open operation is as it was before the call.
        EXPECT_FALSE(operation.HasChanges()) << c.name;
    }
    // The failed transform step created the memory entry but left it empty.
    EXPECT_TRUE(snapshot.GetData()->paste_memory.at(target.model.GetSerial()).empty());

    // An operation of the right model that is no longer active, because it has been committed.
    model::ModelOperation stale = Begin(target.model);
    ASSERT_TRUE(stale.Commit().has_value());
    EXPECT_EQ(root.PasteEntities(stale, snapshot, kIdentity).error(),
              (ModelError{4, "Paste requires the active destination operation"}));
    // The opposite case: this operation is active but belongs to the source model, while root lies
    // in the target.
    model::ModelOperation foreign = Begin(source);
    EXPECT_EQ(root.PasteEntities(foreign, snapshot, kIdentity).error().code, 4);

    EXPECT_EQ(target.model.GetDefinitions().size(), 0u);
    EXPECT_EQ(CountOf(root), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(target.model), "");
}

TEST(Clipboard, APasteRecordsItsContextAndEachNewDefinition) {
    model::ModelBuilder builder;
    const model::ComponentDefinition inner = builder.AddComponentDefinition("Inner");
    fixtures::AddPolygonFace(builder, inner.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", inner, kIdentity);
    const model::Model model = builder.Finish().value();
    const EntitySnapshot snapshot = CaptureOrDie(model.GetEntities(), {group});

    // Written out instead of using PasteAndCommit because the test needs the change record that
    // Commit returns.
    model::ModelOperation operation = Begin(model);
    const auto pasted = model.GetEntities().PasteEntities(operation, snapshot, Transform::Translation({0, 3, 0}));
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    const model::Group copy(model.GetState(), (*pasted)[0].GetId());
    const auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    constexpr std::uint8_t kExpected = ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds;
    EXPECT_EQ(changes->GetContextFlags(model.GetEntities()), kExpected);
    EXPECT_EQ(changes->GetContextFlags(copy.GetDefinition().GetEntities()), kExpected);
    // The source definition was read but not changed, so it carries no flags; only the root
    // context and the new definition do.
    EXPECT_EQ(changes->GetContextFlags(inner.GetEntities()), 0);
    // The paste transform goes into the placement of the group. The geometry inside the copied
    // definition keeps its own coordinates.
    EXPECT_EQ(copy.GetTransformation(), Transform::Translation({0, 3, 0}));
    EXPECT_EQ(CountOf(copy.GetDefinition().GetEntities()), (Counts{3, 3, 1, 1}));
    EXPECT_EQ(ValidationError(model), "");
}

// ---------------------------------------------------------------------------
// Preview
// ---------------------------------------------------------------------------

TEST(Clipboard, ThePreviewDrawsEdgesOfFacesAndInstances) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const EntitySnapshot face = CaptureOrDie(square.model.GetEntities(), {square.face});
    const std::vector<Point> points = face.GetPreview(square.model.GetEntities(), Transform::Translation({0, 0, 2}));
    // The preview is a flat list with two points per edge: 4 edges give 8 points. Points 0 and 1
    // are the ends of the first edge, already moved by the transform.
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[0], (Point{0, 0, 2}));
    EXPECT_EQ(points[1], (Point{1, 0, 2}));

    // An instance previews its live definition in its own model, which has
    // gained an edge since the capture; a gone target shows the snapshot.
    MadeComponent made = MakeComponent();
    const EntitySnapshot instance = CaptureOrDie(made.model.GetEntities(), {made.instance});
    {
        model::ModelOperation operation = Begin(made.model);
        // The new edge stands apart from the square, so it adds exactly 2 vertices and 1 edge to
        // the definition.
        ASSERT_TRUE(made.instance.GetDefinition().GetEntities().InsertEdge(operation, {0, 0, 1}, {0, 0, 2}, {}));
        ASSERT_TRUE(operation.Commit().has_value());
    }
    // Five live edges give 10 points. The snapshot alone, taken before the insertion, would give
    // 8.
    EXPECT_EQ(instance.GetPreview(made.model.GetEntities(), kIdentity).size(), 10u);
    // Declared outside the block so that this handle outlasts the model it points into.
    model::Entities gone;
    {
        const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
        gone = other.model.GetEntities();
        // In a foreign model the definition from the capture is not there to look up, so the
        // preview draws the 4 captured edges.
        EXPECT_EQ(instance.GetPreview(gone, kIdentity).size(), 8u);
    }
    // The same handle after its model has ended. Index 2 is the start of the second edge, (1, 0,
    // 0) in the snapshot and (2, 0, 0) after scaling by 2.
    EXPECT_EQ(instance.GetPreview(gone, Transform::Scaling(2, 2, 2))[2], (Point{2, 0, 0}));
    EXPECT_EQ(CountOf(made.instance.GetDefinition().GetEntities()), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(ValidationError(made.model), "");
}

}  // namespace
