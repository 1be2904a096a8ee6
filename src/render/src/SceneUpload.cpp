// Scene upload: GPU meshes made once per mesh object and shared across uploads, and the
// per-instance and per-view boxes, kept for instances whose path, transform and mesh stay.
#include "render/SceneUpload.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include <spdlog/spdlog.h>

#include "gfx/Gfx.h"
#include "render/Renderer.h"
#include "render/src/RendererData.h"

namespace render::detail {

namespace {

constexpr std::string_view kUploadFailed = "failed to upload a model mesh";

template <typename T>
gfx::Buffer MakeImmutableBuffer(gfx::BufferType type, std::span<const T> items, std::string_view label) {
    return gfx::MakeBuffer({.type = type, .data = std::as_bytes(items), .label = label});
}

cgmath::Point3<double> ToDouble(const cgmath::Point3<float>& p) { return {p.x, p.y, p.z}; }

}  // namespace

void GpuMesh::Release() {
    if (gfx::IsSetUp()) {
        for (const gfx::Buffer buffer : {surface_vertices, surface_indices, visible_segments, hidden_segments}) {
            gfx::Destroy(buffer);
        }
    }
    surface_vertices = surface_indices = visible_segments = hidden_segments = {};
    visible_segment_count = hidden_segment_count = 0;
}

GpuVertex ToGpuVertex(const drawing::MeshVertex& vertex) {
    return GpuVertex{
        .position = {vertex.position.x, vertex.position.y, vertex.position.z},
        .normal = {vertex.normal.x, vertex.normal.y, vertex.normal.z},
        .front_color = vertex.front_has_material != 0 ? vertex.front_color : kDefaultFrontColor,
        .back_color = vertex.back_has_material != 0 ? vertex.back_color : kDefaultBackColor,
        .appearance_mask = std::uint32_t{vertex.front_has_material != 0} + 2u * std::uint32_t{vertex.back_has_material != 0},
    };
}

bool DropNonFiniteTriangles(std::span<GpuVertex> vertices, std::span<std::uint32_t> indices) {
    std::vector<std::uint8_t> dropped(vertices.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        auto& p = vertices[i].position;
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
        p = {0, 0, 0};
        dropped[i] = 1;
        any = true;
    }
    if (!any) return false;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t corner = indices[t + k];
            if (corner >= dropped.size() || dropped[corner] == 0) continue;
            indices[t] = indices[t + 1] = indices[t + 2] = corner;
            break;
        }
    }
    return true;
}

std::vector<LineInstance> MakeEdgeInstances(std::span<const drawing::MeshVertex> edge_vertices) {
    std::vector<LineInstance> records;
    records.reserve(edge_vertices.size() / 2);
    for (std::size_t i = 0; i + 1 < edge_vertices.size(); i += 2) {
        const drawing::MeshVertex& start = edge_vertices[i];
        const drawing::MeshVertex& end = edge_vertices[i + 1];
        if (!cgmath::IsFinite(start.position) || !cgmath::IsFinite(end.position)) continue;
        const bool painted = start.front_has_material != 0;
        records.push_back(LineInstance{
            .start = {start.position.x, start.position.y, start.position.z},
            .end = {end.position.x, end.position.y, end.position.z},
            .color = painted ? start.front_color : kDefaultEdgeColor,
            .explicit_color = painted ? 1.0f : 0.0f,
        });
    }
    return records;
}

std::expected<std::shared_ptr<GpuMesh>, RenderError> UploadMesh(std::shared_ptr<const drawing::MeshResource> mesh) {
    auto gpu = std::make_shared<GpuMesh>();
    gpu->mesh = std::move(mesh);
    if (!gpu->mesh) return gpu;
    const drawing::MeshResource& m = *gpu->mesh;
    gpu->ranges = m.ranges;

    bool complete = true;
    if (!m.surface_vertices.empty()) {
        std::vector<GpuVertex> vertices(m.surface_vertices.size());
        std::ranges::transform(m.surface_vertices, vertices.begin(), ToGpuVertex);
        // The indices are copied only for a mesh with positions to leave out.
        std::span<const std::uint32_t> indices(m.surface_indices);
        std::vector<std::uint32_t> mended;
        const auto finite = [](const GpuVertex& v) {
            return std::ranges::all_of(v.position, [](float c) { return std::isfinite(c); });
        };
        if (!std::ranges::all_of(vertices, finite)) {
            mended.assign(m.surface_indices.begin(), m.surface_indices.end());
            DropNonFiniteTriangles(vertices, mended);
            indices = mended;
            spdlog::warn("A model mesh holds positions single precision cannot draw; their triangles are left out");
        }
        gpu->surface_vertices = MakeImmutableBuffer(gfx::BufferType::Vertex, std::span<const GpuVertex>(vertices),
                                                    "model-surface-vertices");
        complete = gfx::IsValid(gpu->surface_vertices);
        // Vertices without indices (no mesh builder makes them) would leave nothing to draw.
        if (!m.surface_indices.empty()) {
            gpu->surface_indices = MakeImmutableBuffer(gfx::BufferType::Index,
                                                       indices,
                                                       "model-surface-indices");
            complete = complete && gfx::IsValid(gpu->surface_indices);
        }
    }
    const auto make_segments = [&complete](std::span<const drawing::MeshVertex> edge_vertices, gfx::Buffer& buffer,
                                            std::uint32_t& count) {
        const std::vector<LineInstance> records = MakeEdgeInstances(edge_vertices);
        if (records.empty()) return;
        buffer = MakeImmutableBuffer(gfx::BufferType::Vertex, std::span<const LineInstance>(records),
                                     "model-edge-segments");
        count = static_cast<std::uint32_t>(records.size());
        complete = complete && gfx::IsValid(buffer);
    };
    make_segments(m.visible_edge_vertices, gpu->visible_segments, gpu->visible_segment_count);
    make_segments(m.hidden_edge_vertices, gpu->hidden_segments, gpu->hidden_segment_count);

    if (!complete) return std::unexpected(RenderError{2, std::string(kUploadFailed)});  // gpu releases its buffers
    return gpu;
}

InstanceBounds ComputeInstanceBounds(const drawing::MeshResource& mesh, const cgmath::Affine3<double>& world) {
    InstanceBounds bounds;
    const auto& indices = mesh.surface_indices;
    const auto& vertices = mesh.surface_vertices;
    for (const drawing::SurfaceRange& range : mesh.ranges) {
        const std::size_t first = std::min<std::size_t>(range.first_index, indices.size());
        const std::size_t last = std::min<std::size_t>(first + range.index_count, indices.size());
        for (std::size_t i = first; i < last; ++i) {
            if (indices[i] >= vertices.size()) continue;
            const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertices[indices[i]].position));
            if (range.hidden == 0) cgmath::ExtendBox(bounds.visible, p);
            cgmath::ExtendBox(bounds.all, p);
        }
    }
    for (const drawing::MeshVertex& vertex : mesh.visible_edge_vertices) {
        const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertex.position));
        cgmath::ExtendBox(bounds.visible, p);
        cgmath::ExtendBox(bounds.all, p);
    }
    for (const drawing::MeshVertex& vertex : mesh.hidden_edge_vertices) {
        cgmath::ExtendBox(bounds.all, world.TransformPoint(ToDouble(vertex.position)));
    }
    return bounds;
}

namespace {

using InstancePath = std::vector<model::EntityId>;

struct InstancePathHash {
    std::size_t operator()(const InstancePath& path) const noexcept {
        std::size_t seed = path.size();
        for (const model::EntityId id : path) {
            seed ^= std::hash<model::EntityId>{}(id) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};

const drawing::MeshResource* MeshOf(const std::vector<std::shared_ptr<GpuMesh>>& gpu_meshes, std::uint64_t index) {
    return index < gpu_meshes.size() ? gpu_meshes[index]->mesh.get() : nullptr;
}

// Per-instance boxes of the new scene, kept from the previous upload where nothing that
// shapes them changed; the four view boxes from them.
void FillBounds(UploadedScene& next, const std::vector<std::shared_ptr<GpuMesh>>& next_meshes,
                const UploadedScene* previous, const std::vector<std::shared_ptr<GpuMesh>>& previous_meshes) {
    std::unordered_map<InstancePath, std::size_t, InstancePathHash> previous_by_path;
    if (previous != nullptr) {
        for (std::size_t i = 0; i < previous->instances.size(); ++i) {
            previous_by_path.try_emplace(previous->instances[i].path_ids, i);
        }
    }
    next.instance_bounds.reserve(next.instances.size());
    for (const drawing::RenderInstance& instance : next.instances) {
        const drawing::MeshResource* mesh = MeshOf(next_meshes, instance.mesh_index);
        if (const auto it = previous_by_path.find(instance.path_ids); it != previous_by_path.end()) {
            const drawing::RenderInstance& before = previous->instances[it->second];
            if (before.world_transform == instance.world_transform &&
                MeshOf(previous_meshes, before.mesh_index) == mesh) {
                next.instance_bounds.push_back(previous->instance_bounds[it->second]);
                continue;
            }
        }
        next.instance_bounds.push_back(mesh != nullptr ? ComputeInstanceBounds(*mesh, instance.world_transform)
                                                       : InstanceBounds{});
        ++next.computed_instance_bounds;
    }
    for (std::size_t k = 0; k < next.view_bounds.size(); ++k) {
        const bool all_instances = k >= 2;
        const bool hidden_geometry = (k % 2) == 1;
        for (std::size_t i = 0; i < next.instances.size(); ++i) {
            if (!all_instances && next.instances[i].hidden != 0) continue;
            const InstanceBounds& boxes = next.instance_bounds[i];
            cgmath::ExtendBox(next.view_bounds[k], hidden_geometry ? boxes.all : boxes.visible);
        }
    }
}

}  // namespace

}  // namespace render::detail

namespace render {

std::expected<void, RenderError> Renderer::UploadScene(drawing::RenderScene scene) {
    Data& d = *data_;
    if (!d.initialized) return std::unexpected(RenderError{2, "renderer is not initialized"});

    // Meshes already on the GPU are found by address, but only for the same model: another
    // model's meshes may have been freed and their addresses reused.
    const bool reuse = d.uploaded.has_value() && d.uploaded->model_serial == scene.model_serial;
    std::unordered_map<const drawing::MeshResource*, std::shared_ptr<detail::GpuMesh>> table;
    if (reuse) {
        for (const auto& gpu_mesh : d.gpu_meshes) table.try_emplace(gpu_mesh->mesh.get(), gpu_mesh);
    }
    std::vector<std::shared_ptr<detail::GpuMesh>> gpu_meshes;
    gpu_meshes.reserve(scene.meshes.size());
    for (std::shared_ptr<const drawing::MeshResource>& mesh : scene.meshes) {
        if (const auto it = table.find(mesh.get()); it != table.end()) {
            gpu_meshes.push_back(it->second);
            continue;
        }
        auto uploaded = detail::UploadMesh(std::move(mesh));
        if (!uploaded) return std::unexpected(std::move(uploaded.error()));  // new GPU meshes die here
        table.try_emplace((*uploaded)->mesh.get(), *uploaded);
        gpu_meshes.push_back(std::move(*uploaded));
    }

    detail::UploadedScene next{
        .instances = std::move(scene.instances),
        .bounds = scene.bounds,
        .statistics = scene.statistics,
        .model_serial = scene.model_serial,
        .model_revision = scene.model_revision,
    };
    detail::FillBounds(next, gpu_meshes, reuse ? &*d.uploaded : nullptr, d.gpu_meshes);

    d.gpu_meshes = std::move(gpu_meshes);  // GPU meshes no longer listed are destroyed here
    d.uploaded = std::move(next);
    return {};
}

}  // namespace render
