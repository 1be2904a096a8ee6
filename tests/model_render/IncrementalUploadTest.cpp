// Edits reaching the GPU: after an edit the scene is rebuilt from the change set and
// uploaded again. Painting a face of a definition makes exactly one new GPU mesh; moving an
// instance makes none and recomputes only the boxes of that instance and what it holds.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "model/ModelBuilder.h"
#include "model_render/RenderProbe.h"
#include "render/src/RendererData.h"
#include "scene/BuildRenderScene.h"
#include "scene/SceneTestModels.h"

namespace modelrender {
namespace {

using Affine = cgmath::Affine3<double>;

// Root square; "Holder" (a square and a nested "Part" at +2 in y) placed at +5 in x;
// "Part" (a square) also placed on its own at +10 in x.
struct NestedParts {
    model::Model model;
    model::ComponentDefinition part;
    model::Face part_face;
    model::ComponentInstance holder_instance;
    model::Material red;
};

NestedParts MakeNestedParts() {
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("red", {1, 0, 0, 1});
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::ComponentDefinition holder = builder.AddComponentDefinition("Holder");
    scene_test::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    const model::Face part_face = scene_test::AddSquare(builder, part.GetEntities(), {0, 0, 0});
    scene_test::AddSquare(builder, holder.GetEntities(), {0, 0, 0});
    builder.AddComponentInstance(holder.GetEntities(), "nested", part, Affine::Translation({0, 2, 0}));
    const model::ComponentInstance holder_instance =
        builder.AddComponentInstance(builder.GetEntities(), "holder", holder, Affine::Translation({5, 0, 0}));
    builder.AddComponentInstance(builder.GetEntities(), "single", part, Affine::Translation({10, 0, 0}));
    return {scene_test::Finish(builder), part, part_face, holder_instance, red};
}

class IncrementalUpload : public ModelRenderTest {
protected:
    // Rebuilds the scene from the last one and the change set, and uploads it.
    void Apply(const model::ModelChangeSet& changes) {
        auto next = scene::BuildRenderScene(parts.model, &scene, &changes);
        ASSERT_TRUE(next.has_value()) << next.error().message;
        scene = *next;
        ASSERT_TRUE(renderer.UploadScene(std::move(*next)).has_value());
    }

    std::vector<const render::detail::GpuMesh*> GpuMeshes() const {
        std::vector<const render::detail::GpuMesh*> list;
        for (const auto& gpu_mesh : renderer.Inspect().gpu_meshes) list.push_back(gpu_mesh.get());
        return list;
    }

    const render::detail::UploadedScene& Uploaded() const { return *renderer.Inspect().uploaded; }

    NestedParts parts = MakeNestedParts();
};

TEST_F(IncrementalUpload, PaintingAFaceOfADefinitionMakesExactlyOneNewGpuMesh) {
    Upload(parts.model);
    const std::vector<const render::detail::GpuMesh*> before = GpuMeshes();
    const std::uint64_t buffers_before = gfx::QueryStats().buffers.created;

    Apply(scene_test::PaintFace(parts.model, parts.part_face, parts.red, parts.part.GetEntities().GetIndex()));
    const std::vector<const render::detail::GpuMesh*> after = GpuMeshes();
    ASSERT_EQ(after.size(), before.size());
    std::size_t new_meshes = 0;
    for (const auto* gpu_mesh : after) new_meshes += std::ranges::count(before, gpu_mesh) == 0 ? 1 : 0;
    EXPECT_EQ(new_meshes, 1u);
    EXPECT_EQ(gfx::QueryStats().buffers.created - buffers_before, 3u);  // vertices, indices, edges
    // The two occurrences of the part get new boxes; the root and the holder keep theirs.
    EXPECT_EQ(Uploaded().computed_instance_bounds, 2u);
    EXPECT_EQ(Uploaded().model_revision, parts.model.GetRevision());
}

TEST_F(IncrementalUpload, MovingAnInstanceKeepsTheGpuMeshesAndRecomputesOnlyWhatMoved) {
    Upload(parts.model);
    const std::vector<const render::detail::GpuMesh*> before = GpuMeshes();
    const std::uint64_t buffers_before = gfx::QueryStats().buffers.created;

    Apply(scene_test::MovePlacement(parts.model, parts.holder_instance, Affine::Translation({5, 20, 0}), 0));
    EXPECT_EQ(GpuMeshes(), before);
    EXPECT_EQ(gfx::QueryStats().buffers.created, buffers_before);
    // The holder and the part nested in it moved; the root and the single part did not.
    EXPECT_EQ(Uploaded().computed_instance_bounds, 2u);
    const auto& all = Uploaded().view_bounds[0];
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->max.y, 23.0);
}

}  // namespace
}  // namespace modelrender
