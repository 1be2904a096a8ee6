// Planarity repair of faces that a partial move has bent. Sections: loops and the
// planarity test; triangulation of a face's rings; the corner split; the general
// split (pieces of coplanar triangles and their boundaries); validation and rebuild.
#include "model/src/edit/PlanarityRepair.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Entity.h"
#include "model/Geometry.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"
#include "model/src/geometry/PolygonGeometry.h"
#include "triangulate/Triangulate.h"

namespace model::detail {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using VertexLoop = std::vector<EntityId>;
// A new face: vertex loops in walking order, the outer loop first.
using NewFace = std::vector<VertexLoop>;
using VertexPair = std::pair<std::uint64_t, std::uint64_t>;

// A point lies on a triangle side when its distance from the side's line is below
// this fraction of the side's length (a few units in the last place): the
// triangulator drops only points exactly on a straight run.
constexpr double kOnSideRelative = 1e-12;

// The triangles of a drawable face cover its area to within this fraction of
// it (absolute, in square metres, below one square metre).
constexpr double kDrawnAreaTolerance = 1e-7;

// Null covers two cases alike: no live slot for the id, and a live slot whose payload is of
// another type. Callers therefore need only one test before using the result.
template <typename T>
const T* LivePayload(const ModelState& state, EntityId id) {
    const EntitySlot* slot = state.FindLiveSlot(id);
    return slot != nullptr ? std::get_if<T>(&slot->payload) : nullptr;
}

// Needs an id whose slot holds VertexData, because neither the slot pointer nor the payload type
// is checked here. During a repair the state already holds the moved positions, so this is the
// position after the move.
P3 CurrentPosition(const ModelState& state, EntityId vertex) {
    return std::get<VertexData>(state.FindSlot(vertex)->payload).position;
}

// A vertex absent from `prior` did not move, so its current position is also its old one.
P3 PriorPosition(const ModelState& state, const PriorPositions& prior, EntityId vertex) {
    const auto it = prior.find(vertex);
    return it != prior.end() ? it->second : CurrentPosition(state, vertex);
}

// Puts the smaller id first, so a side gets the same key from either direction: ids 7 and 3 give
// (3, 7) both ways round.
VertexPair Key(EntityId a, EntityId b) { return std::minmax(a.value, b.value); }

// ---------------------------------------------------------------------------
// Triangulation: T-junctions left by dropped straight-run points are fanned out
// ---------------------------------------------------------------------------

// Indices of the points strictly inside side a-b, ordered from a to b.
std::vector<std::uint32_t> PointsOnSide(std::span<const P2> points, std::uint32_t a, std::uint32_t b) {
    // Each point is projected onto the side, with t as its fraction of the way from a to b. With a
    // = (0, 0), b = (4, 0) and a point at (1, 0), t = 4 / 16 = 0.25. The ends themselves give 0
    // and 1 and drop out.
    const P2 pa = points[a];
    const P2 d = points[b] - pa;
    const double length2 = Dot(d, d);
    std::vector<std::pair<double, std::uint32_t>> found;
    // A side without length has no inside, and length2 is a divisor below. The negated comparison
    // also turns away NaN.
    if (!(length2 > 0)) return {};
    const double length = std::sqrt(length2);
    for (std::uint32_t p = 0; p < points.size(); ++p) {
        const P2 ap = points[p] - pa;
        const double t = Dot(ap, d) / length2;
        if (!(t > 0 && t < 1)) continue;
        // The cross product is the point's distance from the line times the side's length, hence
        // the second factor of length. For a side of length 4 the limit is 1.6e-11, which is a
        // distance of 4e-12.
        if (std::abs(Cross(d, ap)) > kOnSideRelative * length * length) continue;
        if (points[p] == points[a] || points[p] == points[b]) continue;
        found.emplace_back(t, p);
    }
    // The caller chains the points into consecutive triangles, so they must run from a to b; equal
    // fractions fall back to the lower index.
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> result;
    for (const auto& [t, p] : found) result.push_back(p);
    return result;
}

// One pass: every triangle with a side that no other triangle shares in reverse
// and that passes through points is fanned from its opposite corner. True when
// anything was split.
bool SplitAtSidePoints(std::span<const P2> points, std::vector<TriangleIndices>& triangles) {
    // Sides are stored with their direction. Triangles wound the same way walk a shared side in
    // opposite directions, so a side whose reverse is absent lies on the outline or faces a run of
    // shorter sides. The set is built once per pass; sides made by a split are seen in the next
    // pass.
    std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
    for (const TriangleIndices& t : triangles) {
        for (int k = 0; k < 3; ++k) sides.emplace(t[k], t[(k + 1) % 3]);
    }
    bool changed = false;
    std::vector<TriangleIndices> result;
    result.reserve(triangles.size());
    for (const TriangleIndices& t : triangles) {
        bool split = false;
        // At most one side of a triangle is split per pass. Its other sides pass unchanged into
        // the fan's triangles and get their turn in a later pass.
        for (int k = 0; k < 3 && !split; ++k) {
            const std::uint32_t a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
            if (sides.contains({b, a})) continue;
            const std::vector<std::uint32_t> inner = PointsOnSide(points, a, b);
            if (inner.empty()) continue;
            // Fans the triangle from c, keeping its winding. Triangle (0, 1, 2) with points 3 and
            // 4 on side 0-1 becomes (0, 3, 2), (3, 4, 2) and, from the line after the loop, (4, 1,
            // 2).
            std::uint32_t from = a;
            for (const std::uint32_t p : inner) {
                result.push_back({from, p, c});
                from = p;
            }
            result.push_back({from, b, c});
            split = true;
        }
        if (split) {
            changed = true;
        } else {
            result.push_back(t);
        }
    }
    triangles = std::move(result);
    return changed;
}

// ---------------------------------------------------------------------------
// Corner split
// ---------------------------------------------------------------------------

// The two faces of cutting the single moved corner off a face without holes,
// when that corner was convex and the rest is a valid polygon.
std::optional<std::vector<NewFace>> CornerSplit(const ModelState& state, const std::vector<LoopEntry>& loop,
                                                const PriorPositions& prior) {
    // Looks for the one loop entry listed in `prior`. A second one ends the attempt, because the
    // remaining corners would then no longer all be at their old places.
    const std::size_t n = loop.size();
    std::optional<std::size_t> moved;
    for (std::size_t k = 0; k < n; ++k) {
        if (!prior.contains(loop[k].vertex)) continue;
        if (moved) return std::nullopt;
        moved = k;
    }
    // A triangle has nothing to cut off: without its moved corner only two vertices would be left.
    if (!moved || n < 4) return std::nullopt;
    const std::size_t i = *moved;
    const EntityId prev = loop[(i + n - 1) % n].vertex;
    const EntityId next = loop[(i + 1) % n].vertex;
    const P3 old_position = prior.at(loop[i].vertex);

    // Both loops are built by walking on from the moved corner. For A, B, C, D with C moved,
    // old_loop is C (old position), D, A, B and the rest is D, A, B. The starting point shifts but
    // the walking direction stays, so the normals can be compared.
    std::vector<P3> old_loop{old_position};
    std::vector<P3> rest;
    VertexLoop rest_ids;
    for (std::size_t k = 1; k < n; ++k) {
        const EntityId v = loop[(i + k) % n].vertex;
        old_loop.push_back(CurrentPosition(state, v));
        rest.push_back(old_loop.back());
        rest_ids.push_back(v);
    }
    const auto old_normal = PolygonNormal(old_loop);
    const auto rest_normal = PolygonNormal(rest);
    // The remainder must face the same way as the old face. If the moved corner carried most of
    // the area, leaving it out can turn the loop over.
    if (!old_normal || !rest_normal || !(Dot(*old_normal, *rest_normal) > 0)) return std::nullopt;
    const P3 prev_position = CurrentPosition(state, prev);
    const P3 next_position = CurrentPosition(state, next);
    // Tests the corner where it was before the move: a left turn about the old normal is convex.
    // In the square (0,0), (1,0), (1,1), (0,1) the corner (1,1) has incoming side (0,1) and
    // outgoing side (-1,0), whose cross product is +1. At a reflex corner the triangle would lie
    // outside the face.
    if (!(Dot(Cross(old_position - prev_position, next_position - old_position), *old_normal) > 0)) return std::nullopt;
    if (!extrusion::ValidatePolygon(Polygon{rest})) return std::nullopt;
    // The triangle is judged at the corner's new position. A corner moved onto the line through
    // its neighbours leaves no triangle with a normal.
    if (!PolygonNormal({prev_position, CurrentPosition(state, loop[i].vertex), next_position})) return std::nullopt;
    // Both loops keep the old walking direction, so they pass the new side between prev and next
    // in opposite directions and the two faces have matching front sides.
    return std::vector<NewFace>{NewFace{rest_ids}, NewFace{VertexLoop{prev, loop[i].vertex, next}}};
}

// ---------------------------------------------------------------------------
// General split
// ---------------------------------------------------------------------------

struct Piece {
    // The plane of the triangle that started the piece, at the positions after the move. It is not
    // refitted as triangles join.
    Plane plane;
    // Indices into triangles_, filled only at the end of GrowPieces; until then piece_of_ alone
    // records membership.
    std::vector<std::size_t> triangles;
};

// Cuts the old, flat face into triangles, then regroups these by where their corners lie after the
// move. Each step reads members filled by the one before, and they are appended to without being
// cleared, so an object serves one Run. The state, loops and prior positions are held by reference
// and must outlive it.
class GeneralSplit {
public:
    GeneralSplit(const ModelState& state, const std::vector<std::vector<LoopEntry>>& loops, const PriorPositions& prior)
        : state_(state), loops_(loops), prior_(prior) {}

    // One piece without a usable boundary fails the whole split, since the other pieces alone
    // would leave a gap in the face.
    std::optional<std::vector<NewFace>> Run() {
        if (!Triangulate()) return std::nullopt;
        if (!GrowPieces()) return std::nullopt;
        std::vector<NewFace> faces;
        for (const Piece& piece : pieces_) {
            std::optional<NewFace> face = Boundary(piece);
            if (!face) return std::nullopt;
            faces.push_back(std::move(*face));
        }
        return faces;
    }

private:
    // The face as it was, in a 2-D frame of its old outer loop's plane.
    bool Triangulate() {
        // The old positions are used because the bent face has no single plane to project onto.
        // The triangles found there are kept as vertex ids, so they can be measured again at the
        // new positions.
        std::vector<P3> outer;
        for (const LoopEntry& entry : loops_.front()) outer.push_back(PriorPosition(state_, prior_, entry.vertex));
        const auto n = PolygonNormal(outer);
        if (!n) return false;
        // Picks an axis well away from the normal so that the cross product is not close to zero.
        // For n = (0, 0, 1) the x axis is taken, giving u = (0, 1, 0) and v = (-1, 0, 0). As u x v
        // = n, counter-clockwise in this frame is counter-clockwise about the normal.
        const P3 h = std::abs(n->x) < 0.9 ? P3{1, 0, 0} : P3{0, 1, 0};
        const P3 u = Cross(*n, h) / Length(Cross(*n, h));
        const P3 v = Cross(*n, u);
        const P3 origin = outer.front();
        std::vector<std::vector<P2>> rings;
        std::vector<P2> flat;
        for (const std::vector<LoopEntry>& loop : loops_) {
            std::vector<P2>& ring = rings.emplace_back();
            for (const LoopEntry& entry : loop) {
                const P3 d = PriorPosition(state_, prior_, entry.vertex) - origin;
                ring.push_back({Dot(d, u), Dot(d, v)});
                flat.push_back(ring.back());
                // vertices_ grows in step with `flat`, so an index from the triangulation selects
                // both the 2-D point and its vertex. With an outer loop of four entries, index 5
                // is the second entry of the first hole.
                vertices_.push_back(entry.vertex);
            }
        }
        std::vector<TriangleIndices> indices = TriangulateRings(rings);
        if (indices.empty()) return false;
        double total = 0;
        // Twice the signed area of all triangles together. If it is negative, each triangle is
        // turned over below, so that they wind about the old normal as the outer loop does.
        // Boundary relies on this to get loops in the face's own walking direction.
        for (const TriangleIndices& t : indices) total += Cross(flat[t[1]] - flat[t[0]], flat[t[2]] - flat[t[0]]);
        for (TriangleIndices& t : indices) {
            if (total < 0) std::swap(t[1], t[2]);
            triangles_.push_back({vertices_[t[0]], vertices_[t[1]], vertices_[t[2]]});
            const std::size_t index = triangles_.size() - 1;
            // The key ignores direction, so the triangles on both sides of a cut end up in the
            // same list.
            for (int k = 0; k < 3; ++k) adjacency_[Key(triangles_.back()[k], triangles_.back()[(k + 1) % 3])].push_back(index);
        }
        return true;
    }

    // Measured at the positions after the move. A triangle flattened to a line gives no plane,
    // which Fits and GrowPieces treat as a case of its own.
    std::optional<Plane> TrianglePlane(std::size_t t) const {
        const P3 a = CurrentPosition(state_, triangles_[t][0]);
        return PlaneFromDirections(a, CurrentPosition(state_, triangles_[t][1]) - a,
                                   CurrentPosition(state_, triangles_[t][2]) - a);
    }

    // Lying in the plane is not enough: a triangle folded right over onto its neighbour does too,
    // but faces the other way and must not join. A triangle without a plane of its own has no
    // direction to compare and is accepted on position alone.
    bool Fits(std::size_t t, const Plane& plane) const {
        for (const EntityId v : triangles_[t]) {
            if (!plane.Contains(CurrentPosition(state_, v))) return false;
        }
        const std::optional<Plane> own = TrianglePlane(t);
        return !own || Dot(own->normal, plane.normal) > 0;
    }

    // Triangles sharing a side with t, sides in order, each side's list in order.
    template <typename Visit>
    void ForNeighbours(std::size_t t, Visit visit) const {
        // The visitor returns true to stop early. The lookup with at() finds its key because
        // Triangulate registered the sides of each triangle it stored.
        for (int k = 0; k < 3; ++k) {
            for (const std::size_t other : adjacency_.at(Key(triangles_[t][k], triangles_[t][(k + 1) % 3]))) {
                if (other != t && visit(other)) return;
            }
        }
    }

    // Works in three steps: grow pieces outward from seed triangles, attach the triangles that
    // have no plane, then check that nothing is left over and fill the pieces' lists. False means
    // some triangle fits no piece beside it.
    bool GrowPieces() {
        std::vector<std::size_t> seeds(triangles_.size());
        for (std::size_t t = 0; t < seeds.size(); ++t) seeds[t] = t;
        auto moved_count = [&](std::size_t t) {
            return std::count_if(triangles_[t].begin(), triangles_[t].end(),
                                 [&](EntityId v) { return prior_.contains(v); });
        };
        // Triangles with the fewest moved corners come first, so the part of the face that stayed
        // put sets its plane before any bent part does. Counts 2, 0, 1, 0 give the order 1, 3, 2,
        // 0; the stable sort keeps ties in triangle order, which makes the result repeatable.
        std::stable_sort(seeds.begin(), seeds.end(),
                         [&](std::size_t a, std::size_t b) { return moved_count(a) < moved_count(b); });

        piece_of_.assign(triangles_.size(), kNoPiece);
        for (const std::size_t seed : seeds) {
            if (piece_of_[seed] != kNoPiece) continue;
            const std::optional<Plane> plane = TrianglePlane(seed);
            // A flattened triangle cannot start a piece. It may still be taken in by a neighbour's
            // growth or by the later passes.
            if (!plane) continue;
            const std::size_t piece = pieces_.size();
            pieces_.push_back({*plane, {}});
            std::deque<std::size_t> queue{seed};
            piece_of_[seed] = piece;
            while (!queue.empty()) {
                const std::size_t t = queue.front();
                queue.pop_front();
                // Candidates are compared with the seed's plane, not with that of the triangle
                // they were reached from. Otherwise small deviations could add up along a gently
                // curved strip and the piece would no longer be flat.
                ForNeighbours(t, [&](std::size_t other) {
                    if (piece_of_[other] == kNoPiece && Fits(other, pieces_[piece].plane)) {
                        piece_of_[other] = piece;
                        queue.push_back(other);
                    }
                    return false;
                });
            }
        }
        // Triangles without a plane of their own join a neighbouring piece they lie in.
        for (bool assigned = true; assigned;) {
            // Passes repeat because such triangles can form a chain, where one touches a piece
            // only after its neighbour has joined. A further pass runs only if the last one
            // assigned a triangle, so the loop ends.
            assigned = false;
            for (std::size_t t = 0; t < triangles_.size(); ++t) {
                if (piece_of_[t] != kNoPiece) continue;
                ForNeighbours(t, [&](std::size_t other) {
                    if (piece_of_[other] == kNoPiece || !Fits(t, pieces_[piece_of_[other]].plane)) return false;
                    piece_of_[t] = piece_of_[other];
                    // The assignment is also the return value: it notes progress and stops the
                    // visit, so the first fitting neighbour decides.
                    return assigned = true;
                });
            }
        }
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            if (piece_of_[t] == kNoPiece) return false;
            pieces_[piece_of_[t]].triangles.push_back(t);
        }
        return true;
    }

    // The piece's boundary loops, the one facing along the piece's plane first.
    std::optional<NewFace> Boundary(const Piece& piece) const {
        // Directed sides again, by vertex id. Triangles (1, 2, 3) and (1, 3, 4) hold both 3-1 and
        // 1-3, which cancel below, and leave the boundary 1-2, 2-3, 3-4, 4-1.
        std::set<VertexPair> sides;
        for (const std::size_t t : piece.triangles) {
            for (int k = 0; k < 3; ++k) sides.emplace(triangles_[t][k].value, triangles_[t][(k + 1) % 3].value);
        }
        std::map<std::uint64_t, std::uint64_t> next;
        for (const auto& [from, to] : sides) {
            if (sides.contains({to, from})) continue;
            // Two boundary sides leaving the same vertex mean that the piece touches itself there.
            // The way on would be ambiguous, so the split is given up.
            if (!next.emplace(from, to).second) return std::nullopt;
        }
        NewFace face;
        std::optional<std::size_t> outer;
        while (!next.empty()) {
            // Each loop starts at the lowest vertex id still unused, so the same input gives the
            // same loops. Sides are erased as they are walked, which guarantees an end; running
            // into a vertex with no side left is a failure.
            const std::uint64_t start = next.begin()->first;
            VertexLoop loop;
            std::vector<P3> points;
            std::uint64_t v = start;
            do {
                const auto it = next.find(v);
                if (it == next.end()) return std::nullopt;
                loop.emplace_back(v);
                points.push_back(CurrentPosition(state_, EntityId{v}));
                v = it->second;
                next.erase(it);
            } while (v != start);
            const auto normal = PolygonNormal(points);
            if (!normal) return std::nullopt;
            // With the triangles wound alike, the outer boundary turns about the piece's normal
            // and holes turn against it. A second loop along the normal would mean two outlines
            // for one face, which is refused.
            if (Dot(*normal, piece.plane.normal) > 0) {
                if (outer) return std::nullopt;
                outer = face.size();
            }
            face.push_back(std::move(loop));
        }
        if (!outer) return std::nullopt;
        std::swap(face.front(), face[*outer]);
        return face;
    }

    // The largest value of the type, which no index into pieces_ reaches.
    static constexpr std::size_t kNoPiece = ~std::size_t{0};

    const ModelState& state_;
    const std::vector<std::vector<LoopEntry>>& loops_;
    const PriorPositions& prior_;
    std::vector<EntityId> vertices_;  // flat numbering of the loops' entries
    // Corners as vertex ids, wound like the old outer loop.
    std::vector<std::array<EntityId, 3>> triangles_;
    std::map<VertexPair, std::vector<std::size_t>> adjacency_;
    // One entry per triangle in triangles_: its index in pieces_, or kNoPiece while it is
    // unassigned.
    std::vector<std::size_t> piece_of_;
    std::vector<Piece> pieces_;
};

// ---------------------------------------------------------------------------
// Validation and rebuild
// ---------------------------------------------------------------------------

bool AllValid(const ModelState& state, const std::vector<NewFace>& faces) {
    // Reads the positions after the move and changes nothing, so a refusal based on it leaves the
    // state as it was.
    for (const NewFace& face : faces) {
        Polygon polygon;
        for (const VertexLoop& loop : face) {
            PolygonRing& ring = polygon.emplace_back();
            for (const EntityId v : loop) ring.push_back(CurrentPosition(state, v));
        }
        if (!extrusion::ValidatePolygon(polygon)) return false;
    }
    return true;
}

// The first live edge of the context's edge list joining v and w either way.
std::optional<EntityId> FindContextEdge(const ModelState& state, std::uint64_t context, EntityId v, EntityId w) {
    // A linear scan of the context's edges, so Rebuild turns to it only for sides that its own map
    // does not hold.
    for (const std::uint64_t id : state.contexts[context].List(EntityList::Edges)) {
        const EdgeData* edge = LivePayload<EdgeData>(state, EntityId{id});
        if (edge != nullptr && ((edge->start == v && edge->end == w) || (edge->start == w && edge->end == v))) {
            return EntityId{id};
        }
    }
    return std::nullopt;
}

// Expects faces that have already passed AllValid, since nothing here can refuse. It settles the
// edges of all new rings first, then replaces the old face.
void Rebuild(ModelState& state, MutationWriter& writer, std::uint64_t context, EntityId face_id,
             const std::vector<std::vector<LoopEntry>>& loops, const std::vector<NewFace>& faces) {
    // Starts with the old face's own edges: entry k's edge joins its vertex to that of entry k +
    // 1, wrapping at the end. Boundary sides therefore keep their edges, and only the new cuts
    // need a search or a new edge.
    std::map<VertexPair, EntityId> edges;
    for (const std::vector<LoopEntry>& loop : loops) {
        for (std::size_t k = 0; k < loop.size(); ++k) {
            edges.emplace(Key(loop[k].vertex, loop[(k + 1) % loop.size()].vertex), loop[k].edge);
        }
    }
    std::vector<std::vector<EdgeRing>> rings(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (const VertexLoop& loop : faces[f]) {
            EdgeRing& ring = rings[f].emplace_back();
            for (std::size_t k = 0; k < loop.size(); ++k) {
                const EntityId v = loop[k];
                const EntityId w = loop[(k + 1) % loop.size()];
                auto it = edges.find(Key(v, w));
                if (it == edges.end()) {
                    std::optional<EntityId> edge = FindContextEdge(state, context, v, w);
                    if (!edge) {
                        edge = EntityId{writer.CreateEntity(KindValue(EntityKind::Edge), EdgeData{v, w})};
                        writer.AddToContext(context, edge->value);
                    }
                    // Remembers the edge, so the neighbouring new face, which meets the same cut
                    // from the other side, uses the same one.
                    it = edges.emplace(Key(v, w), *edge).first;
                }
                ring.edges.push_back(it->second);
                // An edge stored from vertex 5 to vertex 9 but walked from 9 to 5 starts at 5, not
                // at v = 9, and so counts as reversed.
                ring.reversed.push_back(std::get<EdgeData>(writer.GetSlot(it->second.value).payload).start != v);
            }
        }
    }
    // Taken as a copy, because the materials and the hidden flag are still needed after the face
    // is erased.
    const FaceData old = std::get<FaceData>(writer.GetSlot(face_id.value).payload);
    writer.EraseFace(face_id.value);
    for (const std::vector<EdgeRing>& face_rings : rings) {
        writer.CreateFace(context, face_rings, old.front_material, old.back_material, old.hidden != 0);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Loops and the planarity test
// ---------------------------------------------------------------------------

std::vector<std::vector<LoopEntry>> CollectFaceLoops(const ModelState& state, EntityId face) {
    // A loop that does not resolve still leaves an empty entry, so the later loops keep their
    // index and the first stays the outer one. Edge uses that do not resolve are skipped, which
    // can make a loop shorter than its stored list.
    std::vector<std::vector<LoopEntry>> loops;
    const FaceData* data = LivePayload<FaceData>(state, face);
    if (data == nullptr) return loops;
    for (const EntityId loop_id : data->loops) {
        std::vector<LoopEntry>& loop = loops.emplace_back();
        const LoopData* loop_data = LivePayload<LoopData>(state, loop_id);
        if (loop_data == nullptr) continue;
        for (const EntityId use_id : loop_data->edge_uses) {
            const EdgeUseData* use = LivePayload<EdgeUseData>(state, use_id);
            const EdgeData* edge = use != nullptr ? LivePayload<EdgeData>(state, use->edge) : nullptr;
            if (edge == nullptr) continue;
            loop.push_back({use->edge, use->reversed != 0 ? edge->end : edge->start});
        }
    }
    return loops;
}

bool IsFacePlanar(const ModelState& state, EntityId face) {
    const std::vector<std::vector<LoopEntry>> loops = CollectFaceLoops(state, face);
    if (loops.empty()) return false;
    std::vector<P3> outer;
    for (const LoopEntry& entry : loops.front()) outer.push_back(CurrentPosition(state, entry.vertex));
    const auto normal = PolygonNormal(outer);
    if (!normal) return false;
    // The normal is tested first, so the outer loop's first point is read only when that loop has
    // a normal. Holes are measured against this same plane and not against one of their own.
    const Plane plane{outer.front(), *normal};
    for (const std::vector<LoopEntry>& loop : loops) {
        for (const LoopEntry& entry : loop) {
            if (!plane.Contains(CurrentPosition(state, entry.vertex))) return false;
        }
    }
    return true;
}

// The result is either complete or empty. For points (0,0), (1,0), (2,0), (0,2) the triangulator
// may return only (0, 2, 3); point 1 lies halfway along side 0-2, so a pass turns this into (0, 1,
// 3) and (1, 2, 3).
std::vector<TriangleIndices> TriangulateRings(std::span<const std::vector<P2>> rings) {
    std::size_t count = 0;
    for (const std::vector<P2>& ring : rings) count += ring.size();
    const std::vector<std::uint32_t> indices = triangulate::Triangulate(rings);
    if (indices.empty() || indices.size() % 3 != 0) return {};
    std::vector<P2> points;
    points.reserve(count);
    for (const std::vector<P2>& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
    std::vector<TriangleIndices> triangles;
    for (std::size_t k = 0; k < indices.size(); k += 3) {
        // Checked before any use, because the indices address the point list directly in the
        // passes and the usage check.
        if (indices[k] >= count || indices[k + 1] >= count || indices[k + 2] >= count) return {};
        triangles.push_back({indices[k], indices[k + 1], indices[k + 2]});
    }
    // Each pass removes one split side per triangle; three sides bound the passes.
    for (int pass = 0; pass < 4 && SplitAtSidePoints(points, triangles); ++pass) {
    }
    // A point in no triangle would be a vertex missing from the boundary of the faces built from
    // them, so the whole result is dropped.
    std::vector<bool> used(count, false);
    for (const TriangleIndices& t : triangles) {
        for (const std::uint32_t p : t) used[p] = true;
    }
    if (std::find(used.begin(), used.end(), false) != used.end()) return {};
    return triangles;
}

bool IsFaceDrawable(const ModelState& state, EntityId face) {
    const std::vector<std::vector<LoopEntry>> loops = CollectFaceLoops(state, face);
    if (loops.empty()) return false;
    std::vector<std::vector<P3>> rings;
    double area = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        std::vector<P3>& ring = rings.emplace_back();
        // Kept per loop: a vertex passed again in the same loop is left out of the ring to be
        // triangulated, yet still counts in the area sum, which follows the full walk.
        std::unordered_set<EntityId> seen;
        P3 sum{};
        for (std::size_t k = 0; k < loops[i].size(); ++k) {
            const P3 p = CurrentPosition(state, loops[i][k].vertex);
            const P3 q = CurrentPosition(state, loops[i][(k + 1) % loops[i].size()].vertex);
            const P3 origin = CurrentPosition(state, loops[i].front().vertex);
            // Adds up the cross products of a fan from the loop's first vertex. Half the length of
            // the sum is the loop's area, also for a loop that is not convex, since parts outside
            // it cancel.
            sum += cgmath::Cross(p - origin, q - origin);
            if (seen.insert(loops[i][k].vertex).second) ring.push_back(p);
        }
        // The first loop sets the area and each later one is taken off as a hole: sums of length 8
        // and 2 give 4 and then 3.
        area = i == 0 ? 0.5 * Length(sum) : area - 0.5 * Length(sum);
    }
    const std::optional<P3> normal = PolygonNormal(rings.front());
    if (!normal) return false;
    const P3 helper = std::abs(normal->x) < 0.9 ? P3{1, 0, 0} : P3{0, 1, 0};
    const P3 x_axis = cgmath::Cross(helper, *normal) / Length(cgmath::Cross(helper, *normal));
    const P3 y_axis = cgmath::Cross(*normal, x_axis);
    std::vector<std::vector<P2>> flat_rings;
    std::vector<P2> flat;
    for (const std::vector<P3>& ring : rings) {
        std::vector<P2>& flat_ring = flat_rings.emplace_back();
        // The points are projected without subtracting an origin; a shift changes neither the
        // triangles nor their areas.
        for (const P3& p : ring) flat_ring.push_back({Dot(p, x_axis), Dot(p, y_axis)});
        flat.insert(flat.end(), flat_ring.begin(), flat_ring.end());
    }
    const std::vector<TriangleIndices> triangles = TriangulateRings(flat_rings);
    if (triangles.empty()) return false;
    double covered = 0;
    for (const TriangleIndices& t : triangles) covered += 0.5 * Cross(flat[t[1]] - flat[t[0]], flat[t[2]] - flat[t[0]]);
    // Rings that overlap or cross can still yield triangles, but their area then differs from the
    // loops' own. The allowance is 1e-7 up to one square metre and grows with the area above that:
    // 5e-6 for a face of 50.
    return std::abs(covered - std::max(area, 0.0)) <= kDrawnAreaTolerance * std::max(1.0, area);
}

// ---------------------------------------------------------------------------
// The repair
// ---------------------------------------------------------------------------

std::expected<void, ModelError> RepairFacePlanarity(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                                    EntityId face, const PriorPositions& prior) {
    const auto refuse = [&] {
        return std::unexpected(ModelError{ModelError::kGeometry, kWarpedFaceMessage, {face}, {EntityId{context}}});
    };
    const std::vector<std::vector<LoopEntry>> loops = CollectFaceLoops(state, face);
    // A face that does not resolve has nothing to keep flat, so this counts as success without a
    // change.
    if (loops.empty()) return {};
    // A loop passing a vertex twice has no simple boundary to split along; it must
    // not stay bent either.
    std::unordered_set<EntityId> seen;
    // One set serves all loops, so a hole that shares a vertex with the outer loop or with another
    // hole is refused too.
    for (const std::vector<LoopEntry>& loop : loops) {
        if (loop.size() < 3) return refuse();
        for (const LoopEntry& entry : loop) {
            if (!seen.insert(entry.vertex).second) return refuse();
        }
    }

    std::optional<std::vector<NewFace>> faces;
    // The corner cut applies only to a face without holes and is tried first, as it yields just
    // two faces. The general split runs when it returns nothing.
    if (loops.size() == 1) faces = CornerSplit(state, loops.front(), prior);
    if (!faces) faces = GeneralSplit(state, loops, prior).Run();
    // The last point of refusal: up to here the state has only been read, and Rebuild makes the
    // first change.
    if (!faces || !AllValid(state, *faces)) return refuse();
    Rebuild(state, writer, context, face, loops, *faces);
    return {};
}

}  // namespace model::detail
