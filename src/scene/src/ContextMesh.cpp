// Render meshes of drawing contexts. A context's faces are meshed in runs of
// consecutive faces and its edges in runs of consecutive edges; each run keeps
// its triangulated faces compact (positions, indices, one look per face), and
// the runs are then joined in order, group by group, into the mesh's vertex
// and index lists, so that the mesh is the same however many runs or threads
// did the work.
#include "scene/src/ContextMesh.h"

#include <algorithm>
#include <array>
#include <span>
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
using model::detail::FaceBatch;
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
// Faces and edges read together by one batch read.
constexpr std::size_t kFacesPerBatch = 256;
constexpr std::size_t kEdgesPerBatch = 1024;

// Colours of a face side or an edge without a material.
constexpr model::Color kPlainFront{1, 1, 1, 1};
constexpr model::Color kPlainBack{0.8F, 0.8F, 0.8F, 1};
constexpr model::Color kPlainEdge{0, 0, 0, 1};

SceneError IndexLimitError() { return SceneError{0, "render mesh exceeds 32-bit index limits"}; }

// Faces fall into six groups by kind and hidden state: 0-2 opaque, translucent
// and unpainted visible faces, 3-5 the same kinds of hidden faces.

// One triangulated face of a run, kept compact until the run is joined. Its
// positions and indices follow those of the run's faces before it; the index
// values count from the face's first position. The look (normal, colours and
// flags) is that of all its vertices.
struct FaceRecord {
    cgmath::Point3<float> normal;
    std::uint32_t position_count = 0;
    std::uint32_t index_count = 0;
    std::uint8_t group = 0;
    std::uint8_t front_has_material = 0;
    std::uint8_t back_has_material = 0;
    drawing::Color front_color;
    drawing::Color back_color;
};

// The triangles of a run of consecutive faces, in face order.
struct FaceRun {
    std::vector<FaceRecord> faces;
    std::vector<cgmath::Point3<float>> positions;
    std::vector<std::uint32_t> indices;
    std::array<std::uint64_t, kGroupCount> group_vertices{};
    std::array<std::uint64_t, kGroupCount> group_indices{};
    std::array<std::optional<cgmath::BBox3<double>>, kGroupCount> group_bounds;
    std::uint64_t triangles = 0;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;
    bool over_limit = false;  // a group would need more than 32-bit indices
};

// One edge of a run.
struct EdgeRecord {
    cgmath::Point3<float> start;
    cgmath::Point3<float> end;
    drawing::Color color;
    std::uint8_t has_material = 0;
    bool hidden = false;  // soft or hidden: drawn in the hidden list
};

// The edges of a run of consecutive edges, in edge order.
struct EdgeRun {
    std::vector<EdgeRecord> edges;
    std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
    std::uint64_t visible_count = 0;
};

// One face as the mesher takes it, wherever it was read.
struct FaceView {
    model::EntityId id;
    std::span<const Point> points;
    std::span<const std::uint32_t> ring_sizes;
    bool hidden = false;
    const std::optional<model::Color>& front_color;
    const std::optional<model::Color>& back_color;
};

FaceView ViewOf(const FaceRead& face) {
    return {face.id, face.points, face.ring_sizes, face.hidden, face.front_color, face.back_color};
}

FaceView ViewOf(const FaceBatch& batch, std::size_t f) {
    return {batch.ids[f],          batch.Points(f),        batch.RingSizes(f),
            batch.hidden[f] != 0, batch.front_colors[f], batch.back_colors[f]};
}

int GroupOf(const FaceView& face) {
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
    bool Add(const FaceView& face, FaceRun& run) {
        auto triangulated = TriangulateRings(face.id, face.points, face.ring_sizes, triangulator_, triangles_);
        if (!triangulated) {
            // One bad face must not blank the whole context: leave it out and count it.
            ++run.skipped;
            if (!run.first_skip_error) {
                run.first_skip_error = std::move(triangulated.error());
            }
            return true;
        }
        const auto group = static_cast<std::size_t>(GroupOf(face));
        if (face.points.size() > kIndexLimit - run.group_vertices[group] ||
            triangles_.indices.size() > kIndexLimit - run.group_indices[group]) {
            run.over_limit = true;
            return false;
        }
        FaceRecord& record = run.faces.emplace_back();
        record.position_count = static_cast<std::uint32_t>(face.points.size());
        record.index_count = static_cast<std::uint32_t>(triangles_.indices.size());
        record.group = static_cast<std::uint8_t>(group);
        record.normal = ToFloat(triangles_.normal);
        record.front_color = ToDrawingColor(face.front_color.value_or(kPlainFront));
        record.front_has_material = face.front_color ? 1 : 0;
        record.back_color = ToDrawingColor(face.back_color.value_or(kPlainBack));
        record.back_has_material = face.back_color ? 1 : 0;
        for (const Point& point : face.points) {
            run.positions.push_back(ToFloat(point));
            cgmath::ExtendBox(run.group_bounds[group], point);
        }
        run.indices.insert(run.indices.end(), triangles_.indices.begin(), triangles_.indices.end());
        run.group_vertices[group] += record.position_count;
        run.group_indices[group] += record.index_count;
        run.triangles += record.index_count / 3;
        return true;
    }

private:
    Triangulator triangulator_;
    RingTriangles triangles_;
};

void AddEdge(const EdgeRead& edge, EdgeRun& run) {
    run.edges.push_back({ToFloat(edge.start), ToFloat(edge.end), ToDrawingColor(edge.color.value_or(kPlainEdge)),
                         static_cast<std::uint8_t>(edge.color ? 1 : 0), edge.soft_or_hidden});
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
    FaceBatch batch;
    // Sized for quads, the usual face; other faces just grow the lists.
    run.faces.reserve(end - begin);
    run.positions.reserve(4 * (end - begin));
    run.indices.reserve(6 * (end - begin));
    for (std::size_t first = begin; first < end; first += kFacesPerBatch) {
        reader.ReadFaces(first, std::min(end, first + kFacesPerBatch), batch);
        for (std::size_t f = 0; f < batch.Count(); ++f) {
            if (!mesher.Add(ViewOf(batch, f), run)) {
                return;
            }
        }
    }
}

void MeshEdgeEntries(const model::Entities& entities, std::size_t begin, std::size_t end, EdgeRun& run) {
    const model::detail::ContextReader reader(entities);
    std::vector<EdgeRead> batch;
    run.edges.reserve(end - begin);
    for (std::size_t first = begin; first < end; first += kEdgesPerBatch) {
        reader.ReadEdges(first, std::min(end, first + kEdgesPerBatch), batch);
        for (const EdgeRead& edge : batch) {
            AddEdge(edge, run);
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
        if (!mesher.Add(ViewOf(read), run)) {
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

// Joins the face runs into the mesh group by group (each group one range,
// empty groups left out), faces in run order and face order within a group.
std::expected<void, SceneError> JoinFaceRuns(const std::vector<FaceRun>& runs, drawing::MeshResource& mesh) {
    std::uint64_t vertex_total = 0;
    std::uint64_t index_total = 0;
    for (const FaceRun& run : runs) {
        if (run.over_limit) {
            return std::unexpected(IndexLimitError());
        }
        for (std::size_t group = 0; group < kGroupCount; ++group) {
            vertex_total += run.group_vertices[group];
            index_total += run.group_indices[group];
        }
        mesh.triangle_count += run.triangles;
        mesh.skipped_face_count += run.skipped;
    }
    if (vertex_total > kIndexLimit || index_total > kIndexLimit) {
        return std::unexpected(IndexLimitError());
    }
    mesh.surface_vertices.reserve(vertex_total);
    mesh.surface_indices.reserve(index_total);
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const std::size_t first_index = mesh.surface_indices.size();
        std::optional<cgmath::BBox3<double>> bounds;
        for (const FaceRun& run : runs) {
            if (run.group_indices[group] == 0) {
                continue;
            }
            std::size_t first_position = 0;  // of the face in the run
            std::size_t first_face_index = 0;
            for (const FaceRecord& face : run.faces) {
                if (face.group == group) {
                    const auto offset = static_cast<std::uint32_t>(mesh.surface_vertices.size());
                    MeshVertex vertex;
                    vertex.normal = face.normal;
                    vertex.front_color = face.front_color;
                    vertex.front_has_material = face.front_has_material;
                    vertex.back_color = face.back_color;
                    vertex.back_has_material = face.back_has_material;
                    for (std::size_t p = 0; p < face.position_count; ++p) {
                        vertex.position = run.positions[first_position + p];
                        mesh.surface_vertices.push_back(vertex);
                    }
                    for (std::size_t i = 0; i < face.index_count; ++i) {
                        mesh.surface_indices.push_back(run.indices[first_face_index + i] + offset);
                    }
                }
                first_position += face.position_count;
                first_face_index += face.index_count;
            }
            cgmath::ExtendBox(bounds, run.group_bounds[group]);
        }
        if (mesh.surface_indices.size() == first_index) {
            continue;
        }
        drawing::SurfaceRange range;
        range.first_index = static_cast<std::uint32_t>(first_index);
        range.index_count = static_cast<std::uint32_t>(mesh.surface_indices.size() - first_index);
        range.kind = static_cast<drawing::SurfaceKind>(group % 3);
        range.center = bounds ? bounds->Center() : cgmath::Point3<double>{};
        range.hidden = group >= 3 ? 1 : 0;
        mesh.ranges.push_back(range);
        if (group < 3) {
            cgmath::ExtendBox(mesh.bounds, bounds);
        }
    }
    return {};
}

// Joins the edge runs into the mesh's edge lists in run order, two vertices
// (start, end) per edge; returns the box of the visible edges.
std::optional<cgmath::BBox3<double>> JoinEdgeRuns(const std::vector<EdgeRun>& runs, drawing::MeshResource& mesh) {
    std::size_t edge_total = 0;
    std::size_t visible_total = 0;
    for (const EdgeRun& run : runs) {
        edge_total += run.edges.size();
        visible_total += run.visible_count;
    }
    mesh.visible_edge_vertices.reserve(2 * visible_total);
    mesh.hidden_edge_vertices.reserve(2 * (edge_total - visible_total));
    std::optional<cgmath::BBox3<double>> bounds;
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
    for (const EdgeRun& run : runs) {
        for (const EdgeRecord& edge : run.edges) {
            vertex.front_color = edge.color;
            vertex.front_has_material = edge.has_material;
            vertex.back_color = edge.color;
            vertex.back_has_material = edge.has_material;
            auto& list = edge.hidden ? mesh.hidden_edge_vertices : mesh.visible_edge_vertices;
            vertex.position = edge.start;
            list.push_back(vertex);
            vertex.position = edge.end;
            list.push_back(vertex);
        }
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
