// Drawing-context collections: per-kind lists, the container merge order,
// membership, and how dead models, contexts and entries read.
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "StateAccess.h"

namespace {

using model::EntityId;
using Affine = cgmath::Affine3<double>;

// Reads contexts through Entities handles and compares the lists by kind, the merged walk over
// containers and the answers of Contains with what was built. ContainerIds runs the container
// iterator to its end and keeps the ids in the order visited, so one comparison checks both order
// and completeness. A handle does not keep its model open: tests close the model first and then
// expect empty lists instead of a failure. Others erase a single slot or switch a context off
// directly in the state, to see how the lists read with nothing else tidied up.
std::vector<std::uint64_t> ContainerIds(const model::Entities& entities) {
    std::vector<std::uint64_t> ids;
    for (auto it = entities.BeginContainers(); !it.AtEnd(); ++it) ids.push_back((*it).GetId().value);
    return ids;
}

// Root: definition 0, filler vertices, instances 3 and 7, groups 5 and 9.
struct Interleaved {
    model::Model model;
    model::ComponentInstance instance7;
};

// Ids follow the order of creation, so the calls must stay in this order: the definition is 0, the
// vertices take 1, 2, 4, 6 and 8, and the containers land on 3, 5, 7 and 9. The names "3" to "9"
// repeat those ids. Instances and groups alternate, so listing one kind after the other would give
// 3, 7, 5, 9 and fail the test.
Interleaved MakeInterleavedContainers() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition definition = builder.AddComponentDefinition("D");
    builder.AddVertex(root, {0, 0, 0});
    builder.AddVertex(root, {1, 0, 0});
    builder.AddComponentInstance(root, "3", definition, Affine::Identity());
    builder.AddVertex(root, {2, 0, 0});
    builder.AddGroup(root, "5", definition, Affine::Identity());
    builder.AddVertex(root, {3, 0, 0});
    const model::ComponentInstance seven = builder.AddComponentInstance(root, "7", definition, Affine::Identity());
    builder.AddVertex(root, {4, 0, 0});
    builder.AddGroup(root, "9", definition, Affine::Identity());
    return Interleaved{builder.Finish().value(), seven};
}

TEST(EntitiesContainers, MergeInstancesAndGroupsInIdOrderSkippingErased) {
    Interleaved fixture = MakeInterleavedContainers();
    const model::Entities root = fixture.model.GetEntities();
    EXPECT_EQ(ContainerIds(root), (std::vector<std::uint64_t>{3, 5, 7, 9}));
    auto it = root.BeginContainers();
    EXPECT_EQ((*it).GetKind(), model::EntityKind::ComponentInstance);
    ++it;
    EXPECT_EQ((*it).GetKind(), model::EntityKind::Group);

    // Erases the second of the two instances, so the walk has to step over it in the middle and
    // still reach group 9.
    model_test::EraseSlot(fixture.model, fixture.instance7);
    EXPECT_EQ(ContainerIds(root), (std::vector<std::uint64_t>{3, 5, 9}));
}

TEST(EntitiesContainers, IteratorOfAClosedModelStartsAtItsEnd) {
    // Declared outside the block so that it outlives the fixture, whose model closes at the inner
    // brace.
    model::Entities root;
    {
        Interleaved fixture = MakeInterleavedContainers();
        root = fixture.model.GetEntities();
    }
    EXPECT_TRUE(root.BeginContainers().AtEnd());
}

TEST(EntitiesLists, ListsHoldLiveEntriesInIdOrderWithTheirKinds) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const model::Entities root = square.model.GetEntities();
    EXPECT_TRUE(root.IsValid());
    EXPECT_EQ(root.GetVertices().size(), 4u);
    EXPECT_EQ(root.GetEdges().size(), 4u);
    EXPECT_EQ(root.GetLoops().size(), 1u);
    ASSERT_EQ(root.GetFaces().size(), 1u);
    EXPECT_EQ(root.GetFaces()[0], square.face);

    const std::vector<model::DrawingElement> elements = root.GetElements();
    // Four edges and one face. Vertices and the loop have lists of their own and are no drawing
    // elements, so they are left out.
    ASSERT_EQ(elements.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(elements[i].GetKind(), model::EntityKind::Edge);
    EXPECT_EQ(elements[4].GetKind(), model::EntityKind::Face);
    // Strictly rising ids also rule out an element listed twice.
    for (std::size_t i = 1; i < elements.size(); ++i) EXPECT_LT(elements[i - 1].GetId(), elements[i].GetId());
}

TEST(EntitiesLists, AnErasedEdgeIsMissingFromEdgesAndElements) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model_test::EraseSlot(square.model, square.edges[1]);
    const model::Entities root = square.model.GetEntities();
    const std::vector<model::Edge> edges = root.GetEdges();
    ASSERT_EQ(edges.size(), 3u);
    for (const model::Edge& edge : edges) EXPECT_NE(edge, square.edges[1]);
    // Three edges and the face. Erasing the slot takes out that edge alone, so the face is still
    // listed although its boundary has lost a side.
    EXPECT_EQ(root.GetElements().size(), 4u);
}

TEST(EntitiesLists, ContainersAndGuidesAreListedByKind) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    const model::Entities root = nested.model.GetEntities();
    ASSERT_EQ(root.GetGroups().size(), 1u);
    EXPECT_EQ(root.GetGroups()[0], nested.group);
    // Lists do not look inside containers: the instance sits one level down, in the contents of
    // the group's definition.
    EXPECT_TRUE(root.GetComponentInstances().empty());
    const std::vector<model::ComponentInstance> instances = nested.group_definition.GetEntities().GetComponentInstances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].GetKind(), model::EntityKind::ComponentInstance);
    EXPECT_TRUE(root.GetGuides().empty());
}

TEST(EntitiesLists, ClosedModelAndOutOfRangeIndexReadAsEmpty) {
    // Held in an optional so that reset() can close the model while the handles taken from it stay
    // in scope.
    std::optional<fixtures::UnitSquare> square = fixtures::MakeUnitSquare();
    // An index equal to the number of contexts is the first one past the end.
    const model::Entities beyond(square->model.GetState(), square->model.GetState()->contexts.size());
    const model::Entities root = square->model.GetEntities();
    const model::Entity face = square->face;
    EXPECT_FALSE(beyond.IsValid());
    EXPECT_TRUE(beyond.GetElements().empty());
    EXPECT_FALSE(beyond.GetBounds().has_value());
    EXPECT_FALSE(beyond.Contains(face));

    square.reset();
    EXPECT_FALSE(root.IsValid());
    EXPECT_TRUE(root.GetVertices().empty());
    EXPECT_TRUE(root.GetElements().empty());
    EXPECT_FALSE(root.GetBounds().has_value());
    EXPECT_FALSE(root.Contains(face));
}

TEST(EntitiesLists, ADeadContextReadsAsEmpty) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    const model::Entities part = nested.part_definition.GetEntities();
    // Clears just the flag. The context keeps its index and its lists, so they read as empty only
    // if each reader checks the flag first.
    nested.model.GetState()->contexts[part.GetIndex()].live = false;
    EXPECT_FALSE(part.IsValid());
    EXPECT_TRUE(part.GetFaces().empty());
    EXPECT_TRUE(part.GetElements().empty());
    EXPECT_FALSE(part.Contains(nested.part_face));
}

TEST(EntitiesContains, AnswersByContextAndModel) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    // Built by the same calls as the first model, so its entities have the same ids. The last row
    // then differs from the second in nothing but the model, which an id comparison alone would
    // miss.
    const fixtures::GroupWithInstance other = fixtures::MakeGroupWithInstance();
    const model::Entities root = nested.model.GetEntities();
    const model::Entities part = nested.part_definition.GetEntities();
    const model::Vertex nested_vertex = part.GetVertices()[0];
    const model::Loop nested_loop = part.GetLoops()[0];
    const model::EdgeUse nested_use = nested_loop.GetEdgeUses()[0];

    struct Row {
        const char* what;
        model::Entities context;
        model::Entity entity;
        bool expected;
    };
    // An entity belongs to the context that holds it directly, so the root does not contain a
    // vertex of a nested part. A group lies where it is placed and not in its own contents. A
    // component definition lies in no context at all, neither the root nor the one it owns.
    const Row rows[] = {
        {"nested vertex in root", root, nested_vertex, false},
        {"nested vertex in its own context", part, nested_vertex, true},
        {"nested face (element list)", part, nested.part_face, true},
        {"nested loop", part, nested_loop, true},
        {"nested edge use", part, nested_use, true},
        {"group in root", root, nested.group, true},
        {"group in its own definition", nested.group_definition.GetEntities(), nested.group, false},
        {"instance in the group's definition", nested.group_definition.GetEntities(), nested.instance, true},
        {"definition in root", root, nested.part_definition, false},
        {"definition in its own context", part, nested.part_definition, false},
        {"same id in another model", other.part_definition.GetEntities(), nested_vertex, false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.context.Contains(row.entity), row.expected) << row.what;
}

TEST(EntitiesContains, MaterialsAndGuidesAnswerByTheirOwnLists) {
    model::ModelBuilder builder;
    const model::Material material = builder.AddMaterial("Red", {1, 0, 0, 1});
    const model::Guide guide = builder.AddGuide(builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Model model = builder.Finish().value();
    // A material belongs to the model as a whole, so even the root context does not contain it. A
    // guide is added to a context and is found there.
    EXPECT_FALSE(model.GetEntities().Contains(material));
    EXPECT_TRUE(model.GetEntities().Contains(guide));
    EXPECT_EQ(model.GetEntities().GetGuides().size(), 1u);
}

}  // namespace
