// Transforming entities of one drawing context: vertices move, containers get the
// transform composed onto their placements, and the geometry that follows a moved
// vertex is checked (collapsed edges, degenerate faces, face holes), bent faces are
// split into planar ones and arc curves move rigidly or dissolve into plain edges.
// After the landing every face the move bent or made must still be drawable.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/CoordinateLimit.h"
#include "cgmath/Tolerance.h"
#include "model/ChangeFlags.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/TopologyIndex.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/ContextLinks.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/Landing.h"
#include "model/src/edit/PlanarityRepair.h"
#include "model/src/geometry/FaceHoles.h"

namespace model {
namespace {

using detail::EntityList;
using P3 = cgmath::Point3<double>;

// A rigid motion keeps unit axes unit length and perpendicular within this
// (squared lengths and dot products of the images of the unit axes).
constexpr double kRotationTolerance = 1e-10;

// Geometry that lands farther than the coincidence tolerance from a vertex or
// edge but within this distance of it neither merges with it nor stands clear
// of it: the faces between become slivers whose outline the triangulator and
// the planarity test decide by rounding. Such a move is refused (metres).
constexpr double kNearMissBand = 1e-7;
constexpr const char* kNearMissMessage = "move would leave a vertex beside other geometry, closer than 1e-7 m";

// The last guard of a move: a face it changed or made that cannot be drawn
// (no normal, or no triangles covering its area) refuses the whole move.
constexpr const char* kUndrawableMessage = "move would leave a face that cannot be drawn";

std::unexpected<ModelError> Refuse(int code, const char* message) {
    return std::unexpected(ModelError{code, message});
}

// What a transform moves, ordered by id, with a hashed copy of the vertices for lookups.
struct MoveSets {
    std::set<EntityId> vertices;
    std::set<EntityId> containers;
    std::unordered_set<EntityId> moved;
};

// Calls visit(entry vertex) for every edge use of every loop of a live face,
// reading the slots directly (the scans below run over whole contexts).
template <typename Visit>
void ForEntryVertices(const detail::ModelState& state, const detail::FaceData& face, Visit visit) {
    for (const EntityId loop : face.loops) {
        for (const EntityId use_id : std::get<detail::LoopData>(state.FindSlot(loop)->payload).edge_uses) {
            const auto& use = std::get<detail::EdgeUseData>(state.FindSlot(use_id)->payload);
            const auto& edge = std::get<detail::EdgeData>(state.FindSlot(use.edge)->payload);
            visit(use.reversed != 0 ? edge.end : edge.start);
        }
    }
}

// A live face of the context with at least one moved loop vertex.
struct TouchedFace {
    EntityId face;
    bool partly = false;  // some loop vertex stays
};

// Whether this thread reads adjacency through the topology index (else it
// scans the context's lists, the reference the index lookups are tested against).
bool LooksUpLocally() { return detail::CurrentFacePhasePath() == detail::FacePhasePath::Local; }

// The touched faces among `faces` (ascending) with ids from `first` on, in order.
std::vector<TouchedFace> TouchedAmong(const detail::ModelState& state, const std::vector<std::uint64_t>& faces,
                                      const std::unordered_set<EntityId>& moved, std::uint64_t first) {
    std::vector<TouchedFace> touched;
    for (auto it = std::lower_bound(faces.begin(), faces.end(), first); it != faces.end(); ++it) {
        const detail::EntitySlot* slot = state.FindLiveSlot(EntityId{*it});
        if (slot == nullptr) continue;
        bool any_moved = false;
        bool any_fixed = false;
        ForEntryVertices(state, std::get<detail::FaceData>(slot->payload),
                         [&](EntityId vertex) { (moved.contains(vertex) ? any_moved : any_fixed) = true; });
        if (any_moved) touched.push_back({EntityId{*it}, any_fixed});
    }
    return touched;
}

// The touched faces among the context's faces with ids from `first` on, in
// face-list order. Locally the faces come from the edges at the moved
// vertices: a face with a moved loop vertex uses an edge ending there.
std::vector<TouchedFace> FindTouchedFaces(detail::ModelState& state, std::uint64_t context,
                                          const std::unordered_set<EntityId>& moved, std::uint64_t first = 0) {
    if (!LooksUpLocally() || first != 0) {
        return TouchedAmong(state, state.contexts[context].List(EntityList::Faces), moved, first);
    }
    const std::vector<EntityId> vertices(moved.begin(), moved.end());
    std::vector<std::uint64_t> faces;
    for (const EntityId face : detail::ContextFacesOn(state, context, detail::ContextEdgesAt(state, context, vertices))) {
        faces.push_back(face.value);
    }
    return TouchedAmong(state, faces, moved, 0);
}

// The linear part maps the unit axes to unit, pairwise perpendicular axes and keeps handedness.
bool IsRotation(const cgmath::Affine3<double>& t) {
    const P3 c[3] = {t.Column(0), t.Column(1), t.Column(2)};
    for (const P3& axis : c) {
        if (!(std::abs(LengthSquared(axis) - 1) < kRotationTolerance)) return false;
    }
    return std::abs(Dot(c[0], c[1])) < kRotationTolerance && std::abs(Dot(c[0], c[2])) < kRotationTolerance &&
           std::abs(Dot(c[1], c[2])) < kRotationTolerance && t.Determinant() > 0;
}

// Moves every arc of `arcs` with its edges or frees its edges from it.
std::expected<void, ModelError> UpdateArcs(detail::MutationWriter& writer, const std::set<EntityId>& arcs,
                                           const std::set<EntityId>& moved, const cgmath::Affine3<double>& transform) {
    const bool rotation = IsRotation(transform);
    for (const EntityId arc_id : arcs) {
        const detail::ArcCurveData arc = detail::GetPayload<detail::ArcCurveData>(writer.GetSlot(arc_id.value).payload);
        bool rigid = rotation;
        for (const EntityId edge_id : arc.edges) {
            const auto& edge = std::get<detail::EdgeData>(writer.GetSlot(edge_id.value).payload);
            rigid = rigid && moved.contains(edge.start) && moved.contains(edge.end);
        }
        if (rigid) {
            auto& data = detail::GetPayload<detail::ArcCurveData>(writer.GetMutableSlot(arc_id.value).payload);
            const P3 normal = transform.TransformVector(arc.normal);
            const P3 x_axis = transform.TransformVector(arc.x_axis);
            data.normal = normal / Length(normal);
            data.x_axis = x_axis / Length(x_axis);
            data.center = transform.TransformPoint(arc.center);
            if (!cgmath::IsFinite(data.center)) {
                return Refuse(ModelError::kUnsupported, "resulting arc center is outside the supported range");
            }
            continue;
        }
        for (const EntityId edge_id : arc.edges) {
            auto& edge = std::get<detail::EdgeData>(writer.GetMutableSlot(edge_id.value).payload);
            if (edge.curve == arc_id) edge.curve.reset();
        }
        writer.MarkDeleted(arc_id.value);
    }
    return {};
}

double SegmentDistance(const P3& p, const P3& a, const P3& b) {
    const P3 d = b - a;
    const double dd = Dot(d, d);
    const double t = dd > 0 ? std::clamp(Dot(p - a, d) / dd, 0.0, 1.0) : 0.0;
    return Length(p - (a + d * t));
}

bool InNearMissBand(double distance) {
    return distance > cgmath::kLengthTolerance && distance <= kNearMissBand;
}

// Some moved vertex came to rest in the near-miss band of a resting vertex or
// of an edge it does not end (not moved whole), or some resting vertex lies in
// that band of a moved edge. Geometry moved together keeps its own spacing.
// Reads the topology index (positions as moved).
bool LandsInNearMissBand(detail::ModelState& state, std::uint64_t context, const std::unordered_set<EntityId>& moved,
                         const std::vector<EntityId>& moved_edges) {
    detail::TopologyIndex& index = state.topology;
    index.Update(state);
    const auto& vertices = state.contexts[context].List(EntityList::Vertices);
    const auto& edges = state.contexts[context].List(EntityList::Edges);
    const auto position = [&](EntityId vertex) -> const P3& {
        return std::get<detail::VertexData>(state.FindSlot(vertex)->payload).position;
    };
    const auto near = [](const cgmath::BBox3<double>& box) {
        const P3 pad{kNearMissBand, kNearMissBand, kNearMissBand};
        return cgmath::BBox3<double>{box.min - pad, box.max + pad};
    };
    bool found = false;
    for (const EntityId vertex : moved) {
        const P3& p = position(vertex);
        index.ForEachVertexOrEdgeNear(near(cgmath::BBox3<double>::FromPoint(p)), [&](std::uint64_t id) {
            if (found || moved.contains(EntityId{id})) return;
            const detail::EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            if (slot == nullptr) return;
            if (slot->kind == detail::KindValue(EntityKind::Vertex)) {
                found = detail::ListContains(vertices, id) && InNearMissBand(Length(p - std::get<detail::VertexData>(slot->payload).position));
                return;
            }
            if (slot->kind != detail::KindValue(EntityKind::Edge)) return;
            const auto& edge = std::get<detail::EdgeData>(slot->payload);
            if (edge.start == vertex || edge.end == vertex || !detail::ListContains(edges, id)) return;
            if (moved.contains(edge.start) && moved.contains(edge.end)) return;
            found = InNearMissBand(SegmentDistance(p, position(edge.start), position(edge.end)));
        });
        if (found) return true;
    }
    for (const EntityId edge_id : moved_edges) {
        const auto& edge = std::get<detail::EdgeData>(state.FindSlot(edge_id)->payload);
        const P3& a = position(edge.start);
        const P3& b = position(edge.end);
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
        box.Extend(b);
        index.ForEachVertexOrEdgeNear(near(box), [&](std::uint64_t id) {
            if (found || moved.contains(EntityId{id})) return;
            const detail::EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            if (slot == nullptr || slot->kind != detail::KindValue(EntityKind::Vertex) || !detail::ListContains(vertices, id)) return;
            found = InNearMissBand(SegmentDistance(std::get<detail::VertexData>(slot->payload).position, a, b));
        });
        if (found) return true;
    }
    return false;
}

// The first live face of the context that the move bent or made (ids from
// `first_created` on) and that cannot be drawn. Faces moved whole keep their shape.
std::optional<EntityId> FirstUndrawableFace(const detail::ModelState& state, std::uint64_t context,
                                            const std::vector<TouchedFace>& touched, std::uint64_t first_created) {
    const auto undrawable = [&](EntityId face) {
        const detail::EntitySlot* slot = state.FindLiveSlot(face);
        return slot != nullptr && slot->kind == detail::KindValue(EntityKind::Face) &&
               detail::ListContains(state.contexts[context].List(EntityList::Faces), face.value) &&
               !detail::IsFaceDrawable(state, face);
    };
    for (const TouchedFace& face : touched) {
        if (face.partly && undrawable(face.face)) return face.face;
    }
    for (std::uint64_t id = first_created; id < state.entities.size(); ++id) {
        if (undrawable(EntityId{id})) return EntityId{id};
    }
    return std::nullopt;
}

// Runs every loop of the face the other way round (edge-use order and
// reversed flags), so that a mirrored face keeps its front on the side it
// faced: a transform that reverses orientation would otherwise turn it inside out.
void ReverseFaceLoops(detail::MutationWriter& writer, const detail::ModelState& state, EntityId face) {
    const auto loops = std::get<detail::FaceData>(state.FindSlot(face)->payload).loops;
    for (const EntityId loop : loops) {
        auto& uses = std::get<detail::LoopData>(writer.GetMutableSlot(loop.value).payload).edge_uses;
        std::reverse(uses.begin(), uses.end());
        for (const EntityId use : uses) {
            auto& data = std::get<detail::EdgeUseData>(writer.GetMutableSlot(use.value).payload);
            data.reversed = data.reversed != 0 ? 0 : 1;
        }
    }
}

}  // namespace

namespace detail {

std::expected<LandingResult, ModelError> TransformAndLand(const Entities& context, ModelOperation& operation,
                                                          std::span<const Entity> entities,
                                                          const cgmath::Affine3<double>& transform,
                                                          bool land_in_place) {
    std::shared_ptr<detail::ModelState> state = context.GetModelState().lock();
    const std::uint64_t context_index = context.GetIndex();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(
            detail::MakeOperationError("transformation requires the active operation for this model"));
    }
    if (entities.empty() || !transform.IsFiniteInvertible()) {
        return Refuse(ModelError::kUnsupported, "transformation requires entities and a finite, invertible transform");
    }

    MoveSets sets;
    for (const Entity& entity : entities) {
        if (!context.Contains(entity)) {
            return Refuse(ModelError::kInvalidArgument, "entity is outside the drawing context");
        }
        const detail::EntitySlot& slot = *state->FindSlot(entity.GetId());
        switch (static_cast<EntityKind>(slot.kind)) {
            case EntityKind::Vertex: sets.vertices.insert(entity.GetId()); break;
            case EntityKind::Edge: {
                const auto& edge = std::get<detail::EdgeData>(slot.payload);
                sets.vertices.insert(edge.start);
                sets.vertices.insert(edge.end);
                break;
            }
            case EntityKind::Face:
                ForEntryVertices(*state, std::get<detail::FaceData>(slot.payload),
                                 [&](EntityId vertex) { sets.vertices.insert(vertex); });
                break;
            case EntityKind::Group:
            case EntityKind::ComponentInstance: sets.containers.insert(entity.GetId()); break;
            default: return Refuse(ModelError::kUnsupported, "unsupported entity transformation");
        }
    }
    const std::vector<EntityId> moved(sets.vertices.begin(), sets.vertices.end());
    if (transform == cgmath::Affine3<double>::Identity()) {
        if (!land_in_place || moved.empty()) return LandingResult{};
        // In place, only a copy or paste lands, inside its own scope.
        return LandMovedGeometry(state, context_index, operation.GetToken(), moved, WriterScope::kJoinEnclosing);
    }

    detail::PriorPositions prior;
    for (const EntityId vertex : sets.vertices) {
        prior.emplace(vertex, std::get<detail::VertexData>(state->FindSlot(vertex)->payload).position);
        sets.moved.insert(vertex);
    }
    const std::vector<TouchedFace> touched = FindTouchedFaces(*state, context_index, sets.moved);
    std::vector<EntityId> keep_planar;
    for (const TouchedFace& face : touched) {
        if (face.partly && detail::IsFacePlanar(*state, face.face)) keep_planar.push_back(face.face);
    }

    const std::uint64_t first_created = state->entities.size();
    detail::MutationWriter writer(*state);
    for (const EntityId container : sets.containers) {
        auto& placement = detail::GetPayload<detail::PlacementData>(writer.GetMutableSlot(container.value).payload);
        placement.transform = transform * placement.transform;
        if (!placement.transform.IsFiniteInvertible()) {
            return Refuse(ModelError::kUnsupported, "resulting transformation is outside the supported range");
        }
        if (!cgmath::IsWithinCoordinateLimit(placement.transform)) {
            return Refuse(ModelError::kUnsupported, cgmath::kCoordinateLimitMessage);
        }
    }
    for (const EntityId vertex : sets.vertices) {
        P3& position = std::get<detail::VertexData>(writer.GetMutableSlot(vertex.value).payload).position;
        position = transform.TransformPoint(position);
        if (!cgmath::IsFinite(position)) {
            return Refuse(ModelError::kUnsupported, "resulting vertex position is outside the supported range");
        }
        if (!cgmath::IsWithinCoordinateLimit(position)) {
            return Refuse(ModelError::kUnsupported, cgmath::kCoordinateLimitMessage);
        }
    }

    if (transform.Determinant() < 0) {
        for (const TouchedFace& face : touched) {
            if (!face.partly) ReverseFaceLoops(writer, *state, face.face);
        }
    }

    std::vector<std::pair<EntityId, ModelError>> holes_unresolved;
    if (!sets.vertices.empty()) {
        std::set<EntityId> arcs;
        std::vector<EntityId> moved_edges;
        std::vector<std::uint64_t> edges;
        if (LooksUpLocally()) {
            for (const EntityId edge : detail::ContextEdgesAt(*state, context_index, moved)) edges.push_back(edge.value);
        }
        for (const std::uint64_t id : LooksUpLocally() ? edges : state->contexts[context_index].List(EntityList::Edges)) {
            const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
            if (slot == nullptr) continue;
            const auto& edge = std::get<detail::EdgeData>(slot->payload);
            if (!sets.moved.contains(edge.start) && !sets.moved.contains(edge.end)) continue;
            const P3& a = std::get<detail::VertexData>(state->FindSlot(edge.start)->payload).position;
            const P3& b = std::get<detail::VertexData>(state->FindSlot(edge.end)->payload).position;
            if (DistanceSquared(a, b) <= cgmath::kLengthSquaredTolerance) {
                return Refuse(ModelError::kGeometry, "move would collapse an edge");
            }
            moved_edges.push_back(EntityId{id});
            if (!edge.curve) continue;
            const detail::EntitySlot* curve = state->FindLiveSlot(*edge.curve);
            if (curve != nullptr && curve->kind == detail::KindValue(EntityKind::ArcCurve)) arcs.insert(*edge.curve);
        }

        if (LandsInNearMissBand(*state, context_index, sets.moved, moved_edges)) {
            return Refuse(ModelError::kGeometry, kNearMissMessage);
        }

        for (const TouchedFace& face : touched) {
            if (!Face(context.GetModelState(), face.face).GetNormal()) {
                return Refuse(ModelError::kGeometry, "move would degenerate a face");
            }
        }

        // Bent faces are split before their holes are judged: a repairable move
        // must not be refused for a hole of the face as it was bent.
        const std::uint64_t first_new = state->entities.size();
        for (const EntityId face : keep_planar) {
            if (detail::IsFacePlanar(*state, face)) continue;
            if (auto repaired = detail::RepairFacePlanarity(*state, writer, context_index, face, prior); !repaired) {
                return std::unexpected(std::move(repaired.error()));
            }
        }
        std::vector<TouchedFace> judged = touched;
        const std::vector<TouchedFace> split = FindTouchedFaces(*state, context_index, sets.moved, first_new);
        judged.insert(judged.end(), split.begin(), split.end());
        // A face whose outline the move made cross its own holes may still be
        // split along the crossings by the landing below; it is refused only
        // when it stands after that.
        for (const TouchedFace& face : judged) {
            if (state->FindSlot(face.face)->deleted != 0) continue;
            if (auto error = detail::ValidateFaceHoles(*state, face.face, context_index, 1)) {
                holes_unresolved.emplace_back(face.face, std::move(*error));
            }
        }

        if (auto updated = UpdateArcs(writer, arcs, sets.vertices, transform); !updated) {
            return std::unexpected(std::move(updated.error()));
        }
    }

    LandingResult landing;
    if (!moved.empty()) {
        // Written in this function's scope, reverted with it on a refusal.
        auto landed =
            LandMovedGeometry(state, context_index, operation.GetToken(), moved, WriterScope::kJoinEnclosing);
        if (!landed) {
            // A move its holes refused says so, as before the landing was tried.
            if (!holes_unresolved.empty()) return std::unexpected(std::move(holes_unresolved.front().second));
            return std::unexpected(std::move(landed.error()));
        }
        landing = std::move(*landed);
    }
    for (auto& [face, error] : holes_unresolved) {
        if (state->FindLiveSlot(face) != nullptr) return std::unexpected(std::move(error));
    }
    if (const std::optional<EntityId> face = FirstUndrawableFace(*state, context_index, touched, first_created)) {
        return std::unexpected(ModelError{ModelError::kGeometry, kUndrawableMessage, {*face}, {EntityId{context_index}}});
    }

    writer.Commit();
    std::uint8_t flags = ChangeFlags::Bounds;
    if (!sets.vertices.empty()) flags |= ChangeFlags::Geometry;
    if (!sets.containers.empty()) flags |= ChangeFlags::Placement;
    state->RecordChange(operation.GetToken(), context_index, flags);
    return landing;
}

std::vector<DrawingElement> FollowLanding(const Entities& context, const std::vector<DrawingElement>& elements,
                                          const LandingResult& landing) {
    if (landing.successors.empty()) return elements;
    const std::shared_ptr<ModelState> state = context.GetModelState().lock();
    std::vector<DrawingElement> result;
    std::unordered_set<EntityId> listed;
    std::vector<EntityId> pending;
    for (const DrawingElement& element : elements) {
        pending.assign(1, element.GetId());
        while (!pending.empty()) {
            const EntityId id = pending.back();
            pending.pop_back();
            if (const auto it = landing.successors.find(id); it != landing.successors.end()) {
                pending.insert(pending.end(), it->second.rbegin(), it->second.rend());
                continue;
            }
            const EntitySlot* slot = state->FindLiveSlot(id);
            if (slot == nullptr || !listed.insert(id).second) continue;
            result.emplace_back(context.GetModelState(), id, static_cast<EntityKind>(slot->kind));
        }
    }
    return result;
}

}  // namespace detail

std::expected<void, ModelError> Entities::ApplyTransformation(ModelOperation& operation,
                                                              std::span<const Entity> entities,
                                                              const cgmath::Affine3<double>& transform) const {
    auto moved = detail::TransformAndLand(*this, operation, entities, transform, false);
    if (!moved) return std::unexpected(std::move(moved.error()));
    return {};
}

std::expected<void, ModelError> Entities::TransformEntities(ModelOperation& operation,
                                                            std::span<const DrawingElement> elements,
                                                            const cgmath::Affine3<double>& transform) const {
    const std::vector<Entity> entities(elements.begin(), elements.end());
    return ApplyTransformation(operation, entities, transform);
}

}  // namespace model
