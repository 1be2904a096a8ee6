// The renderer object: initialisation and shutdown with every graphics object accounted
// for, and scene upload with its GPU mesh cache (reuse by mesh identity), per-instance
// bounds kept across uploads, the view bounds, and all-or-nothing failure.
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "drawing/MeshResource.h"
#include "drawing/RenderScene.h"
#include "gfx/Gfx.h"
#include "gfx/Testing.h"
#include "gpu_support/GpuTest.h"
#include "render/Renderer.h"
#include "render/SceneUpload.h"
#include "render/src/RendererData.h"

namespace {

using cgmath::Affine3;
using drawing::MeshResource;
using drawing::MeshVertex;
using drawing::RenderInstance;
using drawing::RenderScene;
using gfx::testing::CreationFault;
using gfx::testing::ResourceKind;
using gfx::testing::ScopedCreationFault;
using render::RenderError;
using render::Renderer;
using render::detail::GpuMesh;
using Box = cgmath::BBox3<double>;
using MeshPointer = std::shared_ptr<const MeshResource>;

constexpr int kSamples = gputest::kSampleCount;
// Scenes share this serial unless a test passes another one. GPU meshes are reused only between
// uploads with an equal serial, so the cache tests depend on it.
constexpr std::uint64_t kSerial = 7;

// The fixed +z normal suits the flat squares; on edge vertices only the position matters to these
// tests.
MeshVertex At(float x, float y, float z) {
    MeshVertex v;
    v.position = {x, y, z};
    v.normal = {0, 0, 1};
    return v;
}

// Unit square [x, x+1] x [0, 1] at z = 0 as two triangles with its four edges; with
// `hidden_part`, also a hidden square at z = 1 and one soft edge up to z = 2.
MeshPointer Square(float x, bool hidden_part = false) {
    // Each call makes a new resource, even for equal arguments. Since the cache goes by identity,
    // a test that wants reuse must pass the same pointer again, and one that wants a new GPU mesh
    // calls this again.
    auto mesh = std::make_shared<MeshResource>();
    mesh->surface_vertices = {At(x, 0, 0), At(x + 1, 0, 0), At(x + 1, 1, 0), At(x, 1, 0)};
    mesh->surface_indices = {0, 1, 2, 0, 2, 3};
    mesh->ranges = {{.first_index = 0, .index_count = 6, .kind = drawing::SurfaceKind::Unpainted, .center = {x + 0.5, 0.5, 0}}};
    // Edges are stored as separate segments, two vertices each, so corners repeat: 8 vertices make
    // 4 edges.
    mesh->visible_edge_vertices = {At(x, 0, 0), At(x + 1, 0, 0), At(x + 1, 0, 0), At(x + 1, 1, 0),
                                   At(x + 1, 1, 0), At(x, 1, 0), At(x, 1, 0), At(x, 0, 0)};
    // The bounds cover the visible square only and are not widened for the hidden part below. The
    // view bounds test relies on this to tell visible geometry (z = 0) from hidden geometry (z up
    // to 2).
    mesh->bounds = Box{{x, 0, 0}, {x + 1, 1, 0}};
    mesh->triangle_count = 2;
    mesh->visible_edge_count = 4;
    if (hidden_part) {
        for (const float z : {1.0f}) {
            mesh->surface_vertices.insert(mesh->surface_vertices.end(),
                                          {At(x, 0, z), At(x + 1, 0, z), At(x + 1, 1, z), At(x, 1, z)});
        }
        // The second square's vertices follow the first four, so its indices start at 4, and its
        // range starts at index 6, right after the first range.
        mesh->surface_indices.insert(mesh->surface_indices.end(), {4, 5, 6, 4, 6, 7});
        mesh->ranges.push_back({.first_index = 6, .index_count = 6, .kind = drawing::SurfaceKind::Unpainted,
                                .center = {x + 0.5, 0.5, 1}, .hidden = 1});
        mesh->hidden_edge_vertices = {At(x, 0, 0), At(x, 0, 2)};
        mesh->triangle_count = 4;
    }
    return mesh;
}

// Edges only: one visible segment along x.
MeshPointer Wire() {
    // Surface vertices, indices and ranges stay empty, which is the case where an upload must not
    // create surface buffers.
    auto mesh = std::make_shared<MeshResource>();
    mesh->visible_edge_vertices = {At(0, 0, 0), At(3, 0, 0)};
    mesh->bounds = Box{{0, 0, 0}, {3, 0, 0}};
    mesh->visible_edge_count = 1;
    return mesh;
}

// The path lists the ids from the outermost group down to the instance; an empty path stands for
// the root. The world transform is absolute, so a nested instance must be given its parent's
// transform already multiplied in.
RenderInstance Instance(std::uint64_t mesh_index, std::vector<std::uint64_t> path,
                        const Affine3<double>& world = Affine3<double>::Identity(), bool hidden = false) {
    RenderInstance instance;
    instance.mesh_index = mesh_index;
    instance.world_transform = world;
    for (const std::uint64_t id : path) instance.path_ids.emplace_back(id);
    instance.hidden = hidden ? 1 : 0;
    return instance;
}

RenderScene Scene(std::vector<MeshPointer> meshes, std::vector<RenderInstance> instances,
                  std::uint64_t serial = kSerial, std::uint64_t revision = 1) {
    RenderScene scene;
    scene.meshes = std::move(meshes);
    // The keys are left at their default values but must match the meshes in number. Reuse in
    // these tests therefore rests on mesh pointers and the serial, not on distinct keys.
    scene.mesh_keys.resize(scene.meshes.size());
    scene.instances = std::move(instances);
    scene.statistics.mesh_count = scene.meshes.size();
    scene.statistics.instance_count = scene.instances.size();
    scene.model_serial = serial;
    scene.model_revision = revision;
    return scene;
}

// Root square, a group (id 10) holding a nested instance (id 11) of the second mesh, and a
// separate instance (id 20) of the second mesh.
RenderScene NestedScene(std::vector<MeshPointer> meshes, double group_x = 5, std::uint64_t revision = 1) {
    const auto group = Affine3<double>::Translation({group_x, 0, 0});
    // The nested transform is built on the group's, so changing group_x moves instances 1 and 2
    // together and leaves 0 and 3 where they are. With group_x = 5 the nested instance sits at (5,
    // 2, 0).
    const auto nested = group * Affine3<double>::Translation({0, 2, 0});
    return Scene(std::move(meshes),
                 {Instance(0, {}), Instance(1, {10}, group), Instance(1, {10, 11}, nested),
                  Instance(1, {20}, Affine3<double>::Translation({0, -4, 0}))},
                 kSerial, revision);
}

// Returns plain pointers in mesh order, used to compare identity across uploads. They own nothing:
// once an upload or shutdown has dropped a mesh, an older list is good for comparing addresses but
// must not be dereferenced.
std::vector<const GpuMesh*> GpuMeshes(const Renderer& renderer) {
    std::vector<const GpuMesh*> list;
    for (const auto& gpu_mesh : renderer.Inspect().gpu_meshes) list.push_back(gpu_mesh.get());
    return list;
}

// An id of 0 means no graphics object. One or two handles are sampled from each sub-renderer, so a
// leak in a handle not listed here shows up only in the Alive() counts.
void ExpectAllHandlesZero(const Renderer& renderer) {
    const Renderer::Data& d = renderer.Inspect();
    EXPECT_FALSE(d.initialized);
    EXPECT_EQ(d.model_shader.id, 0u);
    for (const gfx::Pipeline pipeline : d.model_pipelines) EXPECT_EQ(pipeline.id, 0u);
    EXPECT_EQ(d.lines.lines_shader.id, 0u);
    EXPECT_EQ(d.lines.world_pipeline.id, 0u);
    EXPECT_EQ(d.overlay.world_triangles_pipeline.id, 0u);
    EXPECT_EQ(d.overlay.stipple.shader.id, 0u);
    EXPECT_EQ(d.background.sky.pipeline.id, 0u);
    EXPECT_EQ(d.background.axes.shader.id, 0u);
    EXPECT_TRUE(d.gpu_meshes.empty());
    EXPECT_FALSE(d.uploaded.has_value());
}

// Snapshot of living graphics objects by kind. The defaulted comparison covers every field, so a
// kind added here is checked by all leak tests without further changes.
struct AliveCounts {
    std::uint64_t buffers, shaders, pipelines;
    friend bool operator==(const AliveCounts&, const AliveCounts&) = default;
};
AliveCounts Alive() {
    const gfx::Stats& s = gfx::QueryStats();
    return {s.buffers.Alive(), s.shaders.Alive(), s.pipelines.Alive()};
}
std::uint64_t BuffersCreated() { return gfx::QueryStats().buffers.created; }

// Adds nothing to the GPU fixture; it supplies the graphics context and DestroyContext() and gives
// the tests their suite name.
class RendererTest : public gputest::GpuTest {};

// ---- life cycle -------------------------------------------------------------------------

TEST_F(RendererTest, UploadIsRefusedBeforeInitializeAndAfterShutdown) {
    Renderer renderer;
    const RenderError not_initialized{2, "renderer is not initialized"};
    EXPECT_EQ(renderer.UploadScene(NestedScene({Square(0), Square(2)})), std::unexpected(not_initialized));

    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    ASSERT_TRUE(renderer.UploadScene(NestedScene({Square(0), Square(2)})).has_value());
    renderer.Shutdown();
    // Shutdown must return the renderer to its uninitialised state, so the same error comes back
    // as before the first Initialize.
    EXPECT_EQ(renderer.UploadScene(NestedScene({Square(0), Square(2)})), std::unexpected(not_initialized));
    ExpectAllHandlesZero(renderer);
}

TEST_F(RendererTest, SecondInitializeCreatesNothing) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    EXPECT_TRUE(renderer.IsInitialized());
    // Held by value, so the counts stay as they were before the second Initialize. Checking that
    // they are above zero first keeps the comparison from passing on counters that never moved.
    const gfx::Stats before = gfx::QueryStats();
    EXPECT_GT(before.shaders.created, 0u);
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const gfx::Stats& after = gfx::QueryStats();
    EXPECT_EQ(after.shaders.created, before.shaders.created);
    EXPECT_EQ(after.pipelines.created, before.pipelines.created);
    EXPECT_EQ(after.buffers.created, before.buffers.created);
}

TEST_F(RendererTest, ShutdownReleasesEverythingAndIsSafeToRepeat) {
    // Leaks are measured against this snapshot rather than against zero, so objects that are
    // already alive do not matter.
    const AliveCounts baseline = Alive();
    {
        Renderer fresh;
        fresh.Shutdown();
        fresh.Shutdown();
        ExpectAllHandlesZero(fresh);
        // This compares the counter itself and not a difference, so it needs a point in the test
        // before any shader has been destroyed; it must stay ahead of the Shutdown of the
        // initialised renderer below.
        EXPECT_EQ(gfx::QueryStats().shaders.destroyed, 0u);
    }
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    ASSERT_TRUE(renderer.UploadScene(NestedScene({Square(0), Square(2)})).has_value());
    // Shows that the renderer really holds objects now; without this, the return to the baseline
    // after Shutdown would prove nothing.
    EXPECT_NE(Alive(), baseline);
    renderer.Shutdown();
    EXPECT_EQ(Alive(), baseline);
    ExpectAllHandlesZero(renderer);
    renderer.Shutdown();
    ExpectAllHandlesZero(renderer);
}

TEST_F(RendererTest, ShutdownAfterTheGraphicsLayerIsGoneOnlyZeroesIds) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    ASSERT_TRUE(renderer.UploadScene(NestedScene({Square(0), Square(2)})).has_value());
    // Reverses the usual order: the context goes first while the renderer still holds ids.
    // Shutdown must cope with that and clear every id, so none is left pointing at an object that
    // no longer exists.
    DestroyContext();
    renderer.Shutdown();
    ExpectAllHandlesZero(renderer);
}

struct InitFault {
    CreationFault fault;
    const char* message;
};

TEST_F(RendererTest, InitializationFailureReleasesEverythingAndMayBeRetried) {
    // The number picks which creation of that kind fails, counted from 1. Pipeline 6 still fails
    // as a model pipeline and 7 as a line pipeline, which pins the boundary between the two;
    // adding a pipeline or shader to an earlier stage means renumbering the cases after it.
    const std::array<InitFault, 6> cases{{
        {{ResourceKind::Shader, 1}, "failed to create the model shader"},
        {{ResourceKind::Pipeline, 1}, "failed to create a model render pipeline"},
        {{ResourceKind::Pipeline, 6}, "failed to create a model render pipeline"},
        // The sub-renderers' own errors pass through: lines first, then overlay, then sky.
        {{ResourceKind::Shader, 2}, "failed to create the line shader"},
        {{ResourceKind::Pipeline, 7}, "failed to create a line render pipeline"},
        {{ResourceKind::Buffer, 1}, "failed to create the sky background buffer"},
    }};
    const AliveCounts baseline = Alive();
    for (const InitFault& c : cases) {
        SCOPED_TRACE(c.message);
        Renderer renderer;
        {
            // The inner scope ends the fault before the retry below. Fired() proves that the
            // chosen creation was reached, so a case with a number too high cannot pass unnoticed.
            ScopedCreationFault fault(c.fault);
            EXPECT_EQ(renderer.Initialize(kSamples), std::unexpected(RenderError{2, c.message}));
            EXPECT_TRUE(fault.Fired());
        }
        EXPECT_EQ(Alive(), baseline);
        ExpectAllHandlesZero(renderer);
        // The retried renderer is left initialised and goes out of scope here. The baseline is
        // taken once before the loop, so the next case also depends on the destructor releasing
        // everything.
        EXPECT_TRUE(renderer.Initialize(kSamples).has_value());
    }
}

// ---- upload and the GPU mesh cache ------------------------------------------------------------

TEST_F(RendererTest, UploadingTheSameMeshesAgainCreatesNoBuffer) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const RenderScene scene = NestedScene({Square(0), Square(2, true)});
    const std::uint64_t before = BuffersCreated();
    ASSERT_TRUE(renderer.UploadScene(scene).has_value());
    // Square: vertices, indices, visible edges; with the hidden part also hidden edges.
    EXPECT_EQ(BuffersCreated() - before, 7u);
    // The plain square needs 3 buffers and the one with a hidden part 4, giving 7. The pointers
    // are kept because the buffer count alone would not show that the same GPU meshes stayed in
    // the same order.
    const std::vector<const GpuMesh*> first = GpuMeshes(renderer);

    RenderScene again = scene;  // copies share the meshes
    again.model_revision = 2;
    ASSERT_TRUE(renderer.UploadScene(std::move(again)).has_value());
    EXPECT_EQ(BuffersCreated() - before, 7u);
    EXPECT_EQ(GpuMeshes(renderer), first);
    EXPECT_EQ(renderer.Inspect().uploaded->model_revision, 2u);
    // Neither meshes nor transforms changed, so no box is computed again, although the new
    // revision is recorded.
    EXPECT_EQ(renderer.Inspect().uploaded->computed_instance_bounds, 0u);
}

TEST_F(RendererTest, ReplacingOneMeshMakesExactlyOneNewGpuMesh) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const MeshPointer root = Square(0);
    const MeshPointer part = Square(2);
    ASSERT_TRUE(renderer.UploadScene(NestedScene({root, part})).has_value());
    const std::vector<const GpuMesh*> before = GpuMeshes(renderer);
    // A copy of the buffer handle, not a pointer into the mesh, so it can still be queried after
    // the GPU mesh is destroyed.
    const gfx::Buffer replaced = renderer.Inspect().gpu_meshes[1]->surface_vertices;

    // As after painting a face of the part's definition: only its mesh is new.
    ASSERT_TRUE(renderer.UploadScene(NestedScene({root, Square(2)}, 5, 2)).has_value());
    const std::vector<const GpuMesh*> after = GpuMeshes(renderer);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_FALSE(gfx::IsValid(replaced));  // the unlisted GPU mesh died with its buffers
    // Every instance of the new mesh has new boxes; the root keeps its own.
    EXPECT_EQ(renderer.Inspect().uploaded->computed_instance_bounds, 3u);
}

TEST_F(RendererTest, SceneOfAnotherModelGetsAllNewGpuMeshes) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const RenderScene scene = NestedScene({Square(0), Square(2)});
    ASSERT_TRUE(renderer.UploadScene(scene).has_value());
    const std::vector<const GpuMesh*> before = GpuMeshes(renderer);

    RenderScene other = scene;
    // The mesh pointers are still shared with the first scene and only the serial differs, so this
    // isolates the serial as part of what decides reuse.
    other.model_serial = kSerial + 1;
    ASSERT_TRUE(renderer.UploadScene(std::move(other)).has_value());
    for (const GpuMesh* gpu_mesh : GpuMeshes(renderer)) {
        // Comparing addresses works because the new GPU meshes are built while the old ones are
        // still held; otherwise a freed address could be handed out again.
        EXPECT_EQ(std::ranges::count(before, gpu_mesh), 0);
    }
    EXPECT_EQ(renderer.Inspect().uploaded->computed_instance_bounds, 4u);
}

TEST_F(RendererTest, MovingOneInstanceRecomputesOnlyItsBoundsAndThoseNestedInIt) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const std::vector<MeshPointer> meshes{Square(0), Square(2)};
    ASSERT_TRUE(renderer.UploadScene(NestedScene(meshes, 5)).has_value());
    const std::vector<const GpuMesh*> before = GpuMeshes(renderer);
    // Copied, because the next upload replaces the uploaded scene these boxes belong to.
    const std::vector<render::detail::InstanceBounds> boxes_before = renderer.Inspect().uploaded->instance_bounds;

    ASSERT_TRUE(renderer.UploadScene(NestedScene(meshes, 8, 2)).has_value());  // the group moves by +3 in x
    EXPECT_EQ(GpuMeshes(renderer), before);
    const render::detail::UploadedScene& uploaded = *renderer.Inspect().uploaded;
    EXPECT_EQ(uploaded.computed_instance_bounds, 2u);
    ASSERT_EQ(uploaded.instance_bounds.size(), 4u);
    EXPECT_EQ(uploaded.instance_bounds[0].visible, boxes_before[0].visible);
    // The second mesh spans x from 2 to 3, and the group now stands at x = 8, which gives 10 to
    // 11. The nested box below is the same one shifted by 2 in y.
    EXPECT_EQ(uploaded.instance_bounds[1].visible, (Box{{10, 0, 0}, {11, 1, 0}}));
    EXPECT_EQ(uploaded.instance_bounds[2].visible, (Box{{10, 2, 0}, {11, 3, 0}}));
    EXPECT_EQ(uploaded.instance_bounds[3].visible, boxes_before[3].visible);
}

TEST_F(RendererTest, FailedUploadLeavesThePreviousSceneAsItWas) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    ASSERT_TRUE(renderer.UploadScene(NestedScene({Square(0), Square(2)})).has_value());
    const std::vector<const GpuMesh*> meshes_before = GpuMeshes(renderer);
    // A full copy, so the comparison below is with the values from before the failed upload and
    // not with the live scene itself.
    const render::detail::UploadedScene before = *renderer.Inspect().uploaded;
    const AliveCounts alive_before = Alive();

    // Two new meshes of three buffers each; the fourth buffer is the second mesh's first.
    RenderScene next = NestedScene({Square(10), Square(12)}, 5, 2);
    {
        // Counting starts when the fault is set up, so the six buffers of the first scene do not
        // count. Failing on the fourth leaves one new mesh complete and one begun, the case where
        // partial work has to be undone.
        ScopedCreationFault fault({ResourceKind::Buffer, 4});
        EXPECT_EQ(renderer.UploadScene(std::move(next)),
                  std::unexpected(RenderError{2, "failed to upload a model mesh"}));
        EXPECT_TRUE(fault.Fired());
    }
    EXPECT_EQ(GpuMeshes(renderer), meshes_before);
    const render::detail::UploadedScene& after = *renderer.Inspect().uploaded;
    EXPECT_EQ(after.model_serial, before.model_serial);
    EXPECT_EQ(after.model_revision, before.model_revision);
    EXPECT_EQ(after.view_bounds, before.view_bounds);
    EXPECT_EQ(after.instances.size(), before.instances.size());
    EXPECT_EQ(Alive(), alive_before);  // the first new mesh's buffers are gone again
}

TEST_F(RendererTest, ViewBoundsSeparateHiddenInstancesAndHiddenGeometry) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const auto far_away = Affine3<double>::Translation({0, 100, 0});
    // Both instances have hidden geometry, but only the second is a hidden object, 100 further
    // along y. That lets each of the two switches change a different coordinate of the box.
    ASSERT_TRUE(renderer
                    .UploadScene(Scene({Square(0, true), Square(0, true)},
                                       {Instance(0, {}), Instance(1, {30}, far_away, true)}))
                    .has_value());
    const auto& view_bounds = renderer.Inspect().uploaded->view_bounds;
    // The first argument includes hidden objects and the second hidden geometry. With both off
    // only the first square counts; the second switch raises z to 2, the top of the hidden edge,
    // and the first raises y to 100 + 1 = 101.
    EXPECT_EQ(view_bounds[render::detail::ViewBoundsIndex(false, false)], (Box{{0, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(view_bounds[render::detail::ViewBoundsIndex(false, true)], (Box{{0, 0, 0}, {1, 1, 2}}));
    // The hidden instance counts only while hidden objects are shown.
    EXPECT_EQ(view_bounds[render::detail::ViewBoundsIndex(true, false)], (Box{{0, 0, 0}, {1, 101, 0}}));
    EXPECT_EQ(view_bounds[render::detail::ViewBoundsIndex(true, true)], (Box{{0, 0, 0}, {1, 101, 2}}));
}

TEST_F(RendererTest, MeshWithEdgesOnlyGetsOnlyASegmentBuffer) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    const std::uint64_t before = BuffersCreated();
    // The same mesh listed twice is uploaded once.
    const MeshPointer wire = Wire();
    ASSERT_TRUE(renderer.UploadScene(Scene({wire, wire}, {Instance(0, {}), Instance(1, {40})})).has_value());
    EXPECT_EQ(BuffersCreated() - before, 1u);
    const std::vector<const GpuMesh*> meshes = GpuMeshes(renderer);
    ASSERT_EQ(meshes.size(), 2u);
    // Each listed mesh keeps its own slot, so instance mesh indices stay valid, while both slots
    // point to one shared GPU mesh.
    EXPECT_EQ(meshes[0], meshes[1]);
    const GpuMesh& gpu = *meshes[0];
    // Buffers for absent data are not created as empty ones but keep id 0, so code that draws a
    // mesh can meet an id of 0 here.
    EXPECT_EQ(gpu.surface_vertices.id, 0u);
    EXPECT_EQ(gpu.surface_indices.id, 0u);
    EXPECT_EQ(gpu.hidden_segments.id, 0u);
    EXPECT_EQ(gfx::QueryLabel(gpu.visible_segments), "model-edge-segments");
    EXPECT_EQ(gpu.visible_segment_count, 1u);
}

TEST_F(RendererTest, SurfaceBuffersCarryTheirLabels) {
    Renderer renderer;
    ASSERT_TRUE(renderer.Initialize(kSamples).has_value());
    ASSERT_TRUE(renderer.UploadScene(Scene({Square(0, true)}, {Instance(0, {})})).has_value());
    const GpuMesh& gpu = *renderer.Inspect().gpu_meshes[0];
    EXPECT_EQ(gfx::QueryLabel(gpu.surface_vertices), "model-surface-vertices");
    EXPECT_EQ(gfx::QueryLabel(gpu.surface_indices), "model-surface-indices");
    EXPECT_EQ(gfx::QueryLabel(gpu.hidden_segments), "model-edge-segments");
    // Segments are counted, not vertices: 8 visible edge vertices give 4 and the 2 hidden ones
    // give 1. Visible and hidden segments have separate buffers under the same label.
    EXPECT_EQ(gpu.visible_segment_count, 4u);
    EXPECT_EQ(gpu.hidden_segment_count, 1u);
    EXPECT_EQ(gpu.ranges.size(), 2u);
}

}  // namespace
