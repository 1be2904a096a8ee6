// Small models and edits for the scene tests: squares with chosen paint and
// visibility, edits that commit one operation and return its change set, and a
// guard that captures log output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "drawing/MeshResource.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace scene_test {

using Point = cgmath::Point3<double>;

using fixtures::AddSquare;
using fixtures::Finish;
using fixtures::SquareOptions;

// A face whose outer ring crosses itself (five points of a pentagram): it
// cannot be triangulated.
inline model::Face AddCrossedFace(model::ModelBuilder& builder, const model::Entities& context) {
    const Point points[] = {{1, 0, 0}, {-0.809, 0.588, 0}, {0.309, -0.951, 0}, {0.309, 0.951, 0}, {-0.809, -0.588, 0}};
    std::vector<model::Vertex> vertices;
    for (const Point& p : points) vertices.push_back(builder.AddVertex(context, p));
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const model::Edge edge = builder.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()]);
        uses.push_back(builder.AddEdgeUse(context, edge, false));
    }
    const model::Loop loop = builder.AddLoop(context, uses);
    return builder.AddFace(context, std::span(&loop, 1));
}

// --- edits: each runs in one committed operation and returns its change set

inline model::ModelChangeSet Edit(model::Model& model,
                                  const std::function<void(model::detail::ModelState&, std::uint64_t token)>& change) {
    auto operation = model.BeginOperation("scene test edit");
    if (!operation) throw std::runtime_error(operation.error().message);
    change(*model.GetState(), operation->GetToken());
    auto changes = operation->Commit();
    if (!changes) throw std::runtime_error(changes.error().message);
    return std::move(*changes);
}

// Records `flags` for drawing context `context` without changing any entity.
inline model::ModelChangeSet RecordFlags(model::Model& model, std::uint64_t context, std::uint8_t flags) {
    return Edit(model, [&](model::detail::ModelState& state, std::uint64_t token) {
        state.RecordChange(token, context, flags);
    });
}

// Sets the front material of `face`, which lies in drawing context `context`.
inline model::ModelChangeSet PaintFace(model::Model& model, const model::Face& face, const model::Material& material,
                                       std::uint64_t context) {
    return Edit(model, [&](model::detail::ModelState& state, std::uint64_t token) {
        model::detail::MutationWriter writer(state);
        std::get<model::detail::FaceData>(writer.GetMutableSlot(face.GetId().value).payload).front_material =
            material.GetId();
        writer.Commit();
        state.RecordChange(token, context, model::ChangeFlags::Appearance);
    });
}

// Replaces the transform of a group or component instance held by context `parent`.
inline model::ModelChangeSet MovePlacement(model::Model& model, const model::Entity& container,
                                           const cgmath::Affine3<double>& transform, std::uint64_t parent) {
    return Edit(model, [&](model::detail::ModelState& state, std::uint64_t token) {
        model::detail::MutationWriter writer(state);
        model::detail::GetPayload<model::detail::PlacementData>(writer.GetMutableSlot(container.GetId().value).payload).transform =
            transform;
        writer.Commit();
        state.RecordChange(token, parent, model::ChangeFlags::Placement | model::ChangeFlags::Bounds);
    });
}

// Sends the default logger's output to memory for the guard's life.
class CapturedLog {
public:
    CapturedLog()
        : previous_(spdlog::default_logger()),
          sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        auto logger = std::make_shared<spdlog::logger>("scene-test", sink_);
        logger->set_pattern("%l: %v");
        spdlog::set_default_logger(std::move(logger));
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> Lines() const { return sink_->last_formatted(); }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Meshes compare field by field, vertices exactly.
inline bool SameVertex(const drawing::MeshVertex& a, const drawing::MeshVertex& b) {
    return a.position == b.position && a.normal == b.normal && a.front_color == b.front_color &&
           a.front_has_material == b.front_has_material && a.back_color == b.back_color &&
           a.back_has_material == b.back_has_material;
}

inline void ExpectSameVertices(const char* what, const drawing::MeshList<drawing::MeshVertex>& actual,
                               const drawing::MeshList<drawing::MeshVertex>& expected) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(SameVertex(actual[i], expected[i])) << "vertex " << i;
    }
}

// Same vertices, indices, ranges, edge lists, bounds and counts (of the lists
// a mesh in parts stands for).
inline void ExpectSameMesh(const drawing::MeshResource& actual_mesh, const drawing::MeshResource& expected_mesh) {
    const drawing::MeshResource actual = drawing::Flattened(actual_mesh);
    const drawing::MeshResource expected = drawing::Flattened(expected_mesh);
    ExpectSameVertices("surface", actual.surface_vertices, expected.surface_vertices);
    EXPECT_EQ(actual.surface_indices, expected.surface_indices);
    ASSERT_EQ(actual.ranges.size(), expected.ranges.size());
    for (std::size_t r = 0; r < actual.ranges.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(actual.ranges[r].first_index, expected.ranges[r].first_index);
        EXPECT_EQ(actual.ranges[r].index_count, expected.ranges[r].index_count);
        EXPECT_EQ(actual.ranges[r].kind, expected.ranges[r].kind);
        EXPECT_EQ(actual.ranges[r].center, expected.ranges[r].center);
        EXPECT_EQ(actual.ranges[r].hidden, expected.ranges[r].hidden);
    }
    ExpectSameVertices("visible edges", actual.visible_edge_vertices, expected.visible_edge_vertices);
    ExpectSameVertices("hidden edges", actual.hidden_edge_vertices, expected.hidden_edge_vertices);
    ASSERT_EQ(actual.bounds.has_value(), expected.bounds.has_value());
    if (expected.bounds) {
        EXPECT_EQ(actual.bounds->min, expected.bounds->min);
        EXPECT_EQ(actual.bounds->max, expected.bounds->max);
    }
    EXPECT_EQ(actual.triangle_count, expected.triangle_count);
    EXPECT_EQ(actual.visible_edge_count, expected.visible_edge_count);
    EXPECT_EQ(actual.skipped_face_count, expected.skipped_face_count);
}

}  // namespace scene_test
