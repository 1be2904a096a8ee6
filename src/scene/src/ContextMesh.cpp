// Render meshes of drawing contexts. A context's faces are meshed in runs of
// consecutive faces and its edges in runs of consecutive edges; each run
// writes every vertex once, already in the mesh's form, into lists of its own
// per face group, and the runs are then joined in order, group by group, into
// the mesh (MeshJoin.h), so that the mesh is the same however many runs or
// threads did the work. A large context's mesh is held in parts, one per
// block, each the lists of the run that meshed it as they are, and can later
// be patched: only the blocks holding changed entities are meshed again, the
// other parts shared with the previous mesh.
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
#include "scene/src/MeshJoin.h"
#include "drawing/MeshLayout.h"
#include "scene/src/MeshRuns.h"
#include "scene/src/ParallelJobs.h"
#include "scene/src/RingTriangulation.h"
#include "scene/src/VertexStore.h"

namespace scene::detail {
namespace {

using drawing::kOpaqueAlpha;
using drawing::MeshVertex;
using model::detail::EdgeRead;
using model::detail::FaceBatch;
using model::detail::FaceRead;
using Point = cgmath::Point3<double>;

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

// One face as the mesher takes it, wherever it was read.
struct FaceView {
    model::EntityId id;
    std::span<const Point> points;
    std::span<const std::uint32_t> ring_sizes;
    bool hidden = false;
    const std::optional<model::Color>& front_color;
    const std::optional<model::Color>& back_color;
};

[[gnu::always_inline]] inline FaceView ViewOf(const FaceRead& face) {
    return {face.id, face.points, face.ring_sizes, face.hidden, face.front_color, face.back_color};
}

[[gnu::always_inline]] inline FaceView ViewOf(const FaceBatch& batch, std::size_t f) {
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

// Makes room in a run's `list` for `adding` more items. When it must grow, it
// grows to the share of the whole run that the items so far suggest, `done`
// of the run's `entries` entries being read with these: a run all of one kind
// (quads of one group, visible edges, the usual run) is sized once, exactly.
template <typename List>
void MakeRoom(List& list, std::size_t adding, std::size_t done, std::size_t entries) {
    const std::size_t needed = list.size() + adding;
    if (needed <= list.capacity()) {
        return;
    }
    const double share = static_cast<double>(entries) / static_cast<double>(std::max<std::size_t>(done, 1));
    list.reserve(std::max(needed, static_cast<std::size_t>(static_cast<double>(needed) * share)));
}

// Triangulates faces and appends them to the groups of a run.
class FaceMesher {
public:
    explicit FaceMesher(Triangulator triangulator) : triangulator_(triangulator) {}

    // The triangles of `face` when it is a triangle or convex quad, the usual
    // face, and shortcuts are taken: the face then goes straight to the run.
    std::optional<SmallRingTriangles> Shortcut(const FaceView& face) const {
        if (triangulator_ == Triangulator::WithShortcuts && face.ring_sizes.size() == 1 &&
            face.ring_sizes.front() == face.points.size()) {
            return TriangulateSmallRing(face.points);
        }
        return std::nullopt;
    }

    // Adds `face`, whose Shortcut() is `small`. False when the run is over the
    // index limit (the run is then abandoned).
    bool Add(const FaceView& face, const std::optional<SmallRingTriangles>& small, FaceRun& run) {
        if (small) {
            return Append(face, small->normal, std::span(small->indices.data(), small->count), run);
        }
        auto triangulated = TriangulateRings(face.id, face.points, face.ring_sizes, triangulator_, triangles_);
        if (!triangulated) {
            // One bad face must not blank the whole context: leave it out and count it.
            ++run.skipped;
            if (!run.first_skip_error) {
                run.first_skip_error = std::move(triangulated.error());
            }
            return true;
        }
        return Append(face, triangles_.normal, triangles_.indices, run);
    }

private:
    // Writes the triangulated face (`indices` into its points) as vertices and
    // indices of its group of the run, each vertex once.
    static bool Append(const FaceView& face, const Point& normal, std::span<const std::uint32_t> indices,
                       FaceRun& run) {
        const auto group = static_cast<std::size_t>(GroupOf(face));
        drawing::MeshList<MeshVertex>& vertices = run.lists.vertices[group];
        drawing::MeshList<std::uint32_t>& group_indices = run.lists.indices[group];
        if (face.points.size() > kIndexLimit - vertices.size() ||
            indices.size() > kIndexLimit - group_indices.size()) {
            run.over_limit = true;
            return false;
        }

        MeshVertex vertex;
        vertex.normal = ToFloat(normal);
        vertex.front_color = ToDrawingColor(face.front_color.value_or(kPlainFront));
        vertex.front_has_material = static_cast<std::uint8_t>(face.front_color ? 1 : 0);
        vertex.back_color = ToDrawingColor(face.back_color.value_or(kPlainBack));
        vertex.back_has_material = static_cast<std::uint8_t>(face.back_color ? 1 : 0);
        const auto offset = static_cast<std::uint32_t>(vertices.size());
        auto box = cgmath::BBox3<double>::FromPoint(face.points.front());
        for (const Point& point : face.points) {
            vertex.position = ToFloat(point);
            StoreVertex(&vertices.emplace_back(), vertex);  // the new item is left unset until stored
            box.Extend(point);
        }
        cgmath::ExtendBox(run.group_bounds[group], std::optional(box));
        for (const std::uint32_t index : indices) {
            group_indices.push_back(index + offset);
        }
        run.triangles += indices.size() / 3;
        return true;
    }

    Triangulator triangulator_;
    RingTriangles triangles_;
};

// Writes an edge's two vertices into the list of its run.
void AddEdge(const EdgeRead& edge, EdgeRun& run) {
    drawing::MeshList<MeshVertex>& list = edge.soft_or_hidden ? run.lists.hidden : run.lists.visible;
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
    vertex.front_color = ToDrawingColor(edge.color.value_or(kPlainEdge));
    vertex.front_has_material = static_cast<std::uint8_t>(edge.color ? 1 : 0);
    vertex.back_color = vertex.front_color;
    vertex.back_has_material = vertex.front_has_material;
    vertex.position = ToFloat(edge.start);
    StoreVertex(&list.emplace_back(), vertex);  // the new item is left unset until stored
    vertex.position = ToFloat(edge.end);
    StoreVertex(&list.emplace_back(), vertex);
    if (!edge.soft_or_hidden) {
        cgmath::ExtendBox(run.bounds, edge.start);
        cgmath::ExtendBox(run.bounds, edge.end);
    }
}

// --- direct path: entries [begin, end) of a context's face or edge list ---

// Makes room in the lists of `run` for the faces of `batch`, `done` of the
// run's `entries` entries being read with them. A face of P points in R rings
// adds its points, and indices of at most P + 2 (R - 1) - 2 triangles (as many
// as a polygon with its holes bridged has), to its group.
void MakeRoomForFaces(const FaceBatch& batch, std::size_t done, std::size_t entries, FaceRun& run) {
    std::array<std::size_t, kGroupCount> vertices{};
    std::array<std::size_t, kGroupCount> indices{};
    for (std::size_t f = 0; f < batch.Count(); ++f) {
        const FaceView face = ViewOf(batch, f);
        const auto group = static_cast<std::size_t>(GroupOf(face));
        vertices[group] += face.points.size();
        const std::size_t corners = face.points.size() + 2 * face.ring_sizes.size();
        indices[group] += corners > 4 ? 3 * (corners - 4) : 0;
    }
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        if (vertices[group] != 0) {
            MakeRoom(run.lists.vertices[group], vertices[group], done, entries);
            MakeRoom(run.lists.indices[group], indices[group], done, entries);
        }
    }
}

void MeshFaceEntries(const model::Entities& entities, std::size_t begin, std::size_t end, FaceRun& run) {
    const model::detail::ContextReader reader(entities);
    FaceMesher mesher(Triangulator::WithShortcuts);
    FaceBatch batch;
    std::vector<std::optional<SmallRingTriangles>> shortcuts;
    for (std::size_t first = begin; first < end && !run.over_limit; first += kFacesPerBatch) {
        const std::size_t batch_end = std::min(end, first + kFacesPerBatch);
        reader.ReadFaces(first, batch_end, batch);
        MakeRoomForFaces(batch, batch_end - begin, end - begin, run);
        // The shortcuts of the whole batch first: one face's roots and
        // quotients then need not wait for the previous face's writes.
        shortcuts.clear();
        for (std::size_t f = 0; f < batch.Count(); ++f) {
            shortcuts.push_back(mesher.Shortcut(ViewOf(batch, f)));
        }
        for (std::size_t f = 0; f < batch.Count(); ++f) {
            if (!mesher.Add(ViewOf(batch, f), shortcuts[f], run)) {
                break;
            }
        }
    }
    FinishVertexStores();
}

void MeshEdgeEntries(const model::Entities& entities, std::size_t begin, std::size_t end, EdgeRun& run) {
    const model::detail::ContextReader reader(entities);
    std::vector<EdgeRead> batch;
    for (std::size_t first = begin; first < end; first += kEdgesPerBatch) {
        const std::size_t batch_end = std::min(end, first + kEdgesPerBatch);
        reader.ReadEdges(first, batch_end, batch);
        const auto hidden = static_cast<std::size_t>(
            std::ranges::count_if(batch, [](const EdgeRead& edge) { return edge.soft_or_hidden; }));
        MakeRoom(run.lists.visible, 2 * (batch.size() - hidden), batch_end - begin, end - begin);
        MakeRoom(run.lists.hidden, 2 * hidden, batch_end - begin, end - begin);
        for (const EdgeRead& edge : batch) {
            AddEdge(edge, run);
        }
    }
    FinishVertexStores();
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
        if (!mesher.Add(ViewOf(read), std::nullopt, run)) {
            break;
        }
    }
    FinishVertexStores();
}

void MeshEdgesByHandle(const model::Entities& entities, EdgeRun& run) {
    for (const model::Edge& edge : entities.GetEdges()) {
        AddEdge({edge.GetStart().GetPosition(), edge.GetEnd().GetPosition(), edge.IsSoft() || edge.IsHidden(),
                 MaterialColor(edge.GetMaterial())},
                run);
    }
    FinishVertexStores();
}

// --- joining the runs of one context ---

std::size_t RunCount(std::size_t entries, std::size_t per_run) { return (entries + per_run - 1) / per_run; }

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

// The pieces of one mesh being joined, and the mesh they are written into.
struct MeshPieces {
    std::shared_ptr<drawing::MeshResource> mesh = std::make_shared<drawing::MeshResource>();
    std::vector<FacePiece> faces;
    std::vector<EdgePiece> edges;
    MeshForm form = MeshForm::Lists;  // parts for a mesh with a layout
    std::expected<void, SceneError> laid_out;

    // Places the pieces and sizes the mesh's lists or part lists; the mesh's
    // box covers the visible faces, then the visible edges.
    void LayOut() {
        laid_out = LayOutFaces(faces, form, *mesh);
        if (laid_out) {
            cgmath::ExtendBox(mesh->bounds, LayOutEdges(edges, form, *mesh));
        }
    }
    std::size_t WriteCount() const { return laid_out ? faces.size() + edges.size() : 0; }
    // Writes piece `p` (faces first, then edges) into the mesh.
    void Write(std::size_t p) {
        if (p < faces.size()) {
            WriteFacePiece(faces[p], p, form, *mesh);
        } else {
            WriteEdgePiece(edges[p - faces.size()], p - faces.size(), form, *mesh);
        }
    }
};

// Lays out every mesh of `meshes`, then writes all their pieces on the
// calling thread: a piece hands its run's lists over or shares a kept part,
// and only a mesh in lists of several face groups, which is one run at most
// (a context of more is held in parts), copies its run, so threads would cost
// more to start than they save.
void JoinMeshes(std::span<MeshPieces* const> meshes) {
    for (MeshPieces* pieces : meshes) {
        pieces->LayOut();
        for (std::size_t p = 0; p < pieces->WriteCount(); ++p) {
            pieces->Write(p);
        }
    }
}

// A run's summary as its block of the layout, which keeps its first id.
template <typename Block>
void RecordBlock(const Block& summary, Block& block) {
    const std::uint64_t first_id = block.first_id;
    block = summary;
    block.first_id = first_id;
}

// The runs of one context being built, and the mesh they are joined into.
struct ContextWork {
    std::vector<FaceRun> face_runs;
    std::vector<EdgeRun> edge_runs;
    MeshPieces pieces;
    std::uint64_t skipped = 0;
    std::optional<SceneError> first_skip_error;
    // Kept for a context of more than one run; its blocks are the runs (at
    // least one of faces and one of edges), their first ids set when the runs
    // are cut. The mesh is then held in parts, one per block.
    std::shared_ptr<drawing::MeshLayout> layout;

    // After meshing: one piece per run, recorded in the layout as its block.
    void MakePieces() {
        for (std::size_t r = 0; r < face_runs.size(); ++r) {
            pieces.faces.push_back({SummaryOf(face_runs[r]), &face_runs[r]});
            if (layout) {
                RecordBlock(pieces.faces.back().summary, layout->face_blocks[r]);
            }
            skipped += face_runs[r].skipped;
            if (!first_skip_error) {
                first_skip_error = std::move(face_runs[r].first_skip_error);
            }
        }
        for (std::size_t r = 0; r < edge_runs.size(); ++r) {
            pieces.edges.push_back({SummaryOf(edge_runs[r]), &edge_runs[r]});
            if (layout) {
                RecordBlock(pieces.edges.back().summary, layout->edge_blocks[r]);
            }
        }
    }
    // After writing: the runs are freed and the mesh handed out.
    std::expected<MeshPointer, SceneError> Finish() {
        face_runs = {};
        edge_runs = {};
        if (!pieces.laid_out) {
            return std::unexpected(pieces.laid_out.error());
        }
        return MeshPointer(std::move(pieces.mesh));
    }
};

// Lays out and writes the meshes of all contexts of `work`.
void JoinContexts(std::vector<ContextWork>& work) {
    std::vector<MeshPieces*> meshes;
    for (ContextWork& context : work) {
        context.MakePieces();
        if (context.layout) {
            context.pieces.form = MeshForm::Parts;
        }
        meshes.push_back(&context.pieces);
    }
    JoinMeshes(meshes);
}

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
            // A layout has a block of each kind, however empty.
            work[w].face_runs.resize(std::max<std::size_t>(1, work[w].face_runs.size()));
            work[w].edge_runs.resize(std::max<std::size_t>(1, work[w].edge_runs.size()));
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
    JoinContexts(work);
}

void BuildByHandles(std::span<const model::Entities> contexts, std::vector<ContextWork>& work) {
    for (std::size_t w = 0; w < work.size(); ++w) {
        work[w].face_runs.resize(1);
        work[w].edge_runs.resize(1);
        MeshFacesByHandle(contexts[w], work[w].face_runs.front());
        MeshEdgesByHandle(contexts[w], work[w].edge_runs.front());
    }
    JoinContexts(work);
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

struct PatchResult {
    MeshPointer mesh;
    std::shared_ptr<const drawing::MeshLayout> layout;
    std::uint64_t skipped = 0;  // by the re-meshed blocks
    std::optional<SceneError> first_skip_error;
};

// The pieces of the patched mesh, part by part: kept blocks with their parts
// in the previous mesh, re-meshed ones from their runs; each recorded as a
// block of the patched layout.
void MakePatchPieces(const drawing::MeshResource& previous, const drawing::MeshLayout& layout,
                     std::span<const PatchPart> face_parts, std::span<const PatchPart> edge_parts,
                     std::span<FaceRun> face_runs, std::span<EdgeRun> edge_runs, MeshPieces& pieces,
                     drawing::MeshLayout& patched) {
    for (const PatchPart& part : face_parts) {
        if (part.kept) {
            pieces.faces.push_back({layout.face_blocks[*part.kept], nullptr, previous.face_parts[*part.kept]});
        } else {
            pieces.faces.push_back({SummaryOf(face_runs[part.run]), &face_runs[part.run]});
        }
        patched.face_blocks.push_back(pieces.faces.back().summary);
        patched.face_blocks.back().first_id = part.first_id;
        patched.face_blocks.back().remeshed = !part.kept;
    }
    for (const PatchPart& part : edge_parts) {
        if (part.kept) {
            pieces.edges.push_back({layout.edge_blocks[*part.kept], nullptr, previous.edge_parts[*part.kept]});
        } else {
            pieces.edges.push_back({SummaryOf(edge_runs[part.run]), &edge_runs[part.run]});
        }
        patched.edge_blocks.push_back(pieces.edges.back().summary);
        patched.edge_blocks.back().first_id = part.first_id;
        patched.edge_blocks.back().remeshed = !part.kept;
    }
}

// The mesh of `entities` from its previous mesh (in parts) and layout,
// re-meshing the blocks holding the entities `named` lists and sharing the
// other parts.
std::expected<PatchResult, SceneError> PatchMesh(const model::Entities& entities, const MeshPointer& previous,
                                                 const drawing::MeshLayout& layout,
                                                 const model::ContextEntityChanges& named) {
    const model::detail::ContextReader reader(entities);
    std::size_t face_run_count = 0;
    std::size_t edge_run_count = 0;
    const std::vector<PatchPart> face_parts =
        PlanParts(layout.face_blocks, named.faces, reader.FaceIds(), kFacesPerPatchBlock, face_run_count);
    const std::vector<PatchPart> edge_parts =
        PlanParts(layout.edge_blocks, named.edges, reader.EdgeIds(), kEdgesPerPatchBlock, edge_run_count);
    std::vector<FaceRun> face_runs(face_run_count);
    std::vector<EdgeRun> edge_runs(edge_run_count);

    std::vector<const PatchPart*> jobs;
    std::size_t entries = 0;
    for (const auto* parts : {&face_parts, &edge_parts}) {
        for (const PatchPart& part : *parts) {
            if (!part.kept) {
                jobs.push_back(&part);
                entries += part.end - part.begin;
            }
        }
    }
    RunJobs(jobs.size(), entries < kParallelEntries ? 1 : JobThreads(), [&](std::size_t j) {
        const PatchPart& part = *jobs[j];
        if (j < face_run_count) {
            MeshFaceEntries(entities, part.begin, part.end, face_runs[part.run]);
        } else {
            MeshEdgeEntries(entities, part.begin, part.end, edge_runs[part.run]);
        }
    });

    PatchResult result;
    for (FaceRun& run : face_runs) {
        result.skipped += run.skipped;
        if (!result.first_skip_error) {
            result.first_skip_error = std::move(run.first_skip_error);
        }
    }
    MeshPieces pieces;
    pieces.form = MeshForm::Parts;
    auto patched = std::make_shared<drawing::MeshLayout>();
    patched->patched_from = previous;
    MakePatchPieces(*previous, layout, face_parts, edge_parts, face_runs, edge_runs, pieces, *patched);
    MeshPieces* const meshes[] = {&pieces};
    JoinMeshes(meshes);
    if (!pieces.laid_out) {
        return std::unexpected(std::move(pieces.laid_out.error()));
    }
    result.mesh = std::move(pieces.mesh);
    result.layout = std::move(patched);
    return result;
}

// Whether `mesh` is held in parts, one per block of `layout` (as every mesh
// with a layout is built).
bool HeldInParts(const drawing::MeshResource& mesh, const drawing::MeshLayout& layout) {
    return mesh.face_parts.size() == layout.face_blocks.size() && mesh.edge_parts.size() == layout.edge_blocks.size();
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
            if (path == MeshingPath::Direct && named != nullptr && layout != state.reusable_layouts.end() &&
                HeldInParts(*found->second, *layout->second)) {
                auto patched = PatchMesh(contexts[i], found->second, *layout->second, *named);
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
