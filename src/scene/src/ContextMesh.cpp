// Render meshes of drawing contexts. A context's faces are meshed in runs of
// consecutive faces and its edges in runs of consecutive edges; each run keeps
// its triangulated faces compact (positions, indices, one look per face), and
// the runs are then joined in order, group by group, into the mesh's vertex
// and index lists, so that the mesh is the same however many runs or threads
// did the work. A large context's mesh can later be patched: only the blocks
// holding changed entities are meshed again, the rest copied.
//
// Sections: runs and their meshing; direct path; reference path; joining the
// runs of one context and building contexts; patching a large context.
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
#include "scene/src/MeshLayout.h"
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
// Blocks of a large context re-meshed after a change are kept in these smaller
// sizes, so that the next change nearby re-meshes less.
constexpr std::size_t kFacesPerPatchBlock = 256;
constexpr std::size_t kEdgesPerPatchBlock = 1024;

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

// Appends the faces of `group` in `run` to the mesh's surface lists.
void AppendRunGroup(const FaceRun& run, std::size_t group, drawing::MeshResource& mesh) {
    if (run.group_indices[group] == 0) {
        return;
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
}

// Ends `group`, whose indices start at `first_index`: its range when it has
// any, and its box in the mesh's bounds for a visible group.
void CloseGroup(std::size_t group, std::size_t first_index, const std::optional<cgmath::BBox3<double>>& bounds,
                drawing::MeshResource& mesh) {
    if (mesh.surface_indices.size() == first_index) {
        return;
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

// Makes room for the surface of a joined mesh, which 32-bit indices must reach.
std::expected<void, SceneError> ReserveSurface(std::uint64_t vertex_total, std::uint64_t index_total,
                                               drawing::MeshResource& mesh) {
    if (vertex_total > kIndexLimit || index_total > kIndexLimit) {
        return std::unexpected(IndexLimitError());
    }
    mesh.surface_vertices.reserve(vertex_total);
    mesh.surface_indices.reserve(index_total);
    return {};
}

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
    if (auto reserved = ReserveSurface(vertex_total, index_total, mesh); !reserved) {
        return reserved;
    }
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const std::size_t first_index = mesh.surface_indices.size();
        std::optional<cgmath::BBox3<double>> bounds;
        for (const FaceRun& run : runs) {
            AppendRunGroup(run, group, mesh);
            cgmath::ExtendBox(bounds, run.group_bounds[group]);
        }
        CloseGroup(group, first_index, bounds, mesh);
    }
    return {};
}

// Appends the edges of `run` to the mesh's edge lists, two vertices each.
void AppendEdgeRun(const EdgeRun& run, drawing::MeshResource& mesh) {
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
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
    mesh.visible_edge_count += run.visible_count;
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
    for (const EdgeRun& run : runs) {
        AppendEdgeRun(run, mesh);
        cgmath::ExtendBox(bounds, run.bounds);
    }
    return bounds;
}

std::size_t RunCount(std::size_t entries, std::size_t per_run) { return (entries + per_run - 1) / per_run; }

// What a run put into the mesh, as its block of the layout.
void RecordFaceBlock(const FaceRun& run, drawing::MeshLayout::FaceBlock& block) {
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        block.vertices[group] = run.group_vertices[group];
        block.indices[group] = run.group_indices[group];
        block.bounds[group] = run.group_bounds[group];
    }
    block.triangles = run.triangles;
    block.skipped = run.skipped;
}

void RecordEdgeBlock(const EdgeRun& run, drawing::MeshLayout::EdgeBlock& block) {
    block.visible = run.visible_count;
    block.hidden = run.edges.size() - run.visible_count;
    block.bounds = run.bounds;
}

// The first id of each run of `per_run` entries of a sorted id list (0 for the
// first), at least one.
template <typename Block>
std::vector<Block> BlocksOfRuns(std::span<const std::uint64_t> ids, std::size_t per_run) {
    std::vector<Block> blocks(std::max<std::size_t>(1, RunCount(ids.size(), per_run)));
    for (std::size_t r = 1; r < blocks.size(); ++r) {
        blocks[r].first_id = ids[r * per_run];
    }
    return blocks;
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
    // Kept for a context of more than one run; its blocks are the runs, their
    // first ids set when the runs are cut.
    std::shared_ptr<drawing::MeshLayout> layout;

    // The two halves of joining, independent of each other; each frees its runs.
    void JoinFaces() {
        faces_joined = JoinFaceRuns(face_runs, *mesh);
        if (layout) {
            for (std::size_t r = 0; r < face_runs.size(); ++r) {
                RecordFaceBlock(face_runs[r], layout->face_blocks[r]);
            }
        }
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
        if (layout) {
            for (std::size_t r = 0; r < edge_runs.size(); ++r) {
                RecordEdgeBlock(edge_runs[r], layout->edge_blocks[r]);
            }
        }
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
        if (work[w].face_runs.size() > 1 || work[w].edge_runs.size() > 1) {
            work[w].layout = std::make_shared<drawing::MeshLayout>();
            work[w].layout->face_blocks = BlocksOfRuns<drawing::MeshLayout::FaceBlock>(reader.FaceIds(), kFacesPerRun);
            work[w].layout->edge_blocks = BlocksOfRuns<drawing::MeshLayout::EdgeBlock>(reader.EdgeIds(), kEdgesPerRun);
        }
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

// --- patching a large context: re-meshing only the blocks a change reaches ---

using FaceBlock = drawing::MeshLayout::FaceBlock;
using EdgeBlock = drawing::MeshLayout::EdgeBlock;

// One block of the patched mesh: a previous block kept as it was, or a block
// re-meshed from the entries [begin, end) of the context's current list.
struct PatchPart {
    std::optional<std::size_t> kept;  // index of the previous block
    std::uint64_t first_id = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t run = 0;  // index of its run when re-meshed
};

// The parts replacing `blocks`: those holding an id of `named` (ascending) are
// re-meshed, cut into blocks of `per_block` entries of `ids`; `runs` counts
// the re-meshed parts.
template <typename Block>
std::vector<PatchPart> PlanParts(const std::vector<Block>& blocks, const std::vector<model::EntityId>& named,
                                 std::span<const std::uint64_t> ids, std::size_t per_block, std::size_t& runs) {
    std::vector<std::uint8_t> reached(blocks.size(), 0);
    for (const model::EntityId id : named) {
        const auto after = std::ranges::upper_bound(blocks, id.value, {}, &Block::first_id);
        reached[static_cast<std::size_t>(after - blocks.begin()) - 1] = 1;  // the first block starts at 0
    }
    std::vector<PatchPart> parts;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (reached[b] == 0) {
            parts.push_back({b, blocks[b].first_id});
            continue;
        }
        const auto begin = static_cast<std::size_t>(std::ranges::lower_bound(ids, blocks[b].first_id) - ids.begin());
        const std::size_t end =
            b + 1 < blocks.size()
                ? static_cast<std::size_t>(std::ranges::lower_bound(ids, blocks[b + 1].first_id) - ids.begin())
                : ids.size();
        for (std::size_t from = begin; from == begin || from < end; from += per_block) {
            const std::uint64_t first_id = from == begin ? blocks[b].first_id : ids[from];
            parts.push_back({std::nullopt, first_id, from, std::min(end, from + per_block), runs++});
        }
    }
    return parts;
}

// Appends the indices [first, first + count) of `from`, moved by `shift`
// vertices (modulo 2^32, so a move towards the front works too).
void AppendShiftedIndices(const std::vector<std::uint32_t>& from, std::uint64_t first, std::uint64_t count,
                          std::uint32_t shift, std::vector<std::uint32_t>& to) {
    const std::size_t at = to.size();
    to.resize(at + count);
    for (std::size_t i = 0; i < count; ++i) {
        to[at + i] = from[first + i] + shift;
    }
}

struct PatchResult {
    MeshPointer mesh;
    std::shared_ptr<const drawing::MeshLayout> layout;
    std::uint64_t skipped = 0;  // by the re-meshed blocks
    std::optional<SceneError> first_skip_error;
};

// A patch in progress: the planned parts, the re-meshed runs, and the mesh
// and layout being written.
struct Patch {
    const drawing::MeshResource& old;
    const drawing::MeshLayout& layout;
    std::vector<PatchPart> face_parts;
    std::vector<PatchPart> edge_parts;
    std::vector<FaceRun> faces;
    std::vector<EdgeRun> edges;
    std::shared_ptr<drawing::MeshResource> mesh = std::make_shared<drawing::MeshResource>();
    std::shared_ptr<drawing::MeshLayout> patched = std::make_shared<drawing::MeshLayout>();
    PatchResult result;
};

// The face groups of the patched mesh: kept blocks copied (indices moved to
// their new first vertex), re-meshed ones appended, group after group.
std::expected<void, SceneError> JoinPatchedFaces(Patch& patch) {
    const drawing::MeshLayout& layout = patch.layout;
    drawing::MeshResource& mesh = *patch.mesh;
    // Where each previous block's groups sit in the previous mesh.
    const std::size_t old_blocks = layout.face_blocks.size();
    std::vector<std::array<std::uint64_t, kGroupCount>> old_vertex(old_blocks);
    std::vector<std::array<std::uint64_t, kGroupCount>> old_index(old_blocks);
    std::uint64_t vertex_total = 0;
    std::uint64_t index_total = 0;
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        for (std::size_t b = 0; b < old_blocks; ++b) {
            old_vertex[b][group] = vertex_total;
            old_index[b][group] = index_total;
            vertex_total += layout.face_blocks[b].vertices[group];
            index_total += layout.face_blocks[b].indices[group];
        }
    }
    vertex_total = 0;
    index_total = 0;
    for (const PatchPart& part : patch.face_parts) {
        FaceBlock& block = patch.patched->face_blocks.emplace_back();
        if (part.kept) {
            block = layout.face_blocks[*part.kept];
        } else {
            const FaceRun& run = patch.faces[part.run];
            if (run.over_limit) {
                return std::unexpected(IndexLimitError());
            }
            RecordFaceBlock(run, block);
            patch.result.skipped += run.skipped;
            if (!patch.result.first_skip_error) {
                patch.result.first_skip_error = run.first_skip_error;
            }
        }
        block.first_id = part.first_id;
        for (std::size_t group = 0; group < kGroupCount; ++group) {
            vertex_total += block.vertices[group];
            index_total += block.indices[group];
        }
        mesh.triangle_count += block.triangles;
        mesh.skipped_face_count += block.skipped;
    }
    if (auto reserved = ReserveSurface(vertex_total, index_total, mesh); !reserved) {
        return reserved;
    }
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const std::size_t first_index = mesh.surface_indices.size();
        std::optional<cgmath::BBox3<double>> bounds;
        for (const PatchPart& part : patch.face_parts) {
            if (!part.kept) {
                AppendRunGroup(patch.faces[part.run], group, mesh);
                cgmath::ExtendBox(bounds, patch.faces[part.run].group_bounds[group]);
                continue;
            }
            const FaceBlock& block = layout.face_blocks[*part.kept];
            const std::uint64_t first_vertex = old_vertex[*part.kept][group];
            const auto shift = static_cast<std::uint32_t>(mesh.surface_vertices.size() - first_vertex);
            const auto from = patch.old.surface_vertices.begin() + static_cast<std::ptrdiff_t>(first_vertex);
            mesh.surface_vertices.insert(mesh.surface_vertices.end(), from,
                                         from + static_cast<std::ptrdiff_t>(block.vertices[group]));
            AppendShiftedIndices(patch.old.surface_indices, old_index[*part.kept][group], block.indices[group], shift,
                                 mesh.surface_indices);
            cgmath::ExtendBox(bounds, block.bounds[group]);
        }
        CloseGroup(group, first_index, bounds, mesh);
    }
    return {};
}

// The edge lists of the patched mesh, block after block; returns the box of
// the visible edges.
std::optional<cgmath::BBox3<double>> JoinPatchedEdges(Patch& patch) {
    const drawing::MeshLayout& layout = patch.layout;
    drawing::MeshResource& mesh = *patch.mesh;
    std::vector<std::uint64_t> old_visible(layout.edge_blocks.size());
    std::vector<std::uint64_t> old_hidden(layout.edge_blocks.size());
    for (std::size_t b = 1; b < layout.edge_blocks.size(); ++b) {
        old_visible[b] = old_visible[b - 1] + 2 * layout.edge_blocks[b - 1].visible;
        old_hidden[b] = old_hidden[b - 1] + 2 * layout.edge_blocks[b - 1].hidden;
    }
    std::uint64_t visible_total = 0;
    std::uint64_t hidden_total = 0;
    for (const PatchPart& part : patch.edge_parts) {
        EdgeBlock& block = patch.patched->edge_blocks.emplace_back();
        if (part.kept) {
            block = layout.edge_blocks[*part.kept];
        } else {
            RecordEdgeBlock(patch.edges[part.run], block);
        }
        block.first_id = part.first_id;
        visible_total += block.visible;
        hidden_total += block.hidden;
    }
    mesh.visible_edge_vertices.reserve(2 * visible_total);
    mesh.hidden_edge_vertices.reserve(2 * hidden_total);
    std::optional<cgmath::BBox3<double>> bounds;
    const auto copy = [](const std::vector<MeshVertex>& from, std::uint64_t first, std::uint64_t count,
                         std::vector<MeshVertex>& to) {
        const auto at = from.begin() + static_cast<std::ptrdiff_t>(first);
        to.insert(to.end(), at, at + static_cast<std::ptrdiff_t>(count));
    };
    for (const PatchPart& part : patch.edge_parts) {
        if (!part.kept) {
            AppendEdgeRun(patch.edges[part.run], mesh);
            cgmath::ExtendBox(bounds, patch.edges[part.run].bounds);
            continue;
        }
        const EdgeBlock& block = layout.edge_blocks[*part.kept];
        copy(patch.old.visible_edge_vertices, old_visible[*part.kept], 2 * block.visible, mesh.visible_edge_vertices);
        copy(patch.old.hidden_edge_vertices, old_hidden[*part.kept], 2 * block.hidden, mesh.hidden_edge_vertices);
        mesh.visible_edge_count += block.visible;
        cgmath::ExtendBox(bounds, block.bounds);
    }
    return bounds;
}

// The mesh of `entities` from its previous mesh and layout, re-meshing the
// blocks holding the entities `named` lists; faces and edges are joined on
// two threads.
std::expected<PatchResult, SceneError> PatchMesh(const model::Entities& entities, const drawing::MeshResource& old,
                                                 const drawing::MeshLayout& layout,
                                                 const model::ContextEntityChanges& named) {
    const model::detail::ContextReader reader(entities);
    std::size_t face_runs = 0;
    std::size_t edge_runs = 0;
    Patch patch{old, layout,
                PlanParts(layout.face_blocks, named.faces, reader.FaceIds(), kFacesPerPatchBlock, face_runs),
                PlanParts(layout.edge_blocks, named.edges, reader.EdgeIds(), kEdgesPerPatchBlock, edge_runs)};
    patch.faces.resize(face_runs);
    patch.edges.resize(edge_runs);

    std::vector<const PatchPart*> jobs;
    std::size_t entries = 0;
    for (const auto* parts : {&patch.face_parts, &patch.edge_parts}) {
        for (const PatchPart& part : *parts) {
            if (!part.kept) {
                jobs.push_back(&part);
                entries += part.end - part.begin;
            }
        }
    }
    RunJobs(jobs.size(), entries < kParallelEntries ? 1 : JobThreads(), [&](std::size_t j) {
        const PatchPart& part = *jobs[j];
        if (j < face_runs) {
            MeshFaceEntries(entities, part.begin, part.end, patch.faces[part.run]);
        } else {
            MeshEdgeEntries(entities, part.begin, part.end, patch.edges[part.run]);
        }
    });

    std::expected<void, SceneError> faces_joined;
    std::optional<cgmath::BBox3<double>> edge_bounds;
    RunJobs(2, std::min<std::size_t>(2, JobThreads()), [&](std::size_t j) {
        if (j == 0) {
            faces_joined = JoinPatchedFaces(patch);
        } else {
            edge_bounds = JoinPatchedEdges(patch);
        }
    });
    if (!faces_joined) {
        return std::unexpected(std::move(faces_joined.error()));
    }
    cgmath::ExtendBox(patch.mesh->bounds, edge_bounds);
    patch.result.mesh = std::move(patch.mesh);
    patch.result.layout = std::move(patch.patched);
    return std::move(patch.result);
}

}  // namespace

std::expected<std::vector<MeshPointer>, SceneError> BuildContextMeshes(MeshBuildState& state,
                                                                     std::span<const model::Entities> contexts,
                                                                     MeshingPath path) {
    std::vector<MeshPointer> meshes(contexts.size());
    std::vector<model::Entities> to_build;
    std::vector<std::size_t> built_position;
    const std::size_t first_key = state.mesh_keys.size();
    state.mesh_layouts.resize(first_key + contexts.size());
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        const std::uint64_t key = contexts[i].GetIndex();
        state.mesh_keys.push_back(key);
        if (const auto found = state.reusable.find(key); found != state.reusable.end()) {
            const auto layout = state.reusable_layouts.find(key);
            if ((state.changes->GetContextFlags(contexts[i]) & model::ChangeFlags::RenderRebuild) == 0) {
                meshes[i] = found->second;
                if (layout != state.reusable_layouts.end()) {
                    state.mesh_layouts[first_key + i] = layout->second;
                }
                continue;
            }
            const model::ContextEntityChanges* named = state.changes->GetEntityChanges(contexts[i]);
            if (path == MeshingPath::Direct && named != nullptr && layout != state.reusable_layouts.end()) {
                auto patched = PatchMesh(contexts[i], *found->second, *layout->second, *named);
                if (!patched) {
                    return std::unexpected(std::move(patched.error()));
                }
                meshes[i] = std::move(patched->mesh);
                state.mesh_layouts[first_key + i] = std::move(patched->layout);
                state.newly_skipped_faces += patched->skipped;
                if (!state.first_skip_error) {
                    state.first_skip_error = std::move(patched->first_skip_error);
                }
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
        state.mesh_layouts[first_key + built_position[w]] = std::move(work[w].layout);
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
