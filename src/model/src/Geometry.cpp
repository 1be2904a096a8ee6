// Read accessors of the boundary representation and the two free functions on
// face rings. Every accessor resolves its own entity through the fatal check.
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/src/Resolve.h"
#include "model/src/SeenVertices.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using detail::EntityList;
using detail::OptionalMaterial;

// The first live context, in index order, whose `list` holds `id`.
const detail::DrawingContextData* FirstContextListing(const detail::ModelState& state, EntityList list,
                                                      std::uint64_t id) {
    for (const detail::DrawingContextData& context : state.contexts) {
        if (context.live && detail::ListContains(context.List(list), id)) return &context;
    }
    // Null means that no live context lists the id. GetEdges and GetFaces then return an empty
    // result, although the entity itself has passed its check.
    return nullptr;
}

// Twice the area vector of a loop under `transform`, summed from the first start point.
Point LoopAreaVector(const Loop& loop, const cgmath::Affine3<double>& transform) {
    // Adds up a fan of cross products, one for each edge use. For a unit square in the xy plane,
    // walked counter-clockwise from (0,0), the two uses touching the origin give zero and the
    // other two give 1 each, so the sum is (0,0,2), which GetArea halves to 1.
    const std::vector<EdgeUse> uses = loop.GetEdgeUses();
    Point sum{};
    // A loop without uses has the zero vector as its area; this return also keeps front() below
    // from being called on an empty vector.
    if (uses.empty()) return sum;
    // For a closed loop the sum doesn't depend on the origin chosen. Taking a point of the loop
    // keeps the products small when the geometry lies far from the coordinate origin, where large
    // terms would cancel and lose digits.
    const Point origin = transform.TransformPoint(uses.front().GetStart().GetPosition());
    for (const EdgeUse& use : uses) {
        const Point a = transform.TransformPoint(use.GetStart().GetPosition()) - origin;
        const Point b = transform.TransformPoint(use.GetEnd().GetPosition()) - origin;
        sum += cgmath::Cross(a, b);
    }
    return sum;
}

// Every live face is created with its loops; one without is a broken invariant.
void RequireLoops(bool has_loops, EntityId face) {
    if (!has_loops) detail::CheckFailed("CHECK FAILED: has_loops ", "model/src/Geometry", __LINE__,
                                        "face {} has no outer loop", face.value);
}


}  // namespace

// --- Vertex ---

Point Vertex::GetPosition() const {
    return detail::ResolveVertex(GetModelState(), GetId(), EntityKind::Vertex).position;
}

std::vector<Edge> Vertex::GetEdges() const {
    // The result is dropped: the call is made for its fatal check, which has to come before the
    // state is locked and dereferenced without a test below.
    detail::ResolveVertex(GetModelState(), GetId(), EntityKind::Vertex);
    std::vector<Edge> result;
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    const detail::DrawingContextData* context = FirstContextListing(*state, EntityList::Vertices, GetId().value);
    if (context == nullptr) return result;
    // A linear scan over the context's edges, so the cost grows with the context and not with the
    // number of edges at the vertex. Listed ids whose slot is no longer live are skipped.
    for (std::uint64_t id : context->List(EntityList::Edges)) {
        const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const auto* edge = std::get_if<detail::EdgeData>(&slot->payload);
        if (edge != nullptr && (edge->start == GetId() || edge->end == GetId())) {
            result.emplace_back(GetModelState(), EntityId{id});
        }
    }
    return result;
}

// --- Guide ---

Point Guide::GetPosition() const { return detail::ResolveGuide(GetModelState(), GetId(), EntityKind::Guide).position; }

Point Guide::GetDirection() const {
    return detail::ResolveGuide(GetModelState(), GetId(), EntityKind::Guide).direction;
}

bool Guide::IsPoint() const {
    const Point d = GetDirection();
    // A guide point is one whose direction is zero, compared exactly without a tolerance. Squares
    // may underflow, so a direction of length 1e-170 also counts as a point.
    return d.z * d.z + (d.x * d.x + d.y * d.y) == 0.0;
}

// --- Edge ---

Vertex Edge::GetStart() const {
    return Vertex(GetModelState(), detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).start);
}

Vertex Edge::GetEnd() const {
    return Vertex(GetModelState(), detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).end);
}

std::vector<Face> Edge::GetFaces() const {
    detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge);
    std::vector<Face> result;
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    const detail::DrawingContextData* context = FirstContextListing(*state, EntityList::Edges, GetId().value);
    if (context == nullptr) return result;
    // The index names every use the edge ever had; the live ones listed in the context,
    // in list (= id) order, are those a scan of the context's uses would meet.
    state->topology.UpdateLinks(*state);
    // The links are a read-only view into the index, so they are copied before being sorted into
    // id order and stripped of repeats.
    const std::span<const std::uint64_t> linked = state->topology.Links(GetId().value);
    std::vector<std::uint64_t> uses(linked.begin(), linked.end());
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    std::vector<EntityId> seen;
    for (std::uint64_t id : uses) {
        const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const auto* use = std::get_if<detail::EdgeUseData>(&slot->payload);
        // Since the index also keeps old links, a live use counts only if it still names this edge
        // and is listed in the edge's own context.
        if (use == nullptr || use->edge != GetId() || !detail::ListContains(context->List(EntityList::EdgeUses), id)) {
            continue;
        }
        // A face that uses the edge more than once is reported once, at the place of its lowest
        // use id.
        if (std::find(seen.begin(), seen.end(), use->face) == seen.end()) seen.push_back(use->face);
    }
    result.reserve(seen.size());
    for (EntityId face : seen) result.emplace_back(GetModelState(), face);
    return result;
}

bool Edge::IsSoft() const { return detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).soft != 0; }
bool Edge::IsSmooth() const { return detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).smooth != 0; }
bool Edge::IsHidden() const { return detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).hidden != 0; }

std::optional<Material> Edge::GetMaterial() const {
    return OptionalMaterial(GetModelState(), detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).material);
}

Color Edge::GetColor() const {
    if (const std::optional<Material> material = GetMaterial()) return material->GetColor();
    return Color{0, 0, 0, 1};
}

double Edge::GetLength(const cgmath::Affine3<double>& transform) const {
    // The end points are transformed before measuring, so uneven scaling counts. An edge from
    // (0,0,0) to (3,4,0) has length 5, but about 7.21 under a transform that doubles x, which no
    // single factor applied afterwards could give for all directions.
    const Point a = transform.TransformPoint(GetStart().GetPosition());
    const Point b = transform.TransformPoint(GetEnd().GetPosition());
    return cgmath::Distance(a, b);
}

std::optional<Curve> Edge::GetCurve() const {
    const std::optional<EntityId> curve = detail::ResolveEdge(GetModelState(), GetId(), EntityKind::Edge).curve;
    if (!curve) return std::nullopt;
    const detail::EntitySlot* slot = detail::LookupSlot(GetModelState(), *curve);
    // A curve id that leads to no slot or to a deleted one reads as "no curve", unlike the edge's
    // own id, which must pass the fatal check.
    if (slot == nullptr || slot->deleted != 0) return std::nullopt;
    const auto kind = static_cast<EntityKind>(slot->kind);
    if (kind != EntityKind::Curve && kind != EntityKind::ArcCurve) return std::nullopt;
    // The handle takes the kind found in the slot, so an arc is handed out as ArcCurve although
    // the return type is Curve.
    return Curve(GetModelState(), *curve, kind);
}

// --- EdgeUse ---

Edge EdgeUse::GetEdge() const {
    return Edge(GetModelState(), detail::ResolveEdgeUse(GetModelState(), GetId(), EntityKind::EdgeUse).edge);
}

bool EdgeUse::IsReversed() const {
    return detail::ResolveEdgeUse(GetModelState(), GetId(), EntityKind::EdgeUse).reversed != 0;
}

Vertex EdgeUse::GetStart() const {
    const detail::EdgeUseData& use = detail::ResolveEdgeUse(GetModelState(), GetId(), EntityKind::EdgeUse);
    const detail::EdgeData& edge = detail::ResolveEdge(GetModelState(), use.edge, EntityKind::Edge);
    // A reversed use walks its edge backwards: for an edge from A to B it starts at B and ends at
    // A. GetEnd mirrors this choice, and the two must stay opposite, because the area and ring
    // code walk a loop through them.
    return Vertex(GetModelState(), use.reversed != 0 ? edge.end : edge.start);
}

Vertex EdgeUse::GetEnd() const {
    const detail::EdgeUseData& use = detail::ResolveEdgeUse(GetModelState(), GetId(), EntityKind::EdgeUse);
    const detail::EdgeData& edge = detail::ResolveEdge(GetModelState(), use.edge, EntityKind::Edge);
    return Vertex(GetModelState(), use.reversed != 0 ? edge.start : edge.end);
}

// --- Loop ---

std::vector<EdgeUse> Loop::GetEdgeUses() const {
    const detail::LoopData& loop = detail::ResolveLoop(GetModelState(), GetId(), EntityKind::Loop);
    std::vector<EdgeUse> result;
    result.reserve(loop.edge_uses.size());
    for (EntityId id : loop.edge_uses) result.emplace_back(GetModelState(), id);
    return result;
}

Face Loop::GetFace() const {
    return Face(GetModelState(), detail::ResolveLoop(GetModelState(), GetId(), EntityKind::Loop).face);
}

// --- Face ---

std::vector<Loop> Face::GetLoops() const {
    const detail::FaceData& face = detail::ResolveFace(GetModelState(), GetId(), EntityKind::Face);
    std::vector<Loop> result;
    result.reserve(face.loops.size());
    for (EntityId id : face.loops) result.emplace_back(GetModelState(), id);
    return result;
}

Loop Face::GetOuterLoop() const {
    const detail::FaceData& face = detail::ResolveFace(GetModelState(), GetId(), EntityKind::Face);
    // Has to precede front(), which is undefined on an empty vector.
    RequireLoops(!face.loops.empty(), GetId());
    // The first loop is the outer one and the rest are holes. GetInnerLoops, GetArea and GetNormal
    // rely on the same order, so a change to it must reach them all.
    return Loop(GetModelState(), face.loops.front());
}

std::vector<Loop> Face::GetInnerLoops() const {
    std::vector<Loop> loops = GetLoops();
    // A face without loops gives an empty list here, not the fatal check of GetOuterLoop.
    if (!loops.empty()) loops.erase(loops.begin());
    return loops;
}

double Face::GetArea(const cgmath::Affine3<double>& transform) const {
    const std::vector<Loop> loops = GetLoops();
    double area = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        // Taking the length of the area vector drops its sign, so the winding of a hole doesn't
        // matter. A 4 by 3 outer loop with a 1 by 2 hole gives 12 - 2 = 10.
        const double loop_area = 0.5 * cgmath::Length(LoopAreaVector(loops[i], transform));
        area = i == 0 ? loop_area : area - loop_area;
    }
    // Clamps the result when the holes add up to more than the outer loop: 1 - 0.6 - 0.6 becomes 0
    // instead of -0.2.
    return area > 0 ? area : 0.0;  // also maps NaN to 0
}

std::optional<Point> Face::GetNormal() const {
    // The identity transform leaves the points in the face's own coordinates, so placements of the
    // surrounding containers are not reflected in the normal.
    const std::vector<std::vector<Point>> rings = FaceLoopPoints(*this, cgmath::Affine3<double>::Identity());
    RequireLoops(!rings.empty(), GetId());
    // Only the outer ring decides the normal; it is empty when that ring is degenerate.
    return PolygonNormal(rings.front());
}

std::optional<Material> Face::GetMaterial() const {
    return OptionalMaterial(GetModelState(),
                            detail::ResolveFace(GetModelState(), GetId(), EntityKind::Face).front_material);
}

std::optional<Material> Face::GetBackMaterial() const {
    return OptionalMaterial(GetModelState(),
                            detail::ResolveFace(GetModelState(), GetId(), EntityKind::Face).back_material);
}

Color Face::GetColor() const {
    if (const std::optional<Material> material = GetMaterial()) return material->GetColor();
    return Color{1, 1, 1, 1};
}

Color Face::GetBackColor() const {
    if (const std::optional<Material> material = GetBackMaterial()) return material->GetColor();
    return Color{0.8F, 0.8F, 0.8F, 1};
}

// --- Curve and ArcCurve ---

std::vector<Edge> Curve::GetEdges() const {
    // A Curve handle may name a plain curve or an arc, which keep their edge lists in different
    // payloads, so the slot's kind selects the payload instead of one typed resolve.
    const detail::EntitySlot* slot = detail::LookupSlot(GetModelState(), GetId());
    const std::vector<EntityId>* ids = nullptr;
    if (slot != nullptr && slot->deleted == 0) {
        if (slot->kind == detail::KindValue(EntityKind::ArcCurve)) {
            if (const auto* arc = detail::GetPayloadIf<detail::ArcCurveData>(&slot->payload)) ids = &arc->edges;
        } else if (slot->kind == detail::KindValue(EntityKind::Curve)) {
            if (const auto* curve = std::get_if<detail::CurveData>(&slot->payload)) ids = &curve->edges;
        }
    }
    // The pointer is still null if the slot is absent, deleted, of another kind or holds another
    // payload. All these cases end in this one check, before the pointer is used.
    detail::CheckResolves(ids != nullptr, GetId());
    std::vector<Edge> result;
    result.reserve(ids->size());
    for (EntityId id : *ids) result.emplace_back(GetModelState(), id);
    return result;
}

double Curve::GetLength(const cgmath::Affine3<double>& transform) const {
    double length = 0;
    // Sums the straight edges, so for an arc this is the length of its segments and not radius
    // times angle.
    for (const Edge& edge : GetEdges()) length += edge.GetLength(transform);
    return length;
}

namespace {
const detail::ArcCurveData& Arc(const ArcCurve& arc) {
    // Each accessor below copies one field out of the referenced payload at once and keeps no
    // reference to it.
    return detail::ResolveArcCurve(arc.GetModelState(), arc.GetId(), EntityKind::ArcCurve);
}
}  // namespace

Point ArcCurve::GetCenter() const { return Arc(*this).center; }
double ArcCurve::GetRadius() const { return Arc(*this).radius; }
Point ArcCurve::GetNormal() const { return Arc(*this).normal; }
Point ArcCurve::GetXAxis() const { return Arc(*this).x_axis; }
double ArcCurve::GetStartAngle() const { return Arc(*this).start_angle; }
double ArcCurve::GetEndAngle() const { return Arc(*this).end_angle; }
bool ArcCurve::IsCircle() const { return Arc(*this).full_circle != 0; }

// --- Face rings ---

std::vector<std::vector<Point>> FaceLoopPoints(const Face& face, const cgmath::Affine3<double>& transform) {
    std::vector<std::vector<Point>> rings;
    const std::vector<Loop> loops = face.GetLoops();
    rings.reserve(loops.size());
    detail::SeenVertices seen;
    for (const Loop& loop : loops) {
        // A ring is added even for a loop without uses, so ring i always belongs to loop i and the
        // first ring is the outer one.
        std::vector<Point>& ring = rings.emplace_back();
        const std::vector<EdgeUse> uses = loop.GetEdgeUses();
        // The set is reused but emptied for each loop: a vertex is dropped when it repeats within
        // a ring, yet may appear in several rings.
        seen.Reset(uses.size());
        ring.reserve(uses.size());
        for (const EdgeUse& use : uses) {
            const Vertex start = use.GetStart();
            // Keeps the first visit to a vertex only: starts A, B, C, B, D give the ring A, B, C,
            // D. A ring can therefore have fewer points than its loop has uses.
            if (!seen.Insert(start.GetId())) continue;
            ring.push_back(transform.TransformPoint(start.GetPosition()));
        }
    }
    return rings;
}

std::optional<Point> PolygonNormal(const std::vector<Point>& ring) {
    if (ring.size() < 3) return std::nullopt;
    Point n{};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& p = ring[i];
        const Point& q = i + 1 < ring.size() ? ring[i + 1] : ring.front();
        // Newell's method: every edge contributes, so concave rings and slightly uneven ones work
        // where a cross product at one corner might fail. For the unit square (0,0), (1,0), (1,1),
        // (0,1) only the third edge adds to z, (1 - 0) * (1 + 1) = 2, and the normal becomes
        // (0,0,1). Reversing the ring flips the sign.
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
    }
    const double m = cgmath::Length(n);
    // The length is twice the ring's area, so collinear or collapsed rings fall under the
    // tolerance. The finite test is separate because NaN compares false with everything and would
    // pass the second test.
    if (!std::isfinite(m) || m <= cgmath::kNormalLengthTolerance) return std::nullopt;
    return n * (1.0 / m);
}

}  // namespace model
