// Render meshes of drawing contexts. A context's faces are meshed in runs of
// consecutive faces and its edges in runs of consecutive edges; each run sorts
// its triangles into the six face groups on its own, and the runs are then
// joined in order, group by group, so that the mesh is the same however many
// runs or threads did the work.
#include "scene/src/ContextMesh.h"

#include <array>
#include <utility>

#include "cgmath/Affine3.h"
#include "model/ChangeFlags.h"
#include "model/ContextReader.h"
#include "model/Geometry.h"
#include "scene/src/Convert.h"
#include "scene/src/ParallelJobs.h"
#include "scene/src/RingTriangulation.h"

namespace scene::detail {
namespace {

using drawing::kOpaqueAlpha;
using drawing::MeshVertex;
using model::detail::EdgeRead;
using model::detail::FaceRead;
using Point = cgmath::Point3<double>;

// Vertex and index counts must stay addressable by 32-bit indices.
constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFu;
constexpr int kGroupCount = 6;
// Sizes of the runs a large context is cut into, and the context size below
// which threads cost more than they save.
constexpr std::size_t kFacesPerRun = 2048;
constexpr std::size_t kEdgesPerRun = 8192;
constexpr std::size_t kParallelEntries = 16384;

// Colours of a face side or an edge without a material.
constexpr model::Color kPlainFront{1, 1, 1, 1};
constexpr model::Color kPlainBack{0.8F, 0.8F, 0.8F, 1};
constexpr model::Color kPlainEdge{0, 0, 0, 1};

SceneError IndexLimitError() { return SceneError{0, "render mesh exceeds 32-bit index limits"}; }

// The faces of one kind and hidden state: groups 0-2 opaque, translucent and
// unpainted visible faces, 3-5 the same kinds of hidden faces.
struct FaceGroup {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // into this group's vertices
    std::optional<cgmath::BBox3<double>> bounds;
};

// The triangles of a run of consecutive faces.
struct FaceRun {
    std::array<FaceGroup, kGroupCount> groups;
    std::uint64_t triangles = 0;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;
    bool over_limit = false;  // a group would need more than 32-bit indices
};

// The edges of a run of consecutive edges.
struct EdgeRun {
    std::vector<MeshVertex> visible;
    std::vector<MeshVertex> hidden;
    std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
    std::uint64_t visible_count = 0;
};

int GroupOf(const FaceRead& face) {
    int kind = 0;
    if (!face.front_color) {
        kind = static_cast<int>(drawing::SurfaceKind::Unpainted);
    } else if (face.front_color->alpha < kOpaqueAlpha) {
        kind = static_cast<int>(drawing::SurfaceKind::Translucent);
    }
    return (face.hidden ? 3 : 0) + kind;
}

// Triangulates faces and appends them to the groups of a run.
class FaceMesher {
public:
    explicit FaceMesher(Triangulator triangulator) : triangulator_(triangulator) {}

    // False when the run is over the index limit (the run is then abandoned).
    bool Add(const FaceRead& face, FaceRun& run) {
        auto triangulated = TriangulateRings(face.id, face.points, face.ring_sizes, triangulator_, triangles_);
        if (!triangulated) {
            // One bad face must not blank the whole context: leave it out and count it.
            ++run.skipped;
            if (!run.first_skip_error) {
                run.first_skip_error = std::move(triangulated.error());
            }
            return true;
        }
        FaceGroup& group = run.groups[static_cast<std::size_t>(GroupOf(face))];
        const std::uint64_t base = group.vertices.size();
        if (face.points.size() > kIndexLimit - base) {
            run.over_limit = true;
            return false;
        }
        MeshVertex vertex;
        vertex.normal = ToFloat(triangles_.normal);
        vertex.front_color = ToDrawingColor(face.front_color.value_or(kPlainFront));
        vertex.front_has_material = face.front_color ? 1 : 0;
        vertex.back_color = ToDrawingColor(face.back_color.value_or(kPlainBack));
        vertex.back_has_material = face.back_color ? 1 : 0;
        for (const Point& point : face.points) {
            vertex.position = ToFloat(point);
            group.vertices.push_back(vertex);
            cgmath::ExtendBox(group.bounds, point);
        }
        const auto offset = static_cast<std::uint32_t>(base);
        for (const std::uint32_t index : triangles_.indices) {
            group.indices.push_back(index + offset);
        }
        run.triangles += triangles_.indices.size() / 3;
        return true;
    }

private:
    Triangulator triangulator_;
    RingTriangles triangles_;
};

void AddEdge(const EdgeRead& edge, EdgeRun& run) {
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
    vertex.front_color = ToDrawingColor(edge.color.value_or(kPlainEdge));
    vertex.front_has_material = edge.color ? 1 : 0;
    vertex.back_color = vertex.front_color;
    vertex.back_has_material = vertex.front_has_material;
    auto& list = edge.soft_or_hidden ? run.hidden : run.visible;
    vertex.position = ToFloat(edge.start);
    list.push_back(vertex);
    vertex.position = ToFloat(edge.end);
    list.push_back(vertex);
    if (!edge.soft_or_hidden) {
        cgmath::ExtendBox(run.bounds, edge.start);
        cgmath::ExtendBox(run.bounds, edge.end);
        ++run.visible_count;
    }
}

// --- direct path: entries [begin, end) of a context's face or edge list ---

void MeshFaceEntries(const model::Entities& entities, std::size_t begin, std::size_t end, FaceRun& run) {
    const model::detail::ContextReader reader(entities);
    FaceMesher mesher(Triangulator::WithShortcuts);
    FaceRead face;
    for (std::size_t entry = begin; entry < end; ++entry) {
        if (reader.ReadFace(entry, face) && !mesher.Add(face, run)) {
            return;
        }
    }
}

void MeshEdgeEntries(const model::Entities& entities, std::size_t begin, std::size_t end, EdgeRun& run) {
    const model::detail::ContextReader reader(entities);
    run.visible.reserve(2 * (end - begin));  // edges are mostly visible
    for (std::size_t entry = begin; entry < end; ++entry) {
        if (const std::optional<EdgeRead> edge = reader.ReadEdge(entry)) {
            AddEdge(*edge, run);
        }
    }
}

// --- reference path: every face and edge through its handle ---

std::optional<model::Color> MaterialColor(const std::optional<model::Material>& material) {
    if (!material) {
        return std::nullopt;
    }
    return material->GetColor();
}

void MeshFacesByHandle(const model::Entities& entities, FaceRun& run) {
    FaceMesher mesher(Triangulator::GeneralOnly);
    FaceRead read;
    for (const model::Face& face : entities.GetFaces()) {
        read.id = face.GetId();
        read.points.clear();
        read.ring_sizes.clear();
        for (const auto& ring : model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity())) {
            read.points.insert(read.points.end(), ring.begin(), ring.end());
            read.ring_sizes.push_back(static_cast<std::uint32_t>(ring.size()));
        }
        read.hidden = face.IsHidden();
        read.front_color = MaterialColor(face.GetMaterial());
        read.back_color = MaterialColor(face.GetBackMaterial());
        if (!mesher.Add(read, run)) {
            return;
        }
    }
}

void MeshEdgesByHandle(const model::Entities& entities, EdgeRun& run) {
    for (const model::Edge& edge : entities.GetEdges()) {
        AddEdge({edge.GetStart().GetPosition(), edge.GetEnd().GetPosition(), edge.IsSoft() || edge.IsHidden(),
                 MaterialColor(edge.GetMaterial())},
                run);
    }
}

// --- joining the runs of one context ---

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Joins the face runs into the mesh group by group (each group one range,
// empty groups left out), in run order within a group.
std::expected<void, SceneError> JoinFaceRuns(const std::vector<FaceRun>& runs, drawing::MeshResource& mesh) {
    std::uint64_t vertex_total = 0;
    std::uint64_t index_total = 0;
    for (const FaceRun& run : runs) {
        if (run.over_limit) {
            return std::unexpected(IndexLimitError());
        }
        for (const FaceGroup& group : run.groups) {
            vertex_total += group.vertices.size();
            index_total += group.indices.size();
        }
        mesh.triangle_count += run.triangles;
        mesh.skipped_face_count += run.skipped;
    }
    if (vertex_total > kIndexLimit || index_total > kIndexLimit) {
        return std::unexpected(IndexLimitError());
    }
    mesh.surface_vertices.reserve(vertex_total);
    mesh.surface_indices.reserve(index_total);
    for (std::size_t number = 0; number < kGroupCount; ++number) {
        const std::size_t first_index = mesh.surface_indices.size();
        std::optional<cgmath::BBox3<double>> bounds;
        for (const FaceRun& run : runs) {
            const FaceGroup& group = run.groups[number];
            const auto offset = static_cast<std::uint32_t>(mesh.surface_vertices.size());
            Append(mesh.surface_vertices, group.vertices);
            for (const std::uint32_t index : group.indices) {
                mesh.surface_indices.push_back(index + offset);
            }
            cgmath::ExtendBox(bounds, group.bounds);
        }
        if (mesh.surface_indices.size() == first_index) {
            continue;
        }
        drawing::SurfaceRange range;
        range.first_index = static_cast<std::uint32_t>(first_index);
        range.index_count = static_cast<std::uint32_t>(mesh.surface_indices.size() - first_index);
        range.kind = static_cast<drawing::SurfaceKind>(number % 3);
        range.center = bounds ? bounds->Center() : cgmath::Point3<double>{};
        range.hidden = number >= 3 ? 1 : 0;
        mesh.ranges.push_back(range);
        if (number < 3) {
            cgmath::ExtendBox(mesh.bounds, bounds);
        }
    }
    return {};
}

// Joins the edge runs into the mesh's edge lists in run order; returns the
// box of the visible edges.
std::optional<cgmath::BBox3<double>> JoinEdgeRuns(const std::vector<EdgeRun>& runs, drawing::MeshResource& mesh) {
    std::size_t visible_total = 0;
    std::size_t hidden_total = 0;
    for (const EdgeRun& run : runs) {
        visible_total += run.visible.size();
        hidden_total += run.hidden.size();
    }
    mesh.visible_edge_vertices.reserve(visible_total);
    mesh.hidden_edge_vertices.reserve(hidden_total);
    std::optional<cgmath::BBox3<double>> bounds;
    for (const EdgeRun& run : runs) {
        Append(mesh.visible_edge_vertices, run.visible);
        Append(mesh.hidden_edge_vertices, run.hidden);
        cgmath::ExtendBox(bounds, run.bounds);
        mesh.visible_edge_count += run.visible_count;
    }
    return bounds;
}

// The runs of one context being built, and what joining them gave.
struct ContextWork {
    std::vector<FaceRun> face_runs;
    std::vector<EdgeRun> edge_runs;
    std::shared_ptr<drawing::MeshResource> mesh = std::make_shared<drawing::MeshResource>();
    std::expected<void, SceneError> faces_joined;
    std::optional<cgmath::BBox3<double>> edge_bounds;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;

    // The two halves of joining, independent of each other; each frees its runs.
    void JoinFaces() {
        faces_joined = JoinFaceRuns(face_runs, *mesh);
        for (FaceRun& run : face_runs) {
            skipped += run.skipped;
            if (!first_skip_error) {
                first_skip_error = std::move(run.first_skip_error);
            }
        }
        face_runs = {};
    }
    void JoinEdges() {
        edge_bounds = JoinEdgeRuns(edge_runs, *mesh);
        edge_runs = {};
    }
    // After both halves: the mesh, its box covering the visible faces, then the visible edges.
    std::expected<MeshPointer, SceneError> Finish() {
        if (!faces_joined) {
            return std::unexpected(faces_joined.error());
        }
        cgmath::ExtendBox(mesh->bounds, edge_bounds);
        return MeshPointer(std::move(mesh));
    }
};

// One job: a run of faces or edges of one context.
struct RunJob {
    std::size_t work = 0;  // index into the ContextWork list
    bool faces = true;
    std::size_t run = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::size_t RunCount(std::size_t entries, std::size_t per_run) { return (entries + per_run - 1) / per_run; }

// Cuts every context into runs, meshes all runs on the job threads, then joins
// each context's runs.
void BuildDirect(std::span<const model::Entities> contexts, std::vector<ContextWork>& work) {
    std::vector<RunJob> jobs;
    std::size_t total_entries = 0;
    for (std::size_t w = 0; w < work.size(); ++w) {
        const model::detail::ContextReader reader(contexts[w]);
        const std::size_t faces = reader.FaceEntryCount();
        const std::size_t edges = reader.EdgeEntryCount();
        total_entries += faces + edges;
        work[w].face_runs.resize(RunCount(faces, kFacesPerRun));
        work[w].edge_runs.resize(RunCount(edges, kEdgesPerRun));
        for (std::size_t r = 0; r < work[w].face_runs.size(); ++r) {
            jobs.push_back({w, true, r, r * kFacesPerRun, std::min(faces, (r + 1) * kFacesPerRun)});
        }
        for (std::size_t r = 0; r < work[w].edge_runs.size(); ++r) {
            jobs.push_back({w, false, r, r * kEdgesPerRun, std::min(edges, (r + 1) * kEdgesPerRun)});
        }
    }
    const std::size_t threads = total_entries < kParallelEntries ? 1 : JobThreads();
    RunJobs(jobs.size(), threads, [&](std::size_t j) {
        const RunJob& job = jobs[j];
        ContextWork& context = work[job.work];
        if (job.faces) {
            MeshFaceEntries(contexts[job.work], job.begin, job.end, context.face_runs[job.run]);
        } else {
            MeshEdgeEntries(contexts[job.work], job.begin, job.end, context.edge_runs[job.run]);
        }
    });
    RunJobs(2 * work.size(), threads, [&](std::size_t j) {
        if (j % 2 == 0) {
            work[j / 2].JoinFaces();
        } else {
            work[j / 2].JoinEdges();
        }
    });
}

void BuildByHandles(std::span<const model::Entities> contexts, std::vector<ContextWork>& work) {
    for (std::size_t w = 0; w < work.size(); ++w) {
        work[w].face_runs.resize(1);
        work[w].edge_runs.resize(1);
        MeshFacesByHandle(contexts[w], work[w].face_runs.front());
        MeshEdgesByHandle(contexts[w], work[w].edge_runs.front());
        work[w].JoinFaces();
        work[w].JoinEdges();
    }
}

}  // namespace

std::expected<std::vector<MeshPointer>, SceneError> BuildContextMeshes(MeshBuildState& state,
                                                                     std::span<const model::Entities> contexts,
                                                                     MeshingPath path) {
    std::vector<MeshPointer> meshes(contexts.size());
    std::vector<model::Entities> to_build;
    std::vector<std::size_t> built_position;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        const std::uint64_t key = contexts[i].GetIndex();
        state.mesh_keys.push_back(key);
        if (const auto found = state.reusable.find(key); found != state.reusable.end()) {
            if ((state.changes->GetContextFlags(contexts[i]) & model::ChangeFlags::RenderRebuild) == 0) {
                meshes[i] = found->second;
                continue;
            }
        }
        to_build.push_back(contexts[i]);
        built_position.push_back(i);
    }

    std::vector<ContextWork> work(to_build.size());
    if (path == MeshingPath::Direct) {
        BuildDirect(to_build, work);
    } else {
        BuildByHandles(to_build, work);
    }
    for (std::size_t w = 0; w < work.size(); ++w) {
        auto mesh = work[w].Finish();
        if (!mesh) {
            return std::unexpected(std::move(mesh.error()));
        }
        meshes[built_position[w]] = std::move(*mesh);
    }
    for (ContextWork& context : work) {
        state.newly_skipped_faces += context.skipped;
        if (!state.first_skip_error) {
            state.first_skip_error = std::move(context.first_skip_error);
        }
    }
    return meshes;
}

}  // namespace scene::detail
