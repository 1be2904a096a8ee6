// Query scene building: one geometry per occurrence, or per piece of a large
// one (reused from the previous scene when its context and world transform
// are unchanged, or when the change reaches none of the piece's entities),
// each placing a shape shared by the copies of its context, then the
// scene-wide tree lists flattened from them.
//
// Sections: pieces (cutting a context by id), shapes (what copies share),
// occurrence updates, blocks, records and trees (made on access, boxes carried
// to world), building.
#include "viewport/QueryScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/ContextReader.h"
#include "model/Occurrences.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Key = std::vector<std::uint64_t>;
using GeometryPtr = std::shared_ptr<const QueryGeometry>;
using ShapePtr = std::shared_ptr<const QueryShape>;

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::size_t hash = key.size();
        for (const std::uint64_t id : key) hash = (hash ^ std::hash<std::uint64_t>{}(id)) * 0x100000001b3ull;
        return hash;
    }
};

Key ContainerKey(const model::InstancePath& path) {
    Key key;
    key.reserve(path.GetContainers().size());
    for (const model::DrawingElement& container : path.GetContainers()) key.push_back(container.GetId().value);
    return key;
}

bool MayReuse(const model::Model& model, const QueryScene* previous, const model::ModelChangeSet* changes) {
    return previous != nullptr && changes != nullptr && changes->BelongsTo(model) &&
           previous->serial == model.GetSerial() && previous->revision == changes->GetBaseRevision() &&
           changes->GetRevision() == model.GetRevision() && !changes->RequiresFullRebuild();
}

bool SameContext(const model::Entities& a, const model::Entities& b) {
    return !a.GetModelState().owner_before(b.GetModelState()) && !b.GetModelState().owner_before(a.GetModelState()) &&
           a.GetIndex() == b.GetIndex();
}

// ==== pieces ====

// A context with more edges, faces and guides than this is split into pieces
// of about kPieceEntries. A piece a change reaches is rebuilt in pieces of
// about kRebuiltPieceEntries once it holds more than twice that, so that the
// next change nearby rebuilds less.
constexpr std::size_t kSplitEntries = 4096;
constexpr std::size_t kPieceEntries = 1024;
constexpr std::size_t kRebuiltPieceEntries = 256;
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

using IdSpan = std::span<const std::uint64_t>;

// The part of a sorted id list in [first, end).
IdSpan IdsIn(IdSpan ids, std::uint64_t first, std::uint64_t end) {
    const auto from = std::ranges::lower_bound(ids, first);
    const auto to = end == kNoEnd ? ids.end() : std::lower_bound(from, ids.end(), end);
    return {from, to};
}

// The start ids of pieces of `per_piece` entries (the last may be shorter)
// covering the entities of `lists` in [first, end), in id order; `first` leads.
std::vector<std::uint64_t> CutPieces(std::span<const IdSpan> lists, std::uint64_t first, std::uint64_t end,
                                     std::size_t per_piece) {
    std::vector<IdSpan> heads;
    for (const IdSpan list : lists) heads.push_back(IdsIn(list, first, end));
    std::vector<std::uint64_t> starts{first};
    std::size_t count = 0;
    while (true) {
        IdSpan* next = nullptr;
        for (IdSpan& head : heads) {
            if (!head.empty() && (next == nullptr || head.front() < next->front())) next = &head;
        }
        if (next == nullptr) break;
        if (count == per_piece) {
            starts.push_back(next->front());
            count = 0;
        }
        ++count;
        *next = next->subspan(1);
    }
    return starts;
}

// ==== shapes ====

struct ShapeKeyHash {
    std::size_t operator()(const std::array<std::uint64_t, 3>& key) const {
        std::size_t hash = 3;
        for (const std::uint64_t id : key) hash = (hash ^ std::hash<std::uint64_t>{}(id)) * 0x100000001b3ull;
        return hash;
    }
};

// The shapes one build made, by context index and id range, so that the copies
// of a context it builds share one.
using ShapeCache = std::unordered_map<std::array<std::uint64_t, 3>, ShapePtr, ShapeKeyHash>;

ShapePtr BuildShape(const model::ContextOccurrence& occurrence, const model::detail::ContextReader& reader,
                    std::uint64_t first_id, std::uint64_t end_id) {
    auto shape = std::make_shared<QueryShape>();
    shape->entities = occurrence.entities;
    shape->first_id = first_id;
    shape->end_id = end_id;
    const std::weak_ptr<model::detail::ModelState> state = occurrence.entities.GetModelState();
    for (const std::uint64_t id : IdsIn(reader.EdgeIds(), first_id, end_id)) {
        const model::Edge edge(state, model::EntityId{id});
        if (!edge.IsValid() || !occurrence.path.AttachLeaf(edge)) continue;
        const model::Vertex start = edge.GetStart();
        const model::Vertex end = edge.GetEnd();
        const cgmath::Affine3<double> identity;
        shape->edges.push_back(
            {edge, start, end, identity.TransformPoint(start.GetPosition()), identity.TransformPoint(end.GetPosition())});
    }
    for (const std::uint64_t id : IdsIn(reader.FaceIds(), first_id, end_id)) {
        const model::Face face(state, model::EntityId{id});
        if (!face.IsValid() || !occurrence.path.AttachLeaf(face)) continue;
        std::vector<std::vector<cgmath::Point3<double>>> loops =
            model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
        if (loops.empty()) continue;
        shape->faces.push_back({face, std::move(loops)});
    }
    for (const std::uint64_t id : IdsIn(reader.GuideIds(), first_id, end_id)) {
        const model::Guide guide(state, model::EntityId{id});
        if (!guide.IsValid()) continue;
        shape->guides.push_back({guide, guide.GetPosition(), guide.GetDirection()});
    }
    std::vector<Box> edge_boxes;
    edge_boxes.reserve(shape->edges.size());
    for (const QueryShape::Edge& edge : shape->edges) {
        Box box = Box::FromPoint(edge.start_point);
        box.Extend(edge.end_point);
        edge_boxes.push_back(box);
    }
    std::vector<Box> face_boxes;
    face_boxes.reserve(shape->faces.size());
    for (const QueryShape::Face& face : shape->faces) {
        std::optional<Box> box;
        for (const auto& ring : face.loops) {
            for (const cgmath::Point3<double>& point : ring) cgmath::ExtendBox(box, point);
        }
        // A face whose rings are all empty still gets a box (at the origin), so tree items and records stay aligned.
        face_boxes.push_back(box.value_or(Box::FromPoint({0, 0, 0})));
    }
    shape->edge_tree.Build(std::move(edge_boxes));
    shape->face_tree.Build(std::move(face_boxes));
    return shape;
}

// The occurrence's piece showing `shape`.
GeometryPtr PlaceShape(const model::ContextOccurrence& occurrence, ShapePtr shape) {
    auto geometry = std::make_shared<QueryGeometry>();
    geometry->path = occurrence.path;
    geometry->transform = occurrence.transform;
    geometry->first_id = shape->first_id;
    geometry->end_id = shape->end_id;
    geometry->shape = std::move(shape);
    return geometry;
}

GeometryPtr BuildPiece(const model::ContextOccurrence& occurrence, const model::detail::ContextReader& reader,
                       std::uint64_t first_id, std::uint64_t end_id, ShapeCache& shapes) {
    ShapePtr& shape = shapes[{occurrence.entities.GetIndex(), first_id, end_id}];
    if (!shape) shape = BuildShape(occurrence, reader, first_id, end_id);
    return PlaceShape(occurrence, shape);
}

// Builds the pieces covering [first_id, end_id) of the occurrence's context
// into `out`: pieces of `per_piece` entries, or one piece when `per_piece` is
// 0 or the range holds at most twice that.
void BuildPieces(const model::ContextOccurrence& occurrence, const model::detail::ContextReader& reader,
                 std::uint64_t first_id, std::uint64_t end_id, std::size_t per_piece, ShapeCache& shapes,
                 std::vector<GeometryPtr>& out) {
    const IdSpan lists[] = {reader.EdgeIds(), reader.FaceIds(), reader.GuideIds()};
    std::size_t entries = 0;
    for (const IdSpan list : lists) entries += IdsIn(list, first_id, end_id).size();
    if (per_piece == 0 || entries <= 2 * per_piece) {
        out.push_back(BuildPiece(occurrence, reader, first_id, end_id, shapes));
        return;
    }
    const std::vector<std::uint64_t> starts = CutPieces(lists, first_id, end_id, per_piece);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        out.push_back(
            BuildPiece(occurrence, reader, starts[k], k + 1 < starts.size() ? starts[k + 1] : end_id, shapes));
    }
}

// ==== occurrence updates ====

// Whether a sorted id list holds an id in [first, end).
bool AnyIn(const std::vector<model::EntityId>& ids, std::uint64_t first, std::uint64_t end) {
    const auto it = std::ranges::lower_bound(ids, model::EntityId{first});
    return it != ids.end() && it->value < end;
}

bool Reaches(const model::ContextEntityChanges& named, const QueryGeometry& piece) {
    return AnyIn(named.edges, piece.first_id, piece.end_id) || AnyIn(named.faces, piece.first_id, piece.end_id) ||
           AnyIn(named.guides, piece.first_id, piece.end_id);
}

// The occurrence's geometry from scratch: one piece, or pieces when its context is large.
void BuildOccurrence(const model::ContextOccurrence& occurrence, ShapeCache& shapes, std::vector<GeometryPtr>& out) {
    const model::detail::ContextReader reader(occurrence.path.GetEntities());
    const std::size_t entries = reader.EdgeIds().size() + reader.FaceIds().size() + reader.GuideIds().size();
    BuildPieces(occurrence, reader, 0, kNoEnd, entries > kSplitEntries ? kPieceEntries : 0, shapes, out);
}

// The occurrence's geometry from its previous pieces, which show the same
// context under the same transform: all of them kept when the context's flags
// leave queries untouched; otherwise, for a context split into pieces whose
// named entities the change set lists, the pieces those reach rebuilt (in
// smaller pieces) and the rest kept; else built anew.
void UpdateOccurrence(const model::ContextOccurrence& occurrence, const std::vector<GeometryPtr>& previous,
                      const model::ModelChangeSet& changes, ShapeCache& shapes, std::vector<GeometryPtr>& out) {
    if ((changes.GetContextFlags(occurrence.entities) & model::ChangeFlags::QueryRebuild) == 0) {
        out.insert(out.end(), previous.begin(), previous.end());
        return;
    }
    const model::ContextEntityChanges* named = changes.GetEntityChanges(occurrence.entities);
    if (named == nullptr || previous.size() < 2) {
        BuildOccurrence(occurrence, shapes, out);
        return;
    }
    const model::detail::ContextReader reader(occurrence.path.GetEntities());
    for (const GeometryPtr& piece : previous) {
        if (Reaches(*named, *piece)) {
            BuildPieces(occurrence, reader, piece->first_id, piece->end_id, kRebuiltPieceEntries, shapes, out);
        } else {
            out.push_back(piece);
        }
    }
}

// Whether the change set placed, moved or erased no group or component
// instance anywhere: then the occurrences, their paths and transforms are
// those of the previous scene, in its order.
bool SameOccurrences(const model::ModelChangeSet& changes) {
    for (const model::Entities& context : changes) {
        if ((changes.GetContextFlags(context) & model::ChangeFlags::Placement) != 0) return false;
    }
    return true;
}

// The next block's contexts from the previous block's, without walking the
// model: the occurrences are unchanged, so only those of contexts whose
// records the change reached (listed in `reached`) are updated, each from its
// previous pieces.
void UpdateContexts(const std::vector<GeometryPtr>& pieces, const std::vector<std::uint64_t>& reached,
                    const model::ModelChangeSet& changes, ShapeCache& shapes, std::vector<GeometryPtr>& out) {
    out.reserve(pieces.size());
    for (std::size_t k = 0; k < pieces.size();) {
        const QueryGeometry& first = *pieces[k];
        // An occurrence's pieces follow each other; the next one starts at id 0 again.
        std::size_t end = k + 1;
        while (end < pieces.size() && pieces[end]->first_id != 0) ++end;
        // A transform that does not equal itself (a NaN) never matches: built anew.
        const bool matches = first.transform == first.transform;
        if (!matches) {
            const model::ContextOccurrence occurrence{first.path, first.shape->entities, first.path.GetTransform(),
                                                      std::nullopt, std::nullopt};
            BuildOccurrence(occurrence, shapes, out);
        } else if (!std::ranges::binary_search(reached, first.shape->entities.GetIndex())) {
            out.insert(out.end(), pieces.begin() + std::ptrdiff_t(k), pieces.begin() + std::ptrdiff_t(end));
        } else {
            const model::ContextOccurrence occurrence{first.path, first.shape->entities, first.transform, std::nullopt,
                                                      std::nullopt};
            const std::vector<GeometryPtr> before(pieces.begin() + std::ptrdiff_t(k),
                                                  pieces.begin() + std::ptrdiff_t(end));
            UpdateOccurrence(occurrence, before, changes, shapes, out);
        }
        k = end;
    }
}

// ==== blocks ====

void BuildRoots(const std::vector<ContextTree>& trees, RootTree& roots) {
    std::vector<Box> boxes;
    std::vector<std::size_t> entries;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        const std::optional<Box> box = trees[k].RootBox();
        if (!box) continue;
        entries.push_back(k);
        boxes.push_back(*box);
    }
    auto tree = std::make_shared<model::detail::BoxTree>();
    tree->Build(std::move(boxes));
    roots.tree = std::move(tree);
    roots.trees = std::make_shared<const std::vector<std::size_t>>(std::move(entries));
}

// More stale or extra entries than this and the root tree is built anew.
constexpr std::size_t kMostPatchedRoots = 32;

// The previous root tree, patched for the contexts replaced in place (the
// context lists have equal length); false when it should be built anew.
bool PatchRoots(const RootTree& before, const std::vector<std::size_t>& replaced,
                const std::vector<ContextTree>& trees, RootTree& roots) {
    std::vector<std::size_t> stale = before.stale;
    std::vector<std::size_t> extra = before.extra;
    for (const std::size_t k : replaced) {
        const auto item = std::ranges::lower_bound(*before.trees, k);
        if (item != before.trees->end() && *item == k) {
            stale.push_back(static_cast<std::size_t>(item - before.trees->begin()));
        }
        if (!std::ranges::binary_search(before.extra, k)) extra.push_back(k);
    }
    std::ranges::sort(stale);
    stale.erase(std::ranges::unique(stale).begin(), stale.end());
    std::ranges::sort(extra);
    std::erase_if(extra, [&](std::size_t k) { return trees[k].tree->Nodes().empty(); });
    if (stale.size() + extra.size() > kMostPatchedRoots) return false;
    roots = RootTree{before.tree, before.trees, std::move(stale), std::move(extra)};
    return true;
}

void ExtendBounds(std::optional<Box>& bounds, const ContextTree& entry) {
    const std::optional<Box> box = entry.RootBox();
    if (!box) return;
    cgmath::ExtendBox(bounds, box->min);
    cgmath::ExtendBox(bounds, box->max);
}

std::optional<Box> TreeBounds(const std::vector<ContextTree>& trees) {
    std::optional<Box> bounds;
    for (const ContextTree& entry : trees) ExtendBounds(bounds, entry);
    return bounds;
}

// The block's tree lists, record counts, bounds and context indexes from its contexts.
void FlattenRecords(QueryBlock& block) {
    block.edge_trees.reserve(block.contexts.size());
    block.face_trees.reserve(block.contexts.size());
    block.guide_firsts.reserve(block.contexts.size());
    for (const GeometryPtr& geometry : block.contexts) {
        block.edge_trees.push_back({&geometry->shape->edge_tree, block.edge_count, geometry.get()});
        block.face_trees.push_back({&geometry->shape->face_tree, block.face_count, geometry.get()});
        block.guide_firsts.push_back(block.guide_count);
        block.edge_count += geometry->shape->edges.size();
        block.face_count += geometry->shape->faces.size();
        block.guide_count += geometry->shape->guides.size();
        // Copies of one context often follow each other: each run is listed once before sorting.
        const std::uint64_t index = geometry->shape->entities.GetIndex();
        if (block.context_indexes.empty() || block.context_indexes.back() != index) {
            block.context_indexes.push_back(index);
        }
        if (!(geometry->transform == geometry->transform)) block.rebuild_always = true;
    }
    std::ranges::sort(block.context_indexes);
    block.context_indexes.erase(std::ranges::unique(block.context_indexes).begin(), block.context_indexes.end());
}

std::shared_ptr<const QueryBlock> MakeBlock(std::vector<GeometryPtr> contexts) {
    auto block = std::make_shared<QueryBlock>();
    block->contexts = std::move(contexts);
    FlattenRecords(*block);
    BuildRoots(block->edge_trees, block->edge_roots);
    BuildRoots(block->face_trees, block->face_roots);
    block->edge_bounds = TreeBounds(block->edge_trees);
    block->face_bounds = TreeBounds(block->face_trees);
    return block;
}

// As MakeBlock, keeping the previous block's root trees where few contexts were replaced in place.
std::shared_ptr<const QueryBlock> MakeBlockFrom(const QueryBlock& previous, std::vector<GeometryPtr> contexts) {
    auto block = std::make_shared<QueryBlock>();
    block->contexts = std::move(contexts);
    FlattenRecords(*block);
    std::vector<std::size_t> replaced;
    if (previous.contexts.size() == block->contexts.size()) {
        for (std::size_t k = 0; k < block->contexts.size() && replaced.size() <= kMostPatchedRoots; ++k) {
            if (block->contexts[k] != previous.contexts[k]) replaced.push_back(k);
        }
    }
    const bool patchable = previous.contexts.size() == block->contexts.size() && replaced.size() <= kMostPatchedRoots;
    if (!patchable || !PatchRoots(previous.edge_roots, replaced, block->edge_trees, block->edge_roots)) {
        BuildRoots(block->edge_trees, block->edge_roots);
    }
    if (!patchable || !PatchRoots(previous.face_roots, replaced, block->face_trees, block->face_roots)) {
        BuildRoots(block->face_trees, block->face_roots);
    }
    if (patchable) {
        // The previous bounds with the replacing trees' boxes: they may still hold a
        // replaced tree's box, which only lets a search enter the block in vain.
        block->edge_bounds = previous.edge_bounds;
        block->face_bounds = previous.face_bounds;
        for (const std::size_t k : replaced) {
            ExtendBounds(block->edge_bounds, block->edge_trees[k]);
            ExtendBounds(block->face_bounds, block->face_trees[k]);
        }
    } else {
        block->edge_bounds = TreeBounds(block->edge_trees);
        block->face_bounds = TreeBounds(block->face_trees);
    }
    return block;
}

// A block is closed at the next occurrence's start once it holds this many
// pieces; a rebuilt block grown past twice that is cut again.
constexpr std::size_t kBlockContexts = 1024;

// Appends the blocks of `contexts` (whole occurrences, in order) to `out`.
void AppendBlocks(std::vector<GeometryPtr> contexts, std::vector<std::shared_ptr<const QueryBlock>>& out) {
    std::vector<GeometryPtr> run;
    for (GeometryPtr& geometry : contexts) {
        if (run.size() >= kBlockContexts && geometry->first_id == 0) out.push_back(MakeBlock(std::exchange(run, {})));
        run.push_back(std::move(geometry));
    }
    if (!run.empty() || out.empty()) out.push_back(MakeBlock(std::move(run)));
}

// The scene-wide starts of the blocks and the root trees over their bounds.
void FinishBlocks(QueryScene& scene) {
    SceneBlocks& blocks = scene.blocks;
    blocks.starts.assign(1, BlockStart{});
    blocks.starts.reserve(blocks.blocks.size() + 1);
    std::vector<Box> edge_boxes;
    std::vector<Box> face_boxes;
    std::vector<std::size_t> edge_entries;
    std::vector<std::size_t> face_entries;
    for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
        const QueryBlock& block = *blocks.blocks[b];
        const BlockStart& start = blocks.starts.back();
        blocks.starts.push_back({start.contexts + block.contexts.size(), start.edges + block.edge_count,
                                 start.faces + block.face_count, start.guides + block.guide_count});
        if (block.edge_bounds) {
            edge_entries.push_back(b);
            edge_boxes.push_back(*block.edge_bounds);
        }
        if (block.face_bounds) {
            face_entries.push_back(b);
            face_boxes.push_back(*block.face_bounds);
        }
    }
    const auto roots = [](std::vector<Box> boxes, std::vector<std::size_t> entries, RootTree& out) {
        auto tree = std::make_shared<model::detail::BoxTree>();
        tree->Build(std::move(boxes));
        out.tree = std::move(tree);
        out.trees = std::make_shared<const std::vector<std::size_t>>(std::move(entries));
    };
    roots(std::move(edge_boxes), std::move(edge_entries), scene.edge_roots);
    roots(std::move(face_boxes), std::move(face_entries), scene.face_roots);
}

// The next scene's blocks from the previous scene's when the occurrences are
// unchanged: a block holding no context the change reached is kept as it is.
void UpdateBlocks(const QueryScene& previous, const model::ModelChangeSet& changes, QueryScene& scene) {
    std::vector<std::uint64_t> reached;
    for (const model::Entities& context : changes) {
        if ((changes.GetContextFlags(context) & model::ChangeFlags::QueryRebuild) != 0) {
            reached.push_back(context.GetIndex());
        }
    }
    std::ranges::sort(reached);
    const auto reaches = [&](const QueryBlock& block) {
        if (block.rebuild_always) return true;
        return std::ranges::any_of(reached, [&](std::uint64_t index) {
            return std::ranges::binary_search(block.context_indexes, index);
        });
    };
    std::vector<std::shared_ptr<const QueryBlock>>& out = scene.blocks.blocks;
    out.reserve(previous.blocks.blocks.size());
    ShapeCache shapes;
    for (const std::shared_ptr<const QueryBlock>& block : previous.blocks.blocks) {
        if (!reaches(*block)) {
            out.push_back(block);
            continue;
        }
        std::vector<GeometryPtr> contexts;
        UpdateContexts(block->contexts, reached, changes, shapes, contexts);
        if (contexts.size() > 2 * kBlockContexts) {
            AppendBlocks(std::move(contexts), out);
        } else {
            out.push_back(MakeBlockFrom(*block, std::move(contexts)));
        }
    }
    FinishBlocks(scene);
}

// Relative slack of a carried box: far more than the rounding of the point
// transforms that make the record boxes it must hold.
constexpr double kCarrySlack = 1e-12;

}  // namespace

// ==== records and trees ====

QueryGeometry::QueryGeometry(const QueryGeometry& other)
    : path(other.path),
      transform(other.transform),
      shape(other.shape),
      first_id(other.first_id),
      end_id(other.end_id) {}

QueryEdge QueryGeometry::MakeEdge(std::size_t i) const {
    const QueryShape::Edge& edge = shape->edges[i];
    return {edge.edge,
            edge.start,
            edge.end,
            path.WithLeaf(edge.edge),
            transform,
            transform.TransformPoint(edge.start_point),
            transform.TransformPoint(edge.end_point)};
}

const QueryGeometry::Rings& QueryGeometry::FaceLoops(std::size_t i, Rings& scratch) const {
    const Rings& local = shape->faces[i].loops;
    if (IsUnplaced()) return local;
    scratch.resize(local.size());
    for (std::size_t r = 0; r < local.size(); ++r) {
        scratch[r].clear();
        scratch[r].reserve(local[r].size());
        for (const cgmath::Point3<double>& point : local[r]) scratch[r].push_back(transform.TransformPoint(point));
    }
    return scratch;
}

QueryFace QueryGeometry::MakeFace(std::size_t i) const {
    Rings scratch;
    const Rings& loops = FaceLoops(i, scratch);
    if (&loops != &scratch) scratch = loops;
    return {shape->faces[i].face, path.WithLeaf(shape->faces[i].face), transform, std::move(scratch)};
}

QueryGuide QueryGeometry::MakeGuide(std::size_t i) const {
    const QueryShape::Guide& guide = shape->guides[i];
    return {guide.guide, path, transform.TransformPoint(guide.position), transform.TransformVector(guide.direction)};
}

bool ContextTree::IsPlaced() const {
    return geometry != nullptr && !(geometry->transform == cgmath::Affine3<double>::Identity());
}

std::optional<Box> ContextTree::RootBox() const {
    if (tree->Nodes().empty()) return std::nullopt;
    return NodeBox(tree->Nodes().front().bounds);
}

Box ContextTree::NodeBox(const Box& bounds) const {
    if (!IsPlaced()) return bounds;
    const std::array<double, 12>& m = geometry->transform.m;
    const cgmath::Point3<double> centre = (bounds.min + bounds.max) * 0.5;
    const cgmath::Point3<double> half = (bounds.max - bounds.min) * 0.5;
    const cgmath::Point3<double> at = geometry->transform.TransformPoint(centre);
    const double reach[3] = {std::abs(centre.x) + half.x, std::abs(centre.y) + half.y, std::abs(centre.z) + half.z};
    double extent[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double a = std::abs(m[axis]), b = std::abs(m[3 + axis]), c = std::abs(m[6 + axis]);
        const double slack = kCarrySlack * (1 + std::abs(m[9 + axis]) + a * reach[0] + b * reach[1] + c * reach[2]);
        extent[axis] = a * half.x + b * half.y + c * half.z + slack;
    }
    const cgmath::Point3<double> e{extent[0], extent[1], extent[2]};
    return Box{at - e, at + e};
}

Box ContextTree::ItemBox(std::size_t item) const {
    if (!IsPlaced()) return tree->ItemBoxes()[item];
    const cgmath::Affine3<double>& transform = geometry->transform;
    const QueryShape& shape = *geometry->shape;
    if (tree == &shape.edge_tree) {
        Box box = Box::FromPoint(transform.TransformPoint(shape.edges[item].start_point));
        box.Extend(transform.TransformPoint(shape.edges[item].end_point));
        return box;
    }
    std::optional<Box> box;
    for (const auto& ring : shape.faces[item].loops) {
        for (const cgmath::Point3<double>& point : ring) cgmath::ExtendBox(box, transform.TransformPoint(point));
    }
    return box.value_or(Box::FromPoint(transform.GetTranslation()));
}

std::size_t SceneBlocks::Find(std::uint64_t BlockStart::*start, std::uint64_t index) const {
    // The last block starting at or before `index`: empty blocks before it start there too.
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, index,
                                        [start](std::uint64_t i, const BlockStart& s) { return i < s.*start; });
    return static_cast<std::size_t>(after - starts.begin()) - 1;
}

ContextTree SceneTrees::operator[](std::size_t k) const {
    const std::size_t block = blocks_->Find(&BlockStart::contexts, k);
    const ContextTree& entry = BlockTrees(block)[k - blocks_->starts[block].contexts];
    return {entry.tree, BlockFirst(block) + entry.first, entry.geometry};
}

// ==== building ====

std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(const model::Model& model,
                                                                          const QueryScene* previous,
                                                                          const model::ModelChangeSet* changes) {
    std::expected<model::InstancePath, model::ModelError> root = model::InstancePath::Root(model);
    if (!root) return std::unexpected(ViewportError{ViewportError::kNoModel, std::move(root.error().message)});

    auto scene = std::make_unique<QueryScene>();
    scene->root_path = std::move(*root);
    scene->revision = model.GetRevision();
    scene->serial = model.GetSerial();

    // Each previous occurrence's pieces, in order.
    std::unordered_map<Key, std::vector<GeometryPtr>, KeyHash> old;
    const bool reuse = MayReuse(model, previous, changes);
    if (reuse && SameOccurrences(*changes)) {
        UpdateBlocks(*previous, *changes, *scene);
        return scene;
    }
    if (reuse) {
        old.reserve(previous->contexts.size());
        for (const GeometryPtr& geometry : previous->contexts) old[ContainerKey(geometry->path)].push_back(geometry);
    }

    std::vector<GeometryPtr> contexts;
    ShapeCache shapes;
    std::expected<void, model::ModelError> traversed =
        model::TraverseOccurrences(scene->root_path, [&](const model::ContextOccurrence& occurrence) {
            if (reuse) {
                const auto found = old.find(ContainerKey(occurrence.path));
                if (found != old.end() && SameContext(found->second.front()->shape->entities, occurrence.entities)) {
                    if (found->second.front()->transform == occurrence.transform) {
                        UpdateOccurrence(occurrence, found->second, *changes, shapes, contexts);
                        return;
                    }
                    // Moved, its context untouched: the same shapes placed anew.
                    if ((changes->GetContextFlags(occurrence.entities) & model::ChangeFlags::QueryRebuild) == 0) {
                        for (const GeometryPtr& piece : found->second) {
                            contexts.push_back(PlaceShape(occurrence, piece->shape));
                        }
                        return;
                    }
                }
            }
            BuildOccurrence(occurrence, shapes, contexts);
        });
    if (!traversed) return std::unexpected(ViewportError{ViewportError::kContext, std::move(traversed.error().message)});

    AppendBlocks(std::move(contexts), scene->blocks.blocks);
    FinishBlocks(*scene);
    return scene;
}

bool IsInsideContext(const model::InstancePath& item, const model::InstancePath& context) {
    const std::vector<model::DrawingElement>& inner = item.GetContainers();
    const std::vector<model::DrawingElement>& outer = context.GetContainers();
    if (inner.size() < outer.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (!(inner[i] == outer[i])) return false;
    }
    return true;
}

}  // namespace viewport::detail
