/*
 * Finds the entities near given boxes and the links between entities, either through the model's
 * topology index or by going over the context's own lists. The choice is read from CurrentReach
 * once, at construction, and stays with the object. Box questions to the index are widened first,
 * and the raw ids then pass through Filter; the whole reach ignores the boxes and filters the full
 * list. Links bypasses Filter and returns entries unchecked. After entities are created or erased,
 * Refresh has to run before Links can be relied on to name the new ones.
 */
#include "model/src/extrusion/ContextReach.h"

#include <algorithm>
#include <cmath>

#include "model/Entity.h"
#include "model/src/ModelState.h"

namespace model::detail::extrusion {

namespace {

// Margin of every mapped query box: far above the 1e-9 m tolerances the exact tests use.
constexpr double kQueryMargin = 1e-6;
constexpr double kRelativeMargin = 1e-9;

// The margin grows with the largest coordinate, because the rounding error of a double does too:
// near 1000 m it is 1e-6 + 1e-6 = 2e-6 m, near 1e6 m about 1e-3 m.
cgmath::BBox3<double> Widened(const cgmath::BBox3<double>& box) {
    const double scale = std::max({std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z), std::abs(box.max.x),
                                   std::abs(box.max.y), std::abs(box.max.z)});
    // For an infinite corner only the fixed margin is used, so the box's finite sides do not
    // become infinite as well.
    const double w = kQueryMargin + kRelativeMargin * (std::isfinite(scale) ? scale : 0.0);
    return {box.min - cgmath::Point3<double>{w, w, w}, box.max + cgmath::Point3<double>{w, w, w}};
}

std::vector<cgmath::BBox3<double>> WidenedAll(std::span<const cgmath::BBox3<double>> boxes) {
    std::vector<cgmath::BBox3<double>> widened;
    widened.reserve(boxes.size());
    for (const cgmath::BBox3<double>& box : boxes) widened.push_back(Widened(box));
    return widened;
}

}  // namespace

// Returned by reference so that a caller can switch it. The setting belongs to the calling thread,
// and a ContextReach already built keeps the reach it started with.
Reach& CurrentReach() {
    thread_local Reach reach = Reach::Local;
    return reach;
}

ContextReach::ContextReach(ModelState& state, std::uint64_t context)
    : state_(state), context_(context), whole_(CurrentReach() == Reach::WholeContext) {
    Refresh();
}

void ContextReach::Refresh() {
    if (whole_) {
        ScanLinks();
    } else {
        state_.topology.Update(state_);
    }
}

// Vertices and edges share one id space, so one map can hold both kinds of key. Edge 12 from
// vertex 3 to vertex 7 is entered under 3 and 7, and an edge use of it under 12. Each listed id
// must have a slot with the matching payload, as the lookups are not checked.
void ContextReach::ScanLinks() {
    links_.clear();
    const DrawingContextData& lists = state_.contexts[context_];
    for (const std::uint64_t id : lists.List(EntityList::Edges)) {
        const auto& edge = std::get<EdgeData>(state_.FindSlot(EntityId{id})->payload);
        links_[edge.start.value].push_back(id);
        links_[edge.end.value].push_back(id);
    }
    for (const std::uint64_t id : lists.List(EntityList::EdgeUses))
        links_[std::get<EdgeUseData>(state_.FindSlot(EntityId{id})->payload).edge.value].push_back(id);
}

// The span views stored links rather than a copy. With the whole reach, Refresh clears that
// storage, so a span must not be kept across it. An id without links gives an empty span there.
std::span<const std::uint64_t> ContextReach::Links(std::uint64_t id) const {
    if (!whole_) return state_.topology.Links(id);
    const auto it = links_.find(id);
    if (it == links_.end()) return {};
    return it->second;
}

// Takes the ids by value because it sorts and trims them in place. For example, 9, 4, 9 becomes 4,
// 9, and then just 9 if entity 4 is deleted.
std::vector<std::uint64_t> ContextReach::Filter(std::vector<std::uint64_t> ids, Kind kind) const {
    const EntityList list = kind == Kind::Face     ? EntityList::Faces
                            : kind == Kind::Vertex ? EntityList::Vertices
                                                   : EntityList::Edges;
    const std::uint32_t kind_value = KindValue(kind == Kind::Face     ? EntityKind::Face
                                               : kind == Kind::Vertex ? EntityKind::Vertex
                                                                      : EntityKind::Edge);
    const std::vector<std::uint64_t>& members = state_.contexts[context_].List(list);
    // The index reports an entity once per cell it shares with the boxes: repeats go first,
    // so each entity is looked up once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::erase_if(ids, [&](std::uint64_t id) {
        const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
        // One index serves the whole model state, so besides being live and of the right kind an
        // id must also be listed by this context.
        return slot == nullptr || slot->kind != kind_value || !ListContains(members, id);
    });
    return ids;
}

std::vector<std::uint64_t> ContextReach::AllFaces() const {
    return Filter(state_.contexts[context_].List(EntityList::Faces), Kind::Face);
}

std::vector<std::uint64_t> ContextReach::FacesNear(const cgmath::BBox3<double>& box) const {
    return FacesNearAny(std::span<const cgmath::BBox3<double>>(&box, 1));
}

std::vector<std::uint64_t> ContextReach::FacesNearAny(std::span<const cgmath::BBox3<double>> boxes) const {
    if (whole_) return AllFaces();
    std::vector<std::uint64_t> ids;
    state_.topology.ForEachFaceNearAny(WidenedAll(boxes), [&](std::uint64_t id) { ids.push_back(id); });
    return Filter(std::move(ids), Kind::Face);
}

std::vector<std::uint64_t> ContextReach::VerticesNear(const cgmath::BBox3<double>& box) const {
    return VerticesNearAny(std::span<const cgmath::BBox3<double>>(&box, 1));
}

std::vector<std::uint64_t> ContextReach::EdgesNear(const cgmath::BBox3<double>& box) const {
    return EdgesNearAny(std::span<const cgmath::BBox3<double>>(&box, 1));
}

std::vector<std::uint64_t> ContextReach::VerticesNearAny(std::span<const cgmath::BBox3<double>> boxes) const {
    if (whole_) return Filter(state_.contexts[context_].List(EntityList::Vertices), Kind::Vertex);
    std::vector<std::uint64_t> ids;
    state_.topology.ForEachVertexOrEdgeNearAny(WidenedAll(boxes), [&](std::uint64_t id) { ids.push_back(id); });
    // The walk yields vertices and edges mixed together; the kind check in Filter separates them.
    return Filter(std::move(ids), Kind::Vertex);
}

std::vector<std::uint64_t> ContextReach::EdgesNearAny(std::span<const cgmath::BBox3<double>> boxes) const {
    if (whole_) return Filter(state_.contexts[context_].List(EntityList::Edges), Kind::Edge);
    std::vector<std::uint64_t> ids;
    state_.topology.ForEachVertexOrEdgeNearAny(WidenedAll(boxes), [&](std::uint64_t id) { ids.push_back(id); });
    return Filter(std::move(ids), Kind::Edge);
}

ContextReach::VerticesAndEdges ContextReach::VerticesAndEdgesNearAny(std::span<const cgmath::BBox3<double>> boxes) const {
    if (whole_) return {VerticesNearAny(boxes), EdgesNearAny(boxes)};
    std::vector<std::uint64_t> ids;
    state_.topology.ForEachVertexOrEdgeNearAny(WidenedAll(boxes), [&](std::uint64_t id) { ids.push_back(id); });
    // Filter uses up its argument, so the vertices are picked from a copy and the edges then take
    // the original.
    std::vector<std::uint64_t> vertices = Filter(ids, Kind::Vertex);
    return {std::move(vertices), Filter(std::move(ids), Kind::Edge)};
}

std::vector<std::uint64_t> ContextReach::EdgesHoldingVertex() const {
    if (whole_) return Filter(state_.contexts[context_].List(EntityList::Edges), Kind::Edge);
    std::vector<std::uint64_t> ids;
    state_.topology.ForEachEdgeHoldingVertex(state_, [&](std::uint64_t id) { ids.push_back(id); });
    return Filter(std::move(ids), Kind::Edge);
}

std::optional<cgmath::BBox3<double>> ContextReach::Extent() const { return state_.topology.PlacedExtent(); }

double ContextReach::StepLength() const { return state_.topology.CellSize(); }

cgmath::BBox3<double> MappedBox(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& to) {
    // Widening comes after the transform so that the margin is measured in the target frame. Done
    // before, a transform scaling by 0.001 would shrink 1e-6 m to 1e-9 m, no more than the
    // tolerance of the exact tests.
    return Widened(box.Transformed(to));
}

}  // namespace model::detail::extrusion
