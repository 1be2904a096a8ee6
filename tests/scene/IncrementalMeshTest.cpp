// Re-meshing a large context in part: after small edits, undo and redo, a
// scene built from the previous scene and the change set holds the meshes a
// build from scratch gives, vertex for vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "SceneTestModels.h"
#include "drawing/MeshLayout.h"
#include "fixtures/SmallEdits.h"
#include "scene/BuildRenderScene.h"

namespace {


drawing::RenderScene Build(const model::Model& model, const drawing::RenderScene* previous,
                           const model::ModelChangeSet* changes) {
    auto scene = scene::BuildRenderScene(model, previous, changes);
    if (!scene) throw std::runtime_error(scene.error().message);
    return std::move(*scene);
}

// Every block of `next`'s root mesh that was not re-meshed shares the part of the
// block with the same first id in `previous`'s root mesh; returns how many did.
template <typename Block, typename Part>
std::size_t ExpectKeptPartsShared(const std::vector<Block>& previous_blocks, const std::vector<Part>& previous_parts,
                                  const std::vector<Block>& blocks, const std::vector<Part>& parts) {
    EXPECT_EQ(parts.size(), blocks.size());
    EXPECT_EQ(previous_parts.size(), previous_blocks.size());
    std::size_t shared = 0;
    for (std::size_t b = 0; b < blocks.size() && b < parts.size(); ++b) {
        const auto before = std::ranges::find(previous_blocks, blocks[b].first_id, &Block::first_id);
        const bool kept = !blocks[b].remeshed;
        if (kept) {
            EXPECT_NE(before, previous_blocks.end()) << "block " << b;
            if (before == previous_blocks.end()) continue;
            EXPECT_EQ(parts[b], previous_parts[static_cast<std::size_t>(before - previous_blocks.begin())])
                << "block " << b;
            ++shared;
        } else {
            for (const Part& part : previous_parts) EXPECT_NE(parts[b], part) << "block " << b;
        }
    }
    return shared;
}

TEST(IncrementalMeshes, SmallEditsGiveTheMeshesOfAFullBuild) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        model::Model model = fixtures::MakeLayoutGrid();
        drawing::RenderScene scene = Build(model, nullptr, nullptr);
        ASSERT_EQ(scene.mesh_layouts.size(), 1U);
        ASSERT_NE(scene.mesh_layouts[0], nullptr);
        (void)model.TakeChanges();
        std::string steps;
        int patched = 0;
        std::size_t shared = 0;
        for (int round = 0; round < 30; ++round) {
            const std::optional<model::ModelChangeSet> changes = fixtures::SmallEditsThenChanges(model, random, steps);
            if (!changes) continue;
            SCOPED_TRACE(steps);
            const model::ContextEntityChanges* named = changes->GetEntityChanges(model.GetEntities());
            if (named != nullptr) ++patched;
            drawing::RenderScene next = Build(model, &scene, &*changes);
            const drawing::RenderScene full = Build(model, nullptr, nullptr);
            ASSERT_EQ(next.meshes.size(), full.meshes.size());
            ASSERT_NE(next.mesh_layouts[0], nullptr);
            scene_test::ExpectSameMesh(*next.meshes[0], *full.meshes[0]);
            if (named != nullptr && next.mesh_layouts[0]->patched_from.lock() == scene.meshes[0]) {
                // A patched mesh shares the parts of the blocks it kept.
                const drawing::MeshLayout& before = *scene.mesh_layouts[0];
                const drawing::MeshLayout& after = *next.mesh_layouts[0];
                shared += ExpectKeptPartsShared(before.face_blocks, scene.meshes[0]->face_parts, after.face_blocks,
                                                next.meshes[0]->face_parts);
                shared += ExpectKeptPartsShared(before.edge_blocks, scene.meshes[0]->edge_parts, after.edge_blocks,
                                                next.meshes[0]->edge_parts);
            }
            EXPECT_EQ(next.statistics.mesh_triangles, full.statistics.mesh_triangles);
            EXPECT_EQ(next.statistics.mesh_edges, full.statistics.mesh_edges);
            if (testing::Test::HasFatalFailure()) return;
            scene = std::move(next);
        }
        // Most builds took the partial path: the change sets named what changed.
        EXPECT_GE(patched, 15);
        EXPECT_GE(shared, 15U);
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

// Copies added, moved, hidden, painted and erased, edges drawn beside them or
// in their component, undo and redo: a scene built from the previous one (which
// keeps its instances when no copy changed) has the instances, bounds and
// counts of a build from scratch.
TEST(IncrementalMeshes, EditsOfPlacedCopiesGiveTheInstancesOfAFullBuild) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        model::Model model = fixtures::MakePlacedCopies();
        drawing::RenderScene scene = Build(model, nullptr, nullptr);
        (void)model.TakeChanges();
        std::string steps;
        int kept = 0;
        for (int round = 0; round < 40; ++round) {
            steps += fixtures::CopyEdit(model, random) + "; ";
            const std::optional<model::ModelChangeSet> changes = model.TakeChanges();
            if (!changes) continue;
            SCOPED_TRACE(steps);
            drawing::RenderScene next = Build(model, &scene, &*changes);
            const drawing::RenderScene full = Build(model, nullptr, nullptr);
            ASSERT_EQ(next.instances.size(), full.instances.size());
            for (std::size_t i = 0; i < full.instances.size(); ++i) {
                const drawing::RenderInstance& a = next.instances[i];
                const drawing::RenderInstance& e = full.instances[i];
                EXPECT_EQ(a.mesh_index, e.mesh_index) << i;
                EXPECT_EQ(a.world_transform, e.world_transform) << i;
                EXPECT_EQ(a.inherited_color, e.inherited_color) << i;
                EXPECT_EQ(a.path_ids, e.path_ids) << i;
                EXPECT_EQ(a.hidden, e.hidden) << i;
            }
            EXPECT_EQ(next.bounds, full.bounds);
            EXPECT_EQ(next.statistics.drawn_triangles, full.statistics.drawn_triangles);
            EXPECT_EQ(next.statistics.drawn_edges, full.statistics.drawn_edges);
            EXPECT_EQ(next.statistics.instance_count, full.statistics.instance_count);
            EXPECT_EQ(next.container_contexts, full.container_contexts);
            kept += next.instances.SharesWith(scene.instances) ? 1 : 0;
            scene = std::move(next);
        }
        EXPECT_GE(kept, 5);  // edges drawn beside the copies keep the instance list
    }
}

}  // namespace
