// Query scene building: one geometry per occurrence, or per piece of a large
// one (reused from the previous scene when its context and world transform
// are unchanged, or when the change reaches none of the piece's entities),
// then the scene-wide record lists and tree lists flattened from them.
#include "viewport/QueryScene.h"

#include <algorithm>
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

GeometryPtr BuildPiece(const model::ContextOccurrence& occurrence, const model::detail::ContextReader& reader,
                       std::uint64_t first_id, std::uint64_t end_id) {
    auto geometry = std::make_shared<QueryGeometry>();
    geometry->path = occurrence.path;
    geometry->entities = occurrence.entities;
    geometry->transform = occurrence.transform;
    geometry->first_id = first_id;
    geometry->end_id = end_id;
    const cgmath::Affine3<double> transform = occurrence.path.GetTransform();
    const std::weak_ptr<model::detail::ModelState> state = occurrence.entities.GetModelState();

    std::vector<Box> edge_boxes;
    for (const std::uint64_t id : IdsIn(reader.EdgeIds(), first_id, end_id)) {
        const model::Edge edge(state, model::EntityId{id});
        if (!edge.IsValid()) continue;
        std::expected<model::InstancePath, model::ModelError> leaf = occurrence.path.AttachLeaf(edge);
        if (!leaf) continue;
        const model::Vertex start = edge.GetStart();
        const model::Vertex end = edge.GetEnd();
        const cgmath::Point3<double> world_start = transform.TransformPoint(start.GetPosition());
        const cgmath::Point3<double> world_end = transform.TransformPoint(end.GetPosition());
        geometry->edges.push_back({edge, start, end, std::move(*leaf), transform, world_start, world_end});
        Box box = Box::FromPoint(world_start);
        box.Extend(world_end);
        edge_boxes.push_back(box);
    }

    std::vector<Box> face_boxes;
    for (const std::uint64_t id : IdsIn(reader.FaceIds(), first_id, end_id)) {
        const model::Face face(state, model::EntityId{id});
        if (!face.IsValid()) continue;
        std::expected<model::InstancePath, model::ModelError> leaf = occurrence.path.AttachLeaf(face);
        if (!leaf) continue;
        std::vector<std::vector<cgmath::Point3<double>>> loops = model::FaceLoopPoints(face, transform);
        if (loops.empty()) continue;
        std::optional<Box> box;
        for (const auto& ring : loops) {
            for (const cgmath::Point3<double>& point : ring) cgmath::ExtendBox(box, point);
        }
        geometry->faces.push_back({face, std::move(*leaf), transform, std::move(loops)});
        // A face whose rings are all empty still gets a box, so tree items and records stay aligned.
        face_boxes.push_back(box.value_or(Box::FromPoint(transform.GetTranslation())));
    }

    for (const std::uint64_t id : IdsIn(reader.GuideIds(), first_id, end_id)) {
        const model::Guide guide(state, model::EntityId{id});
        if (!guide.IsValid()) continue;
        geometry->guides.push_back({guide, occurrence.path, transform.TransformPoint(guide.GetPosition()),
                                    transform.TransformVector(guide.GetDirection())});
    }

    geometry->edge_tree.Build(std::move(edge_boxes));
    geometry->face_tree.Build(std::move(face_boxes));
    return geometry;
}

// Builds the pieces covering [first_id, end_id) of the occurrence's context
// into `out`: pieces of `per_piece` entries, or one piece when `per_piece` is
// 0 or the range holds at most twice that.
void BuildPieces(const model::ContextOccurrence& occurrence, const model::detail::ContextReader& reader,
                 std::uint64_t first_id, std::uint64_t end_id, std::size_t per_piece, std::vector<GeometryPtr>& out) {
    const IdSpan lists[] = {reader.EdgeIds(), reader.FaceIds(), reader.GuideIds()};
    std::size_t entries = 0;
    for (const IdSpan list : lists) entries += IdsIn(list, first_id, end_id).size();
    if (per_piece == 0 || entries <= 2 * per_piece) {
        out.push_back(BuildPiece(occurrence, reader, first_id, end_id));
        return;
    }
    const std::vector<std::uint64_t> starts = CutPieces(lists, first_id, end_id, per_piece);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        out.push_back(BuildPiece(occurrence, reader, starts[k], k + 1 < starts.size() ? starts[k + 1] : end_id));
    }
}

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
void BuildOccurrence(const model::ContextOccurrence& occurrence, std::vector<GeometryPtr>& out) {
    const model::detail::ContextReader reader(occurrence.path.GetEntities());
    const std::size_t entries = reader.EdgeIds().size() + reader.FaceIds().size() + reader.GuideIds().size();
    BuildPieces(occurrence, reader, 0, kNoEnd, entries > kSplitEntries ? kPieceEntries : 0, out);
}

// The occurrence's geometry from its previous pieces, which show the same
// context under the same transform: all of them kept when the context's flags
// leave queries untouched; otherwise, for a context split into pieces whose
// named entities the change set lists, the pieces those reach rebuilt (in
// smaller pieces) and the rest kept; else built anew.
void UpdateOccurrence(const model::ContextOccurrence& occurrence, const std::vector<GeometryPtr>& previous,
                      const model::ModelChangeSet& changes, std::vector<GeometryPtr>& out) {
    if ((changes.GetContextFlags(occurrence.entities) & model::ChangeFlags::QueryRebuild) == 0) {
        out.insert(out.end(), previous.begin(), previous.end());
        return;
    }
    const model::ContextEntityChanges* named = changes.GetEntityChanges(occurrence.entities);
    if (named == nullptr || previous.size() < 2) {
        BuildOccurrence(occurrence, out);
        return;
    }
    const model::detail::ContextReader reader(occurrence.path.GetEntities());
    for (const GeometryPtr& piece : previous) {
        if (Reaches(*named, *piece)) {
            BuildPieces(occurrence, reader, piece->first_id, piece->end_id, kRebuiltPieceEntries, out);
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

// The next scene's contexts from the previous scene's, without walking the
// model: the occurrences are unchanged, so only those of contexts whose
// records the change reached are updated, each from its previous pieces.
void UpdateContexts(const QueryScene& previous, const model::ModelChangeSet& changes,
                    std::vector<GeometryPtr>& out) {
    std::vector<std::uint64_t> reached;
    for (const model::Entities& context : changes) {
        if ((changes.GetContextFlags(context) & model::ChangeFlags::QueryRebuild) != 0) {
            reached.push_back(context.GetIndex());
        }
    }
    out.reserve(previous.contexts.size());
    const std::vector<GeometryPtr>& pieces = previous.contexts;
    for (std::size_t k = 0; k < pieces.size();) {
        const QueryGeometry& first = *pieces[k];
        // An occurrence's pieces follow each other; the next one starts at id 0 again.
        std::size_t end = k + 1;
        while (end < pieces.size() && pieces[end]->first_id != 0) ++end;
        // A transform that does not equal itself (a NaN) never matches: built anew.
        const bool matches = first.transform == first.transform;
        if (!matches) {
            const model::ContextOccurrence occurrence{first.path, first.entities, first.path.GetTransform(),
                                                      std::nullopt, std::nullopt};
            BuildOccurrence(occurrence, out);
        } else if (std::ranges::find(reached, first.entities.GetIndex()) == reached.end()) {
            out.insert(out.end(), pieces.begin() + std::ptrdiff_t(k), pieces.begin() + std::ptrdiff_t(end));
        } else {
            const model::ContextOccurrence occurrence{first.path, first.entities, first.transform, std::nullopt,
                                                      std::nullopt};
            const std::vector<GeometryPtr> before(pieces.begin() + std::ptrdiff_t(k),
                                                  pieces.begin() + std::ptrdiff_t(end));
            UpdateOccurrence(occurrence, before, changes, out);
        }
        k = end;
    }
}

void BuildRoots(const std::vector<ContextTree>& trees, RootTree& roots) {
    std::vector<Box> boxes;
    std::vector<std::size_t> entries;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        if (trees[k].tree->Nodes().empty()) continue;
        entries.push_back(k);
        boxes.push_back(trees[k].tree->Nodes().front().bounds);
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

// Appends the address of each record of `records` at `at` onwards.
template <typename Record>
void ListRecords(const std::vector<Record>& records, const Record** at) {
    for (std::size_t i = 0; i < records.size(); ++i) at[i] = &records[i];
}

void FlattenRecords(QueryScene& scene) {
    std::size_t edges = 0;
    std::size_t faces = 0;
    std::size_t guides = 0;
    scene.edge_trees.reserve(scene.contexts.size());
    scene.face_trees.reserve(scene.contexts.size());
    for (const GeometryPtr& geometry : scene.contexts) {
        scene.edge_trees.push_back({&geometry->edge_tree, edges});
        scene.face_trees.push_back({&geometry->face_tree, faces});
        edges += geometry->edges.size();
        faces += geometry->faces.size();
        guides += geometry->guides.size();
    }
    // Sized once and then filled: the lists are as long as the model is large.
    scene.edges.resize(edges);
    scene.faces.resize(faces);
    scene.guides.resize(guides);
    guides = 0;
    for (std::size_t k = 0; k < scene.contexts.size(); ++k) {
        const QueryGeometry& geometry = *scene.contexts[k];
        ListRecords(geometry.edges, scene.edges.data() + scene.edge_trees[k].first);
        ListRecords(geometry.faces, scene.faces.data() + scene.face_trees[k].first);
        ListRecords(geometry.guides, scene.guides.data() + guides);
        guides += geometry.guides.size();
    }
}

void Flatten(QueryScene& scene) {
    FlattenRecords(scene);
    BuildRoots(scene.edge_trees, scene.edge_roots);
    BuildRoots(scene.face_trees, scene.face_roots);
}

// As Flatten, keeping the previous root trees where few contexts were replaced in place.
void FlattenFrom(const QueryScene& previous, QueryScene& scene) {
    FlattenRecords(scene);
    std::vector<std::size_t> replaced;
    if (previous.contexts.size() == scene.contexts.size()) {
        for (std::size_t k = 0; k < scene.contexts.size() && replaced.size() <= kMostPatchedRoots; ++k) {
            if (scene.contexts[k] != previous.contexts[k]) replaced.push_back(k);
        }
    }
    const bool patchable = previous.contexts.size() == scene.contexts.size() && replaced.size() <= kMostPatchedRoots;
    if (!patchable || !PatchRoots(previous.edge_roots, replaced, scene.edge_trees, scene.edge_roots)) {
        BuildRoots(scene.edge_trees, scene.edge_roots);
    }
    if (!patchable || !PatchRoots(previous.face_roots, replaced, scene.face_trees, scene.face_roots)) {
        BuildRoots(scene.face_trees, scene.face_roots);
    }
}

}  // namespace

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
        UpdateContexts(*previous, *changes, scene->contexts);
        FlattenFrom(*previous, *scene);
        return scene;
    }
    if (reuse) {
        old.reserve(previous->contexts.size());
        for (const GeometryPtr& geometry : previous->contexts) old[ContainerKey(geometry->path)].push_back(geometry);
    }

    std::expected<void, model::ModelError> traversed =
        model::TraverseOccurrences(scene->root_path, [&](const model::ContextOccurrence& occurrence) {
            if (reuse) {
                const auto found = old.find(ContainerKey(occurrence.path));
                if (found != old.end() && SameContext(found->second.front()->entities, occurrence.entities) &&
                    found->second.front()->transform == occurrence.transform) {
                    UpdateOccurrence(occurrence, found->second, *changes, scene->contexts);
                    return;
                }
            }
            BuildOccurrence(occurrence, scene->contexts);
        });
    if (!traversed) return std::unexpected(ViewportError{ViewportError::kContext, std::move(traversed.error().message)});

    Flatten(*scene);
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
