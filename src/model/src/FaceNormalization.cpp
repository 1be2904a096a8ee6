// Face normalisation. Sections: the whole-model run; one face (plane and hole
// checks, the union of the holes, splitting hole edges at the union's corners,
// new hole loops over the face's own edges, retiring the old holes).
// Notation: E the face's hole edges, V their vertices (both ordered by id), L
// the vertex lookup list (V ascending, then vertices made here in order).
#include "model/src/FaceNormalization.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/MutationWriter.h"
#include "model/src/OperationHistory.h"
#include "model/src/geometry/FaceHoles.h"
#include "model/src/geometry/PlanarArrangement.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;

// The face's id comes first in the error's ids, followed by `extra_ids`; `related` stays a
// separate list. A refused split, for example, names the face, then the edge, with the context as
// related.
ModelError FaceError(const Face& face, std::string message, std::vector<EntityId> extra_ids = {},
                     std::vector<EntityId> related = {}) {
    std::vector<EntityId> ids{face.GetId()};
    ids.insert(ids.end(), extra_ids.begin(), extra_ids.end());
    return ModelError{ModelError::kGeometry, std::move(message), std::move(ids), std::move(related)};
}

// A point of a split or of a new boundary, at parameter t along its segment.
struct Candidate {
    // 0 at the segment's start and 1 at its end.
    double t = 0;
    Point point;
};

void SortByParameter(std::vector<Candidate>& candidates) {
    // Stable, so points with equal t keep the order they were added in and the same model gives
    // the same result each time.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.t < b.t; });
}

// Repairs the holes of one face, making its edits through the writer and never committing them. An
// object serves a single Run, because the edge and vertex sets only grow. When Run fails after the
// splitting has begun, earlier edits remain in the writer, so the caller must not commit it.
class FaceRepair {
public:
    FaceRepair(ModelState& state, const Face& face, std::uint64_t context, MutationWriter& writer)
        : state_(state), face_(face), context_(context), writer_(writer) {}

    std::expected<bool, ModelError> Run() {
        // No error means the holes already pass: the face is left alone and reported as unchanged.
        if (ValidateFaceHoles(state_, face_.GetId(), context_, 1) == std::nullopt) return false;

        const std::vector<PolygonRing> rings = FaceLoopPoints(face_, cgmath::Affine3<double>::Identity());
        const Plane plane = PlaneFromPolygon(rings);
        for (const PolygonRing& ring : rings) {
            for (const Point& p : ring) {
                // The union is worked out in the plane's two dimensions, so a point off the plane,
                // on the outer loop or on a hole, would lose its position.
                if (!plane.Contains(p)) return std::unexpected(FaceError(face_, "hole normalization requires a planar face"));
            }
        }
        std::vector<Polygon> holes;
        // Ring 0 is the outer boundary, so the holes start at 1.
        for (std::size_t i = 1; i < rings.size(); ++i) {
            Polygon hole{rings[i]};
            if (auto valid = extrusion::ValidatePolygon(hole); !valid) return std::unexpected(std::move(valid.error()));
            holes.push_back(std::move(hole));
        }
        // Marks the union: a point counts as soon as one hole contains it, so overlapping or
        // touching holes merge into one region.
        auto in_some_hole = [&](cgmath::Point2<double> p) {
            return std::any_of(holes.begin(), holes.end(),
                               [&](const Polygon& hole) { return PolygonContains(hole, plane, p); });
        };
        std::expected<std::vector<Polygon>, ModelError> regions = extrusion::ExtractRegions(holes, plane, in_some_hole);
        if (!regions) return std::unexpected(std::move(regions.error()));
        // Each region becomes one loop made from its front ring. Four bars laid out as a frame
        // would give a region with a second ring around the middle, which a single hole loop can't
        // express.
        if (regions->empty() || std::any_of(regions->begin(), regions->end(),
                                            [](const Polygon& region) { return region.size() != 1; })) {
            return std::unexpected(FaceError(face_, "hole normalization would create unsupported islands"));
        }

        // The first edits come after this point, so the failures above leave the writer untouched.
        // The order matters: splitting needs the collected edges, and building loops needs the
        // split pieces.
        CollectHoleEdges();
        if (auto split = SplitHoleEdges(*regions); !split) return std::unexpected(std::move(split.error()));
        // The outer loop keeps its id and its first place; only the holes after it are replaced.
        std::vector<EntityId> loops{Payload<FaceData>(face_.GetId().value).loops.front()};
        for (const Polygon& region : *regions) {
            std::expected<EntityId, ModelError> loop = BuildHoleLoop(region.front());
            if (!loop) return std::unexpected(std::move(loop.error()));
            loops.push_back(*loop);
        }
        RetireOldHoles(std::move(loops));
        // The same check that started the run, now on the edited face, so true is returned only
        // for a face that passes it.
        if (std::optional<ModelError> error = ValidateFaceHoles(state_, face_.GetId(), context_, 1)) {
            return std::unexpected(std::move(*error));
        }
        return true;
    }

private:
    template <typename T>
    const T& Payload(std::uint64_t id) const {
        // std::get throws std::bad_variant_access when the slot holds another record. T must be a
        // record held directly in the variant, not one kept out of line.
        return std::get<T>(writer_.GetSlot(id).payload);
    }
    template <typename T>
    T& MutablePayload(std::uint64_t id) {
        return std::get<T>(writer_.GetMutableSlot(id).payload);
    }

    Point Position(std::uint64_t vertex) const { return Payload<VertexData>(vertex).position; }

    void CollectHoleEdges() {
        const auto& loops = Payload<FaceData>(face_.GetId().value).loops;
        for (std::size_t i = 1; i < loops.size(); ++i) {
            for (EntityId use : Payload<LoopData>(loops[i].value).edge_uses) {
                const EdgeData& edge = Payload<EdgeData>(Payload<EdgeUseData>(use.value).edge.value);
                // An edge used by two holes enters the set once.
                edges_.insert(Payload<EdgeUseData>(use.value).edge.value);
                vertices_.insert(edge.start.value);
                vertices_.insert(edge.end.value);
            }
        }
        // The set is ordered, so L starts in ascending id order and VertexAt prefers the lowest id
        // among coinciding source vertices.
        lookup_.assign(vertices_.begin(), vertices_.end());
    }

    // The first vertex of L at `point`, else a new one there (added to the context and to L).
    std::uint64_t VertexAt(const Point& point) {
        // Reusing a vertex is what lets pieces join up: BuildHoleLoop matches edges by vertex id,
        // so two vertices at one point would break the boundary there.
        for (std::uint64_t id : lookup_) {
            if (PointsCoincide(Position(id), point)) return id;
        }
        const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{point});
        writer_.AddToContext(context_, id);
        lookup_.push_back(id);
        return id;
    }

    // Another live face's use of `edge` in this context.
    bool SharedWithAnotherFace(std::uint64_t edge) const {
        // Matters before a split, because the other face's loop would still use the old edge id,
        // which afterwards covers only the first piece.
        for (std::uint64_t id : state_.contexts[context_].List(EntityList::EdgeUses)) {
            const EntitySlot& slot = writer_.GetSlot(id);
            if (slot.deleted != 0) continue;
            const auto* use = std::get_if<EdgeUseData>(&slot.payload);
            if (use != nullptr && use->edge.value == edge && use->face != face_.GetId()) return true;
        }
        return false;
    }

    std::expected<void, ModelError> SplitHoleEdges(const std::vector<Polygon>& regions) {
        // A copy, because the splits insert new pieces into edges_ and only the source edges are
        // to be visited.
        const std::vector<std::uint64_t> original(edges_.begin(), edges_.end());
        for (std::uint64_t e : original) {
            // Also a copy: the first piece overwrites the stored end, while the last piece still
            // needs the original one.
            const EdgeData edge = Payload<EdgeData>(e);
            const Point a = Position(edge.start.value);
            const Point b = Position(edge.end.value);
            std::vector<Candidate> candidates{{0, a}, {1, b}};
            for (const Polygon& region : regions) {
                for (const Point& p : region.front()) {
                    double t = 0;
                    // Corners at either end are left out, as both ends are already in the list.
                    if (PointOnSegment(p, a, b, &t) && !PointsCoincide(p, a) && !PointsCoincide(p, b)) {
                        candidates.push_back({t, p});
                    }
                }
            }
            SortByParameter(candidates);
            std::vector<Candidate> kept;
            for (const Candidate& c : candidates) {
                // A corner shared by two regions was added twice; sorting put the copies side by
                // side, so comparing with the last kept point is enough.
                if (kept.empty() || !PointsCoincide(c.point, kept.back().point)) kept.push_back(c);
            }
            // Only the two ends remain, so no corner cuts this edge. Curved or shared edges that
            // need no cut therefore get through.
            if (kept.size() == 2) continue;
            if (edge.curve || SharedWithAnotherFace(e)) {
                return std::unexpected(FaceError(face_, "hole normalization cannot split shared or curved source edges",
                                                 {EntityId{e}}, {EntityId{context_}}));
            }
            std::uint64_t previous = edge.start.value;
            // With corners at t 0.4 and 0.7, `kept` holds 0, 0.4, 0.7 and 1. The source edge is
            // shortened to 0-0.4, and new edges cover 0.4-0.7 and 0.7-1.
            for (std::size_t k = 1; k < kept.size(); ++k) {
                // The last piece takes the edge's own end vertex without a lookup, which could
                // return another vertex at the same point.
                const std::uint64_t vertex = k + 1 == kept.size() ? edge.end.value : VertexAt(kept[k].point);
                vertices_.insert(vertex);
                if (k == 1) {
                    MutablePayload<EdgeData>(e).end = EntityId{vertex};
                } else {
                    // Later pieces inherit the material and the soft, smooth and hidden flags from
                    // the source edge.
                    EdgeData piece = edge;
                    piece.start = EntityId{previous};
                    piece.end = EntityId{vertex};
                    piece.curve.reset();
                    const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Edge), std::move(piece));
                    writer_.AddToContext(context_, id);
                    edges_.insert(id);
                }
                previous = vertex;
            }
        }
        return {};
    }

    // One hole loop along `ring` (wound opposite to the outer boundary once
    // reversed), over hole edges only.
    std::expected<EntityId, ModelError> BuildHoleLoop(const PolygonRing& ring) {
        const PolygonRing reversed(ring.rbegin(), ring.rend());
        std::vector<std::uint64_t> sequence;
        for (std::size_t i = 0; i < reversed.size(); ++i) {
            const Point& from = reversed[i];
            const Point& to = reversed[(i + 1) % reversed.size()];
            // `to` is left out, since the next side adds it as its own start; the last side wraps
            // round to the first corner.
            std::vector<Candidate> points{{0, from}};
            for (std::uint64_t v : vertices_) {
                const Point p = Position(v);
                double t = 0;
                // A side of the union can run along several source edges in a line, and each step
                // must match a single edge. A side from 0 to 10 with a hole vertex at 6 becomes
                // the steps 0-6 and 6-10.
                if (PointOnSegment(p, from, to, &t) && !PointsCoincide(p, from) && !PointsCoincide(p, to)) {
                    points.push_back({t, p});
                }
            }
            SortByParameter(points);
            for (const Candidate& c : points) {
                const std::uint64_t vertex = VertexAt(c.point);
                // Neighbouring points that resolve to the same vertex would give a step of no
                // length, which has no edge.
                if (sequence.empty() || sequence.back() != vertex) sequence.push_back(vertex);
            }
        }

        std::vector<EntityId> uses;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const std::uint64_t a = sequence[i];
            const std::uint64_t b = sequence[(i + 1) % sequence.size()];
            std::optional<std::pair<std::uint64_t, bool>> found;
            // Ids ascend, so the lowest edge wins when two join the same vertices. For an edge
            // from 3 to 8, the step 3 to 8 uses it forwards and the step 8 to 3 uses it reversed.
            for (std::uint64_t e : edges_) {
                const EdgeData& edge = Payload<EdgeData>(e);
                if (edge.start.value == a && edge.end.value == b) found = {e, false};
                if (edge.start.value == b && edge.end.value == a) found = {e, true};
                if (found) break;
            }
            // A gap is an error; no edge is made here to close it.
            if (!found) {
                return std::unexpected(
                    FaceError(face_, "normalized hole boundary cannot preserve its source vertex identities"));
            }
            // The loop id stays invalid for now: the loop record lists its uses, so they must
            // exist before it does.
            const std::uint64_t use = writer_.CreateEntity(
                KindValue(EntityKind::EdgeUse),
                EdgeUseData{EntityId{found->first}, static_cast<std::uint8_t>(found->second), EntityId{}, face_.GetId()});
            writer_.SetMembership(context_, EntityList::EdgeUses, use, true);
            uses.emplace_back(use);
        }
        const std::uint64_t loop = writer_.CreateEntity(KindValue(EntityKind::Loop), LoopData{uses, face_.GetId()});
        writer_.SetMembership(context_, EntityList::Loops, loop, true);
        // Fills in the loop id the uses were created without.
        for (EntityId use : uses) MutablePayload<EdgeUseData>(use.value).loop = EntityId{loop};
        return EntityId{loop};
    }

    void RetireOldHoles(std::vector<EntityId> loops) {
        // Copies, so that the walk does not depend on records the writer is changing.
        const auto old = Payload<FaceData>(face_.GetId().value).loops;
        for (std::size_t i = 1; i < old.size(); ++i) {
            const auto uses = Payload<LoopData>(old[i].value).edge_uses;
            // Only uses and loops are retired. The edges stay, because the new loops run over
            // them, and those left inside the union remain as edges without a use by these holes.
            for (EntityId use : uses) {
                writer_.MarkDeleted(use.value);
                writer_.SetMembership(context_, EntityList::EdgeUses, use.value, false);
            }
            writer_.MarkDeleted(old[i].value);
            writer_.SetMembership(context_, EntityList::Loops, old[i].value, false);
        }
        MutablePayload<FaceData>(face_.GetId().value).loops = std::move(loops);
    }

    ModelState& state_;
    // Held by reference, so the handle must live until Run returns; the temporary passed by
    // NormalizeAllFaces does.
    const Face& face_;
    const std::uint64_t context_;
    MutationWriter& writer_;
    std::set<std::uint64_t> edges_;     // E
    std::set<std::uint64_t> vertices_;  // V
    // Unlike V it also receives the vertices made while a loop is built.
    std::vector<std::uint64_t> lookup_; // L
};

}  // namespace

// Leaves committing to the caller, who must drop the writer's edits when this returns an error.
std::expected<bool, ModelError> NormalizeFace(ModelState& state, const Face& face, std::uint64_t context,
                                              MutationWriter& writer) {
    return FaceRepair(state, face, context, writer).Run();
}

std::expected<std::size_t, ModelError> NormalizeAllFaces(const std::shared_ptr<ModelState>& state) {
    if (state->history->open_operation) {
        return std::unexpected(MakeOperationError("face normalization cannot run during a model operation"));
    }
    // A model that passes the strict validation has no face to repair: every
    // face's holes pass the strict hole check the walk would start with, and
    // the non-strict validation is the strict one without the hole pairing.
    if (!ValidateModel(*state, true)) {
        // Done even though nothing was edited, just as at the end of a repair run.
        for (std::uint64_t c = 0; c < state->contexts.size(); ++c) state->MarkContextBoundsStale(c);
        return 0;
    }
    // What gets past this has no fault other than its hole pairing, the one thing the repair
    // handles; any other error goes back to the caller before an edit is made.
    if (std::optional<ModelError> error = ValidateModel(*state, false)) return std::unexpected(std::move(*error));

    // Both the count of changed faces and the error slot: once it holds an error, the outer loop
    // stops too.
    std::expected<std::size_t, ModelError> result = 0;
    {
        ScratchOperation scratch(*state);
        MutationWriter writer(*state);
        for (std::uint64_t c = 0; c < state->contexts.size() && result; ++c) {
            // A copy, so the walk does not depend on the context's lists while repairs edit them.
            const std::vector<std::uint64_t> faces = state->contexts[c].List(EntityList::Faces);
            for (std::uint64_t id : faces) {
                if (writer.GetSlot(id).deleted != 0) continue;
                std::expected<bool, ModelError> changed = NormalizeFace(*state, Face(state, EntityId{id}), c, writer);
                if (!changed) {
                    result = std::unexpected(std::move(changed.error()));
                    break;
                }
                if (*changed) ++*result;
            }
        }
        if (result) {
            // Checks the whole model before the commit, since a face can pass its own hole check
            // while the edits upset something elsewhere.
            if (std::optional<ModelError> error = ValidateModel(*state, true)) result = std::unexpected(std::move(*error));
        }
        // The only commit, so the run is all or nothing: one face that fails keeps the repairs of
        // the others from being committed too.
        if (result) writer.Commit();
    }
    // Runs after a failure as well.
    for (std::uint64_t c = 0; c < state->contexts.size(); ++c) state->MarkContextBoundsStale(c);
    return result;
}

}  // namespace model::detail
