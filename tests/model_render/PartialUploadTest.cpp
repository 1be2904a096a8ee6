// A large mesh patched after an edit is written into the GPU buffers of the mesh it was
// patched from, only where its changed blocks lie. After random small edits the renderer
// that patched draws exactly what a renderer given a full upload of a fresh build draws:
// the same triangles and edge records range by range (room left in the buffers aside),
// the same instance and view boxes, and the same pixels, hidden geometry shown or not.
#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/SmallEdits.h"
#include "model/EdgeInsertion.h"
#include "gfx/Gfx.h"
#include "model_render/RenderProbe.h"
#include "render/src/RendererData.h"
#include "scene/BuildRenderScene.h"

namespace modelrender {
namespace {


drawing::RenderScene Build(const model::Model& model, const drawing::RenderScene* previous,
                           const model::ModelChangeSet* changes) {
    auto scene = scene::BuildRenderScene(model, previous, changes);
    EXPECT_TRUE(scene.has_value()) << scene.error().message;
    return scene ? std::move(*scene) : drawing::RenderScene{};
}

template <typename T>
std::vector<T> ReadItems(gfx::Buffer buffer) {
    const std::vector<std::byte> bytes = gfx::ReadBufferBytes(buffer);
    std::vector<T> items(bytes.size() / sizeof(T));
    if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(T));  // an empty buffer has no data
    return items;
}

// What a GPU mesh draws, read back from its buffers: per range the vertices of its
// triangles in the order its runs draw them (degenerate ones, the room of a slotted
// mesh, left out), then the edge records of both lists as their runs draw them
// (padding left out).
struct DrawnContent {
    std::vector<std::vector<float>> ranges;
    std::vector<float> visible_edges;
    std::vector<float> hidden_edges;
    friend bool operator==(const DrawnContent&, const DrawnContent&) = default;
};

void AppendFloats(std::vector<float>& out, const void* item, std::size_t bytes) {
    const std::size_t first = out.size();
    out.resize(first + bytes / sizeof(float));
    std::memcpy(out.data() + first, item, bytes);
}

std::vector<float> EdgeRecords(gfx::Buffer buffer, const std::vector<render::detail::BufferRun>& runs) {
    std::vector<float> floats;
    const std::vector<render::detail::LineInstance> records = ReadItems<render::detail::LineInstance>(buffer);
    for (const render::detail::BufferRun& run : runs) {
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            if (records.at(i).explicit_color < 0) continue;
            AppendFloats(floats, &records[i], sizeof(render::detail::LineInstance));
        }
    }
    return floats;
}

DrawnContent ReadDrawn(const render::detail::GpuMesh& mesh) {
    DrawnContent drawn;
    const auto vertices = ReadItems<render::detail::GpuVertex>(mesh.surface_vertices);
    const auto indices = ReadItems<std::uint32_t>(mesh.surface_indices);
    for (std::size_t r = 0; r < mesh.ranges.size(); ++r) {
        std::vector<float>& out = drawn.ranges.emplace_back();
        for (const render::detail::BufferRun& run : mesh.range_runs.at(r)) {
            for (std::size_t t = run.first; t + 2 < run.first + run.count; t += 3) {
                if (indices.at(t) == indices.at(t + 1) && indices.at(t) == indices.at(t + 2)) continue;
                for (std::size_t k = 0; k < 3; ++k) {
                    AppendFloats(out, &vertices.at(indices.at(t + k)),
                                 offsetof(render::detail::GpuVertex, appearance_mask));
                }
            }
        }
    }
    drawn.visible_edges = EdgeRecords(mesh.visible_segments, mesh.visible_runs);
    drawn.hidden_edges = EdgeRecords(mesh.hidden_segments, mesh.hidden_runs);
    return drawn;
}

class PartialUpload : public ModelRenderTest {
protected:
    void SetUp() override {
        ModelRenderTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(full_renderer.Initialize(gputest::kSampleCount).has_value());
    }
    void TearDown() override {
        full_renderer.Shutdown();
        ModelRenderTest::TearDown();
    }

    TestImage RenderWith(const render::Renderer& which, const drawing::FrameSnapshot& snapshot) {
        target.BeginPass(gputest::ClearTo(kClear));
        which.Draw(snapshot);
        gfx::EndPass();
        gfx::Commit();
        auto pixels = target.ReadPixels();
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return {kWidth, kHeight, pixels ? std::move(*pixels) : std::vector<std::uint8_t>{}};
    }

    // Builds the scene after `changes` from the last one and uploads it; uploads a fresh
    // build to the full renderer; checks both draw the same: content, boxes and, when
    // `pixels`, pictures with hidden geometry shown and not. Returns the meshes patched.
    std::uint64_t UploadBothAndCompare(const model::Model& model, const model::ModelChangeSet& changes,
                                       drawing::FrameSnapshot& snapshot, bool pixels) {
        scene = Build(model, &scene, &changes);
        EXPECT_TRUE(renderer.UploadScene(scene).has_value());
        EXPECT_TRUE(full_renderer.UploadScene(Build(model, nullptr, nullptr)).has_value());
        const render::Renderer::Data& partial = renderer.Inspect();
        const render::Renderer::Data& full = full_renderer.Inspect();
        EXPECT_EQ(full.uploaded->patched_meshes, 0u);
        EXPECT_EQ(partial.gpu_meshes.size(), full.gpu_meshes.size());
        if (partial.gpu_meshes.empty() || partial.gpu_meshes.size() != full.gpu_meshes.size()) return 0;
        EXPECT_TRUE(ReadDrawn(*partial.gpu_meshes[0]) == ReadDrawn(*full.gpu_meshes[0]));
        EXPECT_EQ(partial.uploaded->instance_bounds.size(), full.uploaded->instance_bounds.size());
        if (partial.uploaded->instance_bounds.size() == full.uploaded->instance_bounds.size()) {
            EXPECT_EQ(partial.uploaded->instance_bounds[0].visible, full.uploaded->instance_bounds[0].visible);
            EXPECT_EQ(partial.uploaded->instance_bounds[0].all, full.uploaded->instance_bounds[0].all);
        }
        EXPECT_EQ(partial.uploaded->view_bounds, full.uploaded->view_bounds);

        snapshot.model_revision = scene.model_revision;
        for (const bool hidden_geometry : {false, true}) {
            if (!pixels) break;
            snapshot.show_hidden_geometry = hidden_geometry;
            const TestImage patched_image = RenderWith(renderer, snapshot);
            const TestImage full_image = RenderWith(full_renderer, snapshot);
            EXPECT_TRUE(patched_image.pixels == full_image.pixels) << "hidden geometry " << hidden_geometry;
            gputest::SaveIfFailed(patched_image, "patched");
            gputest::SaveIfFailed(full_image, "full");
        }
        return partial.uploaded->patched_meshes;
    }

    render::Renderer full_renderer;
};

TEST_F(PartialUpload, RandomEditsDrawWhatAFullUploadDraws) {
    model::Model model = fixtures::MakeLayoutGrid();
    drawing::FrameSnapshot snapshot = Upload(model);
    (void)model.TakeChanges();
    std::mt19937 random(7);
    std::string steps;
    std::uint64_t patched = 0;
    for (int round = 0; round < 24; ++round) {
        const std::optional<model::ModelChangeSet> changes = fixtures::SmallEditsThenChanges(model, random, steps);
        if (!changes) continue;
        SCOPED_TRACE(steps);
        patched += UploadBothAndCompare(model, *changes, snapshot, true);
        if (HasFailure()) return;
    }
    // Most uploads rewrote the earlier buffers in part rather than making new ones.
    EXPECT_GE(patched, 12u);
}

// One-face edits that each move an entity into a list whose region had room for few:
// painting or hiding the faces of the first rows (into the painted and hidden face
// groups of the first slot), and drawing edges above the grid, ten at a time (new ids,
// into the last slot's edge list, which outgrows even its larger room). The regions
// outgrow their room, move to the buffers' spare room and later outgrow that and move
// again. Every upload stays a patch, and draws what a full upload draws (pixels checked
// every tenth face edit and at the end).
TEST_F(PartialUpload, RegionsOutgrowingTheirRoomMoveAndStayPatched) {
    model::Model model = fixtures::MakeLayoutGrid();
    drawing::FrameSnapshot snapshot = Upload(model);
    (void)model.TakeChanges();
    const std::vector<model::Face> faces = model.GetEntities().GetFaces();
    constexpr std::size_t kFaceEdits = 120;
    constexpr std::size_t kEdgeEdits = 120;  // 1,200 edges: past the last slot's room of 1,024 records
    ASSERT_GE(faces.size(), kFaceEdits);
    for (std::size_t k = 0; k < kFaceEdits + kEdgeEdits; ++k) {
        SCOPED_TRACE(k);
        auto operation = model.BeginOperation("edit");
        ASSERT_TRUE(operation.has_value());
        bool edited = false;
        if (k >= kFaceEdits) {
            edited = true;
            for (std::size_t e = 0; e < 10; ++e) {
                const double x = 0.05 * double(10 * (k - kFaceEdits) + e);
                edited = model.GetEntities().InsertEdge(*operation, {x, -1, 1}, {x, -2, 1}, std::nullopt).has_value() &&
                         edited;
            }
        } else if (k % 3 == 2) {
            edited = faces[k].SetHidden(*operation, true).has_value();
        } else {
            edited = faces[k].PaintColor(*operation, model::Color{1, 0, 0, 1}, false).has_value();
        }
        ASSERT_TRUE(edited);
        const auto changes = operation->Commit();
        ASSERT_TRUE(changes.has_value());
        EXPECT_EQ(UploadBothAndCompare(model, *changes, snapshot, k % 10 == 9 && k < kFaceEdits), 1u);
        if (HasFailure()) return;
    }
    // The painted and hidden groups and the new edges are drawn in more than one run.
    const render::detail::GpuMesh& mesh = *renderer.Inspect().gpu_meshes[0];
    EXPECT_TRUE(std::ranges::any_of(mesh.range_runs, [](const auto& runs) { return runs.size() > 1; }));
    EXPECT_GT(mesh.visible_runs.size(), 1u);
    snapshot.model_revision = scene.model_revision;
    const TestImage patched_image = RenderWith(renderer, snapshot);
    const TestImage full_image = RenderWith(full_renderer, snapshot);
    EXPECT_TRUE(patched_image.pixels == full_image.pixels);
}

// Edge records kept as room draw nothing: a slotted mesh whose segment buffers hold
// padding draws the same pixels as the same mesh uploaded whole without room.
TEST_F(PartialUpload, RoomLeftInTheBuffersDrawsNothing) {
    model::Model model = fixtures::MakeLayoutGrid();
    drawing::FrameSnapshot snapshot = Upload(model);
    const render::Renderer::Data& slotted = renderer.Inspect();
    ASSERT_TRUE(slotted.gpu_meshes[0]->slots.has_value());
    ASSERT_GT(slotted.gpu_meshes[0]->visible_segment_count, scene.meshes[0]->VisibleEdgeVertexCount() / 2);

    drawing::RenderScene whole = scene;
    whole.mesh_layouts.clear();  // without a layout the mesh goes up compact
    ASSERT_TRUE(full_renderer.UploadScene(std::move(whole)).has_value());
    ASSERT_FALSE(full_renderer.Inspect().gpu_meshes[0]->slots.has_value());
    for (const bool hidden_geometry : {false, true}) {
        snapshot.show_hidden_geometry = hidden_geometry;
        const TestImage slotted_image = RenderWith(renderer, snapshot);
        const TestImage whole_image = RenderWith(full_renderer, snapshot);
        EXPECT_TRUE(slotted_image.pixels == whole_image.pixels);
        gputest::SaveIfFailed(slotted_image, "slotted");
    }
}

// A mesh held in parts gives an instance placed anywhere the boxes of the lists its parts
// stand for (the walk an instance not placed with the identity takes).
TEST_F(PartialUpload, MeshInPartsHasTheInstanceBoxesOfItsJoinedLists) {
    model::Model model = fixtures::MakeLayoutGrid();
    (void)model.TakeChanges();
    drawing::RenderScene built = Build(model, nullptr, nullptr);
    std::mt19937 random(3);
    std::string steps;
    for (int round = 0; round < 3; ++round) {
        if (const std::optional<model::ModelChangeSet> changes = fixtures::SmallEditsThenChanges(model, random, steps)) {
            built = Build(model, &built, &*changes);
        }
    }
    SCOPED_TRACE(steps);
    const drawing::MeshResource& mesh = *built.meshes[0];
    ASSERT_TRUE(mesh.InParts());
    const drawing::MeshResource joined = drawing::Flattened(mesh);
    const auto turned =
        cgmath::Affine3<double>::FromColumns({0.0, 1.0, 0.0}, {-0.6, 0.0, 0.8}, {0.0, 0.0, 2.0}, {3.5, -1.25, 7.0});
    for (const cgmath::Affine3<double>& world : {cgmath::Affine3<double>::Identity(), turned}) {
        const render::detail::InstanceBounds parts = render::detail::ComputeInstanceBounds(mesh, world);
        const render::detail::InstanceBounds lists = render::detail::ComputeInstanceBounds(joined, world);
        ASSERT_TRUE(parts.visible.has_value());
        EXPECT_EQ(parts.visible, lists.visible);
        EXPECT_EQ(parts.all, lists.all);
    }
}

}  // namespace
}  // namespace modelrender
