// Frame drawing: sky and axes, the uploaded model's surfaces (opaque at once, translucent
// sorted far to near) and edges, and the overlay passes between and after them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "gfx/Gfx.h"
#include "render/FrameDrawing.h"
#include "render/Renderer.h"
#include "render/src/RendererData.h"

namespace render::detail {

namespace {

bool IsFinite(const Mat4& matrix) {
    return std::ranges::all_of(matrix.m, [](float v) { return std::isfinite(v); });
}

// What every draw of one instance shares.
struct InstanceDraw {
    // Both pointers are borrowed, instance from the uploaded scene and mesh from the renderer's
    // mesh list, so a draw is valid only while those two stay unchanged.
    const drawing::RenderInstance* instance = nullptr;
    const GpuMesh* mesh = nullptr;
    ModelUniforms uniforms;  // options.y and options.z are set per range and side
    // A negative determinant reverses the winding of the triangles on screen, so this flag picks
    // the pipeline with the opposite front-face winding.
    bool mirrored = false;
    float fade = 0.0f;
};

struct TranslucentEntry {
    std::size_t instance = 0;  // into the frame's instance draws
    std::size_t range = 0;     // into its mesh's ranges
    // Squared distances sort in the same order as distances, which spares the square root.
    double distance_squared = 0.0;
};

// Prepares the drawable instances once in the constructor and then lets DrawSurfaces and DrawEdges
// walk the same list, so both agree on which instances appear and how they fade. It keeps
// references to the data, snapshot and transforms, and must not outlive them.
class FrameDrawer {
public:
    FrameDrawer(const Renderer::Data& data, const UploadedScene& scene, const drawing::FrameSnapshot& snapshot,
                const FrameTransforms& transforms)
        : data_(data), snapshot_(snapshot), transforms_(transforms) {
        const std::array<float, 3> light = LightDirection(transforms);
        draws_.reserve(scene.instances.size());
        for (const drawing::RenderInstance& instance : scene.instances) {
            // Hidden instances are drawn (stippled, dotted edges) only with hidden objects shown.
            if (instance.hidden != 0 && !snapshot.show_hidden_objects) continue;
            // This bounds check has to come before the mesh lookup below, which indexes without
            // one.
            if (instance.mesh_index >= data.gpu_meshes.size()) continue;
            // A flattened transform has determinant zero, and the normal matrix divides by it;
            // skipping such an instance keeps infinities and NaNs out of the uniforms.
            if (!IsDrawableInstance(instance.world_transform)) continue;
            InstanceDraw draw{.instance = &instance, .mesh = data.gpu_meshes[instance.mesh_index].get()};
            draw.fade = ContextFade(snapshot.context_containers, instance.path_ids);
            // For example, a scale of (-1, 1, 1) has determinant -1 and counts as mirrored, while
            // (-1, -1, 1) has determinant 1 and does not.
            draw.mirrored = instance.world_transform.Determinant() < 0;
            ModelUniforms& u = draw.uniforms;
            u.view_projection = transforms.view_projection;
            u.model = InstanceModelMatrix(instance.world_transform);
            u.normal_matrix = InstanceNormalMatrix(instance.world_transform);
            if (instance.inherited_color) u.inherited_color = *instance.inherited_color;
            // x tells whether an inherited colour is set and w carries the fade. y and z are only
            // starting values that DrawRange overwrites in its own copy.
            u.options = {instance.inherited_color ? 1.0f : 0.0f, kLit, 0.0f, draw.fade};
            u.reveal_params = {snapshot.pixel_scale, 0, 0, 0};
            u.light_direction = {light[0], light[1], light[2], 0};
            draws_.push_back(draw);
        }
    }

    // Draws back sides and opaque fronts in list order while collecting the translucent fronts,
    // which follow in a second loop. The translucent pipelines test depth but do not write it, so
    // they need the opaque surfaces in the depth buffer first and a far to near order among
    // themselves.
    void DrawSurfaces() const {
        std::vector<TranslucentEntry> translucent;
        for (std::size_t i = 0; i < draws_.size(); ++i) {
            const InstanceDraw& draw = draws_[i];
            for (std::size_t r = 0; r < draw.mesh->ranges.size(); ++r) {
                const drawing::SurfaceRange& range = draw.mesh->ranges[r];
                if (range.hidden != 0 && !snapshot_.show_hidden_geometry) continue;
                // The back side goes through an opaque pipeline even when the front is
                // translucent, so it is already in place when that front is blended over it.
                DrawRange(draw, r, false, true);
                if (!IsTranslucentFront(range.kind, draw.instance->inherited_color)) {
                    DrawRange(draw, r, false, false);
                    continue;
                }
                // The range centre is in mesh coordinates and has to be moved to world space
                // before it can be compared with the eye.
                const cgmath::Point3<double> center = draw.instance->world_transform.TransformPoint(range.center);
                translucent.push_back({i, r, cgmath::DistanceSquared(center, transforms_.eye)});
            }
        }
        // Sorting by greater puts the farthest first, and stability keeps ties in instance and
        // range order, so equal distances do not swap between frames. Distances 4, 9, 9 are drawn
        // as the first 9, the second 9, then 4.
        std::ranges::stable_sort(translucent, std::ranges::greater{}, &TranslucentEntry::distance_squared);
        for (const TranslucentEntry& entry : translucent) DrawRange(draws_[entry.instance], entry.range, true, false);
    }

    void DrawEdges() const {
        for (const InstanceDraw& draw : draws_) {
            const bool hidden = draw.instance->hidden != 0;
            // A hidden instance must not use the native style, because the native path in
            // DrawLineInstances passes on neither width nor dotting. The style is built anew for
            // each instance, so the changes made below do not leak into the next one.
            LineStyle style{
                .model = draw.uniforms.model,
                .inherited_color = draw.instance->inherited_color,
                .width = hidden ? 2.0f : 1.0f,
                .depth_tested = true,
                .fade = draw.fade,
                .dotted = hidden,
                .native = !hidden,
            };
            const GpuMesh& mesh = *draw.mesh;
            DrawRuns(mesh.visible_segments, mesh.visible_runs, style);
            // Hidden segments depend on the hidden geometry setting, not on the instance, so a
            // visible instance can also get dotted edges here.
            if (!snapshot_.show_hidden_geometry) continue;
            style.width = 2.0f;
            style.dotted = true;
            style.native = false;
            DrawRuns(mesh.hidden_segments, mesh.hidden_runs, style);
        }
    }

private:
    // Draws the line records of a segment buffer, run by run.
    void DrawRuns(gfx::Buffer buffer, const std::vector<BufferRun>& runs, const LineStyle& style) const {
        for (const BufferRun& run : runs) {
            data_.lines.DrawLineInstances(buffer, static_cast<int>(run.first), static_cast<int>(run.count), snapshot_,
                                          transforms_, style);
        }
    }

    // Draws range `r` of the instance's mesh, run by run.
    void DrawRange(const InstanceDraw& draw, std::size_t r, bool translucent, bool back) const {
        const GpuMesh& mesh = *draw.mesh;
        const drawing::SurfaceRange& range = mesh.ranges[r];
        // Without an index buffer or indices there is nothing to draw, and leaving here avoids
        // needless pipeline and binding changes.
        if (mesh.surface_indices.id == 0 || range.index_count == 0) return;
        const ModelPipeline which = SelectModelPipeline(back, translucent, draw.mirrored);
        gfx::ApplyPipeline(data_.model_pipelines[static_cast<std::size_t>(which)]);
        gfx::Bindings bindings;
        bindings.vertex_buffers[0] = mesh.surface_vertices;
        bindings.index_buffer = mesh.surface_indices;
        gfx::ApplyBindings(bindings);
        // The shared uniforms are copied because the draw is const and serves all ranges and both
        // sides; only the shading mode and the side flag differ.
        ModelUniforms uniforms = draw.uniforms;
        // Either flag is enough for stippling: a hidden range in a visible instance, or a visible
        // range in a hidden instance.
        uniforms.options[1] = (draw.instance->hidden != 0 || range.hidden != 0) ? kLitStippled : kLit;
        uniforms.options[2] = back ? 1.0f : 0.0f;
        gfx::ApplyUniforms(0, uniforms.AsFloats());
        // The run list is parallel to the mesh's ranges, so it needs an entry for the same index
        // r.
        for (const BufferRun& run : mesh.range_runs[r]) {
            gfx::Draw(static_cast<int>(run.first), static_cast<int>(run.count), 1);
        }
    }

    const Renderer::Data& data_;
    const drawing::FrameSnapshot& snapshot_;
    const FrameTransforms& transforms_;
    std::vector<InstanceDraw> draws_;
};

// One overlay pass over the selection overlay and then the overlay list, by their draw flags.
void DrawOverlayPass(const Renderer::Data& data, const drawing::FrameSnapshot& snapshot,
                     const FrameTransforms& transforms, int pass) {
    if (snapshot.draw_selection_overlay) {
        DrawOverlayPrimitives(data.lines, snapshot, transforms, data.overlay, snapshot.selection_overlay, pass, true);
    }
    if (snapshot.draw_overlay) {
        DrawOverlayPrimitives(data.lines, snapshot, transforms, data.overlay, snapshot.overlay, pass, false);
    }
}

}  // namespace

}  // namespace render::detail

namespace render {

void Renderer::Draw(const drawing::FrameSnapshot& snapshot) const {
    const Data& d = *data_;
    if (!d.initialized || snapshot.framebuffer_size.width <= 0 || snapshot.framebuffer_size.height <= 0) return;

    std::optional<cgmath::BBox3<double>> bounds;
    // Null when no scene is uploaded; the sky, and the axes at the root, can still be drawn then.
    const detail::UploadedScene* scene = d.uploaded ? &*d.uploaded : nullptr;
    if (scene != nullptr) {
        // A scene of another model state than the one the frame was recorded for: nothing at all.
        if (scene->model_serial != snapshot.model_serial || scene->model_revision != snapshot.model_revision) return;
        // The bounds are picked by the same two visibility settings that decide below what is
        // drawn.
        bounds = scene->view_bounds[detail::ViewBoundsIndex(snapshot.show_hidden_objects, snapshot.show_hidden_geometry)];
    }
    // OpenGL clip depth runs from -w to w, the other backends use 0 to w, and the projection has
    // to match. DrawLineInstances asks the same question for its near clip.
    const bool zero_to_one_depth = !gfx::IsGlBackend(gfx::QueryBackend());
    const detail::FrameTransforms transforms = detail::ComputeFrameTransforms(snapshot, bounds, zero_to_one_depth);
    // A degenerate camera gives no usable matrices; drawing with them would only smear NaNs.
    if (!detail::IsFinite(transforms.view_projection)) return;

    d.background.DrawSky(transforms, snapshot.studio_environment);
    const bool at_root = snapshot.context_containers.empty();
    // At the model root the model hides the axes; inside a context they are drawn over it.
    if (at_root) d.background.DrawAxes(transforms, snapshot.framebuffer_size, snapshot.context_transform);
    if (scene == nullptr) return;

    // The order below matters: surfaces fill the depth buffer that edges are tested against,
    // overlay pass 0 lies under the edges, and passes 1 and 2 come after them. The context outline
    // is drawn last.
    const detail::FrameDrawer drawer(d, *scene, snapshot, transforms);
    drawer.DrawSurfaces();
    detail::DrawOverlayPass(d, snapshot, transforms, 0);
    drawer.DrawEdges();
    if (!at_root) d.background.DrawAxes(transforms, snapshot.framebuffer_size, snapshot.context_transform);
    detail::DrawOverlayPass(d, snapshot, transforms, 1);
    detail::DrawOverlayPass(d, snapshot, transforms, 2);
    detail::DrawOverlayPrimitives(d.lines, snapshot, transforms, d.overlay, snapshot.context_outline, 1, false);
}

}  // namespace render
