// The plain records a codec reads of a context must say what the handles say:
// the same entities in the same order (erased ones left out), the same
// references, positions, flags and materials, the loops of a face outer first.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/ContextRecords.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace {

std::optional<model::EntityId> IdOf(const std::optional<model::Material>& material) {
    if (!material) return std::nullopt;
    return material->GetId();
}

void ExpectRecordsSayWhatHandlesSay(const model::Entities& context) {
    const model::ContextRecords records = model::ReadContextRecords(context);

    const std::vector<model::Vertex> vertices = context.GetVertices();
    ASSERT_EQ(records.vertex_ids.size(), vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(records.vertex_ids[i], vertices[i].GetId());
        EXPECT_EQ(records.positions[i], vertices[i].GetPosition());
    }

    const std::vector<model::Edge> edges = context.GetEdges();
    ASSERT_EQ(records.edges.size(), edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const model::ContextRecords::Edge& record = records.edges[i];
        EXPECT_EQ(record.id, edges[i].GetId());
        EXPECT_EQ(record.start, edges[i].GetStart().GetId());
        EXPECT_EQ(record.end, edges[i].GetEnd().GetId());
        EXPECT_EQ(record.material, IdOf(edges[i].GetMaterial()));
        EXPECT_EQ(record.soft, edges[i].IsSoft());
        EXPECT_EQ(record.smooth, edges[i].IsSmooth());
        EXPECT_EQ(record.hidden, edges[i].IsHidden());
    }

    const std::vector<model::Loop> loops = context.GetLoops();
    ASSERT_EQ(records.loops.size(), loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        EXPECT_EQ(records.loops[i].id, loops[i].GetId());
        const std::vector<model::EdgeUse> uses = loops[i].GetEdgeUses();
        const auto recorded = records.UsesOf(records.loops[i]);
        ASSERT_EQ(recorded.size(), uses.size());
        for (std::size_t k = 0; k < uses.size(); ++k) {
            EXPECT_EQ(recorded[k].edge, uses[k].GetEdge().GetId());
            EXPECT_EQ(recorded[k].reversed, uses[k].IsReversed());
        }
    }

    const std::vector<model::Face> faces = context.GetFaces();
    ASSERT_EQ(records.faces.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const model::ContextRecords::Face& record = records.faces[i];
        EXPECT_EQ(record.id, faces[i].GetId());
        const std::vector<model::Loop> face_loops = faces[i].GetLoops();
        const auto recorded = records.LoopsOf(record);
        ASSERT_EQ(recorded.size(), face_loops.size());
        for (std::size_t k = 0; k < face_loops.size(); ++k) EXPECT_EQ(recorded[k], face_loops[k].GetId());
        EXPECT_EQ(record.front_material, IdOf(faces[i].GetMaterial()));
        EXPECT_EQ(record.back_material, IdOf(faces[i].GetBackMaterial()));
        EXPECT_EQ(record.hidden, faces[i].IsHidden());
    }
}

TEST(ContextRecords, SayWhatTheHandlesSayOfAFaceWithAHole) {
    const fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    ExpectRecordsSayWhatHandlesSay(square.model.GetEntities());
    const model::ContextRecords records = model::ReadContextRecords(square.model.GetEntities());
    ASSERT_EQ(records.faces.size(), 1u);
    ASSERT_EQ(records.faces.front().loop_count, 2u);
    EXPECT_EQ(records.LoopsOf(records.faces.front())[1], square.hole.GetId());
}

// An erased face stays in its list with its slot marked deleted: the records
// leave it and its loops out, as the handle lists do, and keep its edges.
TEST(ContextRecords, LeaveOutWhatWasErased) {
    fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    const model::Entities root = square.model.GetEntities();
    auto operation = square.model.BeginOperation("Erase");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(root.EraseEntity(*operation, square.face).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    const model::ContextRecords records = model::ReadContextRecords(root);
    EXPECT_TRUE(records.faces.empty());
    EXPECT_TRUE(records.loops.empty());
    EXPECT_EQ(records.edges.size(), 8u);
    ExpectRecordsSayWhatHandlesSay(root);
}

// A context large enough that its lists are read side by side, with every
// seventh face erased (edges kept): still the handles' entities in their order.
TEST(ContextRecords, SayWhatTheHandlesSayOfALargeContext) {
    constexpr int kSquares = 2000;  // 13 list entries each, well past the parallel reading
    constexpr int kErasedEvery = 7;
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Face> faces;
    for (int i = 0; i < kSquares; ++i) {
        const fixtures::SquareOptions options{.hidden = i % 3 == 0};
        faces.push_back(fixtures::AddSquare(builder, root, {2.0 * (i % 50), 2.0 * (i / 50), 0}, options));
    }
    model::Model model = fixtures::Finish(builder);
    auto operation = model.BeginOperation("Erase");
    ASSERT_TRUE(operation.has_value());
    for (int i = 0; i < kSquares; i += kErasedEvery) {
        ASSERT_TRUE(model.GetEntities().EraseEntity(*operation, faces[i]).has_value());
    }
    ASSERT_TRUE(operation->Commit().has_value());
    const model::ContextRecords records = model::ReadContextRecords(model.GetEntities());
    EXPECT_EQ(records.faces.size(), std::size_t{kSquares - (kSquares + kErasedEvery - 1) / kErasedEvery});
    EXPECT_EQ(records.edges.size(), std::size_t{4 * kSquares});
    ExpectRecordsSayWhatHandlesSay(model.GetEntities());
}

}  // namespace
