// The model builder's adding operations: registration in lists, back-links,
// and misuse that is recorded (first error kept) without stopping the build.
#include <functional>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace {

using model::EntityId;
using model::ModelError;
using model::detail::EntityList;
using Affine = cgmath::Affine3<double>;

TEST(ModelBuilder, EmptyBuilderFinishesIntoAnEmptyModelWithTheGivenUnit) {
    // Only the length unit is given, so the 3 decimals checked below are a default. The single
    // context is the root, which exists without any definition.
    model::ModelBuilder builder(2);
    const model::Model model = builder.Finish().value();
    EXPECT_EQ(model.GetLengthUnit(), 2u);
    EXPECT_EQ(model.GetUnitSettings().decimals, 3u);
    EXPECT_EQ(model.GetState()->contexts.size(), 1u);
    EXPECT_TRUE(model.GetEntities().IsValid());
    EXPECT_EQ(model.GetRevision(), 0u);
}

TEST(ModelBuilderMisuse, VertexInAnotherModelsContextIsCreatedButListedNowhere) {
    model::ModelBuilder other;
    model::ModelBuilder builder;
    // The vertex gets its slot in this builder's state even though the context belongs to the
    // other one. It can be read through its handle, but neither root lists it.
    const model::Vertex vertex = builder.AddVertex(other.GetEntities(), {1, 2, 3});

    EXPECT_TRUE(vertex.IsValid());
    EXPECT_EQ(vertex.GetPosition(), (cgmath::Point3<double>{1, 2, 3}));
    EXPECT_TRUE(builder.GetEntities().GetVertices().empty());
    EXPECT_TRUE(other.GetEntities().GetVertices().empty());

    const auto result = builder.Finish();
    ASSERT_FALSE(result.has_value());
    // The entity ids stay empty because no entity is at fault. The related id carries the index of
    // the refused context, here 0 for the other builder's root.
    EXPECT_EQ(result.error(), (ModelError{ModelError::kInvalidArgument,
                                          "drawing context does not belong to this model builder", {}, {EntityId{0}}}));
}

TEST(ModelBuilderMisuse, ContextIndexBeyondTheContextsIsRefusedWithThatIndex) {
    model::ModelBuilder builder;
    // This handle points to the builder's own state, so only its index is wrong: a new builder has
    // just context 0.
    const model::Entities beyond(builder.GetEntities().GetModelState(), 3);
    builder.AddGuide(beyond, {0, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(builder.GetPendingError().has_value());
    EXPECT_EQ(builder.GetPendingError()->related_ids, std::vector<EntityId>{EntityId{3}});
}

TEST(ModelBuilderMisuse, ForeignHandlesAreReportedWithTheirLabelAndId) {
    model::ModelBuilder other;
    // Ids are slot indices that start afresh in each builder, so this vertex has the same id as
    // the first vertex of a builder under test. The id alone cannot reveal a foreign handle; the
    // state behind it must be compared.
    const model::Vertex foreign_vertex = other.AddVertex(other.GetEntities(), {0, 0, 0});
    const model::Material foreign_material = other.AddMaterial("M", {});
    const model::ComponentDefinition foreign_definition = other.AddComponentDefinition("D");

    struct Row {
        const char* message;
        std::function<void(model::ModelBuilder&)> misuse;
    };
    const Row rows[] = {
        {"edge start uses an entity from another model",
         [&](model::ModelBuilder& b) {
             b.AddEdge(b.GetEntities(), foreign_vertex, b.AddVertex(b.GetEntities(), {1, 0, 0}));
         }},
        {"edge end uses an entity from another model",
         [&](model::ModelBuilder& b) {
             b.AddEdge(b.GetEntities(), b.AddVertex(b.GetEntities(), {1, 0, 0}), foreign_vertex);
         }},
        {"edge material uses an entity from another model",
         [&](model::ModelBuilder& b) {
             const model::Vertex v = b.AddVertex(b.GetEntities(), {1, 0, 0});
             // Using one vertex for both ends would also fail validation, but Finish returns the
             // recorded misuse first, so the material error is the one seen.
             b.AddEdge(b.GetEntities(), v, v, foreign_material);
         }},
        {"face front material uses an entity from another model",
         [&](model::ModelBuilder& b) { b.AddFace(b.GetEntities(), {}, foreign_material); }},
        {"group definition uses an entity from another model",
         [&](model::ModelBuilder& b) { b.AddGroup(b.GetEntities(), "", foreign_definition, Affine::Identity()); }},
        {"component instance definition uses an entity from another model",
         [&](model::ModelBuilder& b) {
             b.AddComponentInstance(b.GetEntities(), "", foreign_definition, Affine::Identity());
         }},
    };
    for (const Row& row : rows) {
        // Each row needs a new builder, since a builder keeps its first misuse and would report
        // that for every later row.
        model::ModelBuilder builder;
        row.misuse(builder);
        const auto result = builder.Finish();
        ASSERT_FALSE(result.has_value()) << row.message;
        EXPECT_EQ(result.error().code, ModelError::kInvalidArgument);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_EQ(result.error().ids.size(), 1u) << row.message;
    }
}

TEST(ModelBuilderMisuse, TheFirstMisuseIsKeptAndBothEntitiesExist) {
    model::ModelBuilder other;
    const model::Vertex foreign = other.AddVertex(other.GetEntities(), {0, 0, 0});
    model::ModelBuilder builder;
    const model::Vertex own = builder.AddVertex(builder.GetEntities(), {1, 0, 0});
    // The two edges are wrong at different ends, so the message tells which misuse was kept: "edge
    // start" for the first edge, "edge end" for the second.
    const model::Edge first = builder.AddEdge(builder.GetEntities(), foreign, own);
    const model::Edge second = builder.AddEdge(builder.GetEntities(), own, foreign);

    EXPECT_TRUE(first.IsValid());
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(builder.GetEntities().GetEdges().size(), 2u);
    // A refused Finish neither uses up the builder nor clears the error, so the second attempt
    // must give the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto result = builder.Finish();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "edge start uses an entity from another model");
        EXPECT_EQ(result.error().ids, std::vector<EntityId>{foreign.GetId()});
    }
}

TEST(ModelBuilderUnits, InvalidSettingsAreReturnedNotRecorded) {
    model::ModelBuilder builder;
    // The caller gets this refusal directly and no pending error is left, so the build can go on
    // with valid settings and still finish.
    const auto refused = builder.SetUnitSettings({6, 3, 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (ModelError{ModelError::kOperationState, "Invalid unit settings"}));
    EXPECT_FALSE(builder.GetPendingError().has_value());

    ASSERT_TRUE(builder.SetUnitSettings({1, 2, 0}).has_value());
    const model::Model model = builder.Finish().value();
    EXPECT_EQ(model.GetUnitSettings(), (model::UnitSettings{1, 2, 0}));
}

TEST(ModelBuilderBackLinks, AnEdgeUseListedByALaterLoopMovesToIt) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Edge edge = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
    const model::EdgeUse use = builder.AddEdgeUse(root, edge, false);
    const model::EdgeUse uses[] = {use};
    builder.AddLoop(root, uses);
    // Both loops list the same edge use, but a use has room for one loop, so the later call
    // overwrites the link.
    const model::Loop second = builder.AddLoop(root, uses);

    // The slot is read from the unfinished build, so the validation in Finish has no part in this
    // check.
    const model::detail::EntitySlot& slot = *builder.GetEntities().GetModelState().lock()->entities[use.GetId().value];
    EXPECT_EQ(std::get<model::detail::EdgeUseData>(slot.payload).loop, second.GetId());
}

TEST(ModelBuilderBackLinks, FacesLinkLoopsAndEdgeUsesAndCurvesTakeOverEdges) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Edge edge = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
    const model::EdgeUse use = builder.AddEdgeUse(root, edge, true);
    const model::EdgeUse uses[] = {use};
    const model::Loop loop = builder.AddLoop(root, uses);
    const model::Loop loops[] = {loop};
    // Adding the face writes its id into the loop and also into the loop's edge uses, two levels
    // down. Both links are checked below.
    const model::Face face = builder.AddFace(root, loops);
    const model::Edge edges[] = {edge};
    builder.AddCurve(root, edges);
    // The edge now points to this curve, but the earlier one is not removed, so the root still
    // lists two curves.
    const model::Curve later = builder.AddCurve(root, edges);

    EXPECT_EQ(loop.GetFace(), face);
    const auto state = root.GetModelState().lock();
    EXPECT_EQ(std::get<model::detail::EdgeUseData>(state->entities[use.GetId().value]->payload).face, face.GetId());
    ASSERT_TRUE(edge.GetCurve().has_value());
    EXPECT_EQ(*edge.GetCurve(), later);
    EXPECT_EQ(state->contexts[0].List(EntityList::Curves).size(), 2u);
    // The elements list holds only the edge and the face, in the order they were added. The
    // vertices, the edge use, the loop and the curves are not in it.
    EXPECT_EQ(state->contexts[0].List(EntityList::Elements),
              (std::vector<std::uint64_t>{edge.GetId().value, face.GetId().value}));
}

TEST(ModelBuilder, HandlesMadeWhileBuildingResolveInTheFinishedModel) {
    model::ModelBuilder builder;
    // The handle is made before Finish and used after it. It stays valid because Finish hands over
    // the same state instead of building a new one.
    const model::Material material = builder.AddMaterial("Wood", {0.5F, 0.25F, 0.125F, 1});
    const model::Model model = builder.Finish().value();
    EXPECT_TRUE(material.IsValid());
    EXPECT_EQ(material.GetName(), "Wood");
    ASSERT_EQ(model.GetMaterials().size(), 1u);
    EXPECT_EQ(model.GetMaterials()[0], material);
}

}  // namespace
