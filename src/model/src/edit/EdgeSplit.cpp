// Segment insertion: the job's frame (construction, run, change recording,
// result) and its edge phase, which cuts the new segment and the edges it meets
// at every meeting point and creates the pieces.
//
// Notation: A and B are the requested start and end, d = B - A. An existing
// edge runs from P to Q, e = Q - P. A parameter t on a segment X -> Y names the
// point X + t (Y - X). Split tolerances are lengths: two parameters on a
// segment of length L are one split point when |t1 - t2| L <= 1e-9 m, and a
// parameter is on the segment when it lies within 1e-9 m of [0, L].
#include <algorithm>
#include <cmath>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/ChangeFlags.h"
#include "model/Entity.h"
#include "model/src/AscendingListLookup.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/FaceSplitJob.h"
#include "model/src/edit/RegionFaces.h"

namespace model::detail {
namespace {

using Point3 = cgmath::Point3<double>;

bool Coincide(const Point3& a, const Point3& b) {
    return cgmath::DistanceSquared(a, b) <= cgmath::kLengthSquaredTolerance;
}

// `t` lies on a segment of `length` metres, within the length tolerance of its ends.
bool Accepted(double t, double length) {
    return t * length >= -cgmath::kLengthTolerance && (t - 1.0) * length <= cgmath::kLengthTolerance;
}

bool Near(double a, double b, double length) { return std::abs(a - b) * length <= cgmath::kLengthTolerance; }

// A box widened as the nearby lookups widen it: by the length tolerance with margin.
cgmath::BBox3<double> PaddedForLookup(const cgmath::BBox3<double>& box) {
    constexpr double kMargin = 10 * cgmath::kLengthTolerance;
    return {box.min - Point3{kMargin, kMargin, kMargin}, box.max + Point3{kMargin, kMargin, kMargin}};
}

// Adds `t`, clamped to [0, 1], unless a listed parameter names a point within
// the length tolerance of it.
void AddParam(std::vector<double>& params, double t, double length) {
    t = std::clamp(t, 0.0, 1.0);
    for (const double v : params) {
        if (Near(v, t, length)) return;
    }
    params.push_back(t);
}

// The same for the split parameters of an existing edge, whose ends 0 and 1
// are implicit.
void AddEdgeParam(std::vector<double>& params, double t, double length) {
    t = std::clamp(t, 0.0, 1.0);
    if (Near(t, 0.0, length) || Near(t, 1.0, length)) return;
    AddParam(params, t, length);
}

}  // namespace

SegmentMeetings MeetSegments(const Point3& a, const Point3& b, const Point3& p, const Point3& q) {
    SegmentMeetings meetings;
    const Point3 d = b - a;
    const double dd = cgmath::Dot(d, d);
    const double d_length = std::sqrt(dd);
    const Point3 e = q - p;
    const double ee = cgmath::Dot(e, e);
    const double e_length = std::sqrt(ee);
    if (!(ee > 0) || !(dd > 0)) return meetings;  // a segment without length splits nothing
    const bool parallel =
        cgmath::Length(cgmath::Cross(d, e)) <= cgmath::kLengthTolerance * std::max(d_length, e_length);
    if (parallel && cgmath::Length(cgmath::Cross(p - a, d)) > cgmath::kLengthTolerance * d_length) return meetings;
    // Each segment is cut where the other's ends lie on it. For collinear
    // segments these are all the meetings; for others an end lying on the other
    // segment is the meeting too: the crossing of two nearly parallel lines is
    // ill-conditioned and may lie well beyond the tolerance from that end,
    // which left two vertices a sliver apart, or no meeting at all when it fell
    // outside the segments.
    const double ua = cgmath::Dot(a - p, e) / ee;
    if (Accepted(ua, e_length) && Coincide(a, p + e * ua)) meetings.Add(0.0, ua);
    const double ub = cgmath::Dot(b - p, e) / ee;
    if (Accepted(ub, e_length) && Coincide(b, p + e * ub)) meetings.Add(cgmath::Dot(b - a, d) / dd, ub);
    const double tp = cgmath::Dot(p - a, d) / dd;
    if (Accepted(tp, d_length) && Coincide(p, a + d * tp)) meetings.Add(tp, 0.0);
    const double tq = cgmath::Dot(q - a, d) / dd;
    if (Accepted(tq, d_length) && Coincide(q, a + d * tq)) meetings.Add(tq, cgmath::Dot(q - p, e) / ee);
    if (parallel || meetings.count > 0) return meetings;
    // Closest points of the two lines.
    const Point3 w = p - a;
    const double bb = cgmath::Dot(d, e);
    const double pw = cgmath::Dot(d, w);
    const double qw = cgmath::Dot(e, w);
    const double denominator = dd * ee - bb * bb;
    const double s = (ee * pw - bb * qw) / denominator;
    const double t = (bb * pw - dd * qw) / denominator;
    if (Accepted(s, d_length) && Accepted(t, e_length) && Coincide(a + d * s, p + e * t)) meetings.Add(s, t);
    return meetings;
}

std::expected<EdgeInsertionResult, ModelError> SplitFacesAfterEdgeInsertion(std::shared_ptr<ModelState>& state,
                                                                            std::uint64_t context, std::uint64_t token,
                                                                            const cgmath::Point3<double>& start_point,
                                                                            const cgmath::Point3<double>& end_point,
                                                                            std::optional<EntityId> material) {
    // The check reads the faces as the insertion finds them.
    if (CurrentFacePhasePath() == FacePhasePath::Local) CheckFacesFollowRegions(*state, context);
    const FacePhaseScope face_phase(*state);
    FaceSplitJob job(state, context, token, start_point, end_point, material);
    job.Run();
    return job.TakeResult();
}

FaceSplitJob::FaceSplitJob(std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t token,
                           const cgmath::Point3<double>& start_point, const cgmath::Point3<double>& end_point,
                           std::optional<EntityId> material)
    : state_(state),
      context_(context),
      token_(token),
      start_point_(start_point),
      end_point_(end_point),
      material_(material),
      writer_(*state),
      result_(std::unexpected(ModelError{})),
      local_(CurrentFacePhasePath() == FacePhasePath::Local) {}

FaceSplitJob::FaceSplitJob(std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t token,
                           const std::vector<EntityId>& moved, WriterScope scope)
    : state_(state),
      context_(context),
      token_(token),
      start_point_(),
      end_point_(),
      material_(std::nullopt),
      writer_(*state, scope),
      result_(std::unexpected(ModelError{})),
      landing_(true),
      moved_vertices_(moved.begin(), moved.end()) {}

void FaceSplitJob::Run() {
    RecordEdges();
    CollectVertexParams();
    CollectCrossings();
    SplitEdges();
    if (!CreateNewEdgePieces()) {
        result_ = std::unexpected(ModelError{ModelError::kGeometry, "edge endpoints must be finite and distinct", {},
                                             {EntityId{context_}}});
        return;
    }
    topology_changed_ = topology_changed_ || !created_edges_.empty();

    if (std::optional<ModelError> refusal = RunFacePhase()) {
        result_ = std::unexpected(std::move(*refusal));
        return;
    }
    if (std::optional<ModelError> refusal = CheckCreatedFaces()) {
        result_ = std::unexpected(std::move(*refusal));
        return;
    }

    // A re-insertion over existing edges can recreate faces under new ids
    // without changing their number or the edges: that is a change too.
    // The face phase counts the faces it creates and erases, so the context's
    // faces need not be counted again.
    if (topology_changed_ || face_count_change_ != 0 || faces_changed_) {
        state_->RecordChange(token_, context_, ChangeFlags::Geometry | ChangeFlags::Bounds);
    }
    EdgeInsertionResult result;
    result.edges = result_edges_;
    result.faces_added = face_count_change_ > 0;
    writer_.Commit();
    result_ = std::move(result);
}

// ---------------------------------------------------------------------------
// Reading the context
// ---------------------------------------------------------------------------

const EntitySlot* FaceSplitJob::LiveSlot(EntityId id) const {
    return state_->FindLiveSlot(id);
}

cgmath::Point3<double> FaceSplitJob::PositionOf(EntityId vertex) const {
    return std::get<VertexData>(state_->FindSlot(vertex)->payload).position;
}

std::optional<EntityId> FaceSplitJob::FindVertexAt(const cgmath::Point3<double>& point) const {
    // Near the segment, the vertices kept for it hold every vertex a lookup
    // around the point would find.
    const cgmath::BBox3<double> around = PaddedForLookup(cgmath::BBox3<double>::FromPoint(point));
    const cgmath::BBox3<double> segment = PaddedForLookup(NewSegmentBox());
    if (local_ && segment_vertices_ && segment.Contains(around.min) && segment.Contains(around.max)) {
        for (const std::uint64_t id : *segment_vertices_) {
            const EntitySlot* slot = LiveSlot(EntityId{id});
            if (slot != nullptr && Coincide(std::get<VertexData>(slot->payload).position, point)) return EntityId{id};
        }
        return std::nullopt;
    }
    if (local_) {
        for (const std::uint64_t id : NearbyIds(cgmath::BBox3<double>::FromPoint(point), EntityList::Vertices)) {
            const EntitySlot* slot = LiveSlot(EntityId{id});
            if (slot != nullptr && Coincide(std::get<VertexData>(slot->payload).position, point)) return EntityId{id};
        }
        return std::nullopt;
    }
    for (const std::uint64_t id : state_->GetList(context_, EntityList::Vertices)) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot != nullptr && Coincide(std::get<VertexData>(slot->payload).position, point)) return EntityId{id};
    }
    return std::nullopt;
}

EntityId FaceSplitJob::VertexAtOrNew(const cgmath::Point3<double>& point) {
    if (const std::optional<EntityId> found = FindVertexAt(point)) return *found;
    const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{point});
    writer_.AddToContext(context_, id);
    if (segment_vertices_) segment_vertices_->push_back(id);
    return EntityId{id};
}

// A new edge of the context; `attributes` gives material, curve and flags of a
// split edge's piece, else the insertion's material and no flags.
EntityId FaceSplitJob::CreateEdge(EntityId start, EntityId end, const EdgeRecord* attributes) {
    EdgeData data{start, end, material_, std::nullopt};
    if (attributes != nullptr) {
        data.material = attributes->material;
        data.curve = attributes->curve;
        data.soft = attributes->soft;
        data.smooth = attributes->smooth;
        data.hidden = attributes->hidden;
    }
    const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Edge), std::move(data));
    writer_.AddToContext(context_, id);
    return EntityId{id};
}

// The ids of `list` in the context whose boxes lie within the length
// tolerance (with margin) of `box`, ascending: the list order of the whole scan.
std::vector<std::uint64_t> FaceSplitJob::NearbyIds(const cgmath::BBox3<double>& box, EntityList list) const {
    std::vector<std::uint64_t> vertices, edges;
    NearbyVerticesAndEdges(box, vertices, edges);
    return list == EntityList::Vertices ? vertices : edges;
}

void FaceSplitJob::NearbyVerticesAndEdges(const cgmath::BBox3<double>& box, std::vector<std::uint64_t>& vertices,
                                          std::vector<std::uint64_t>& edges) const {
    TopologyIndex& index = state_->topology;
    index.Update(*state_);
    const std::uint32_t vertex = KindValue(EntityKind::Vertex);
    const std::uint32_t edge = KindValue(EntityKind::Edge);
    index.ForEachVertexOrEdgeNear(PaddedForLookup(box), [&](std::uint64_t id) {
        const EntitySlot* slot = state_->FindSlot(EntityId{id});
        if (slot == nullptr) return;
        if (slot->kind == vertex) vertices.push_back(id);
        if (slot->kind == edge) edges.push_back(id);
    });
    const auto keep_members = [](std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& members) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        AscendingListLookup lookup(members);
        std::erase_if(ids, [&](std::uint64_t id) { return !lookup.Contains(id); });
    };
    keep_members(vertices, state_->GetList(context_, EntityList::Vertices));
    keep_members(edges, state_->GetList(context_, EntityList::Edges));
}

cgmath::BBox3<double> FaceSplitJob::NewSegmentBox() const {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(start_point_);
    box.Extend(end_point_);
    return box;
}

// ---------------------------------------------------------------------------
// Edge phase
// ---------------------------------------------------------------------------

void FaceSplitJob::RecordEdges() {
    // Locally only the edges near the new segment: no other edge can meet it.
    // The vertices near it are kept for the vertex lookups that follow.
    std::vector<std::uint64_t> nearby;
    if (local_) {
        segment_vertices_.emplace();
        NearbyVerticesAndEdges(NewSegmentBox(), *segment_vertices_, nearby);
    }
    const std::vector<std::uint64_t>& edges = local_ ? nearby : state_->GetList(context_, EntityList::Edges);
    edge_records_.reserve(edges.size());
    for (const std::uint64_t id : edges) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot != nullptr) RecordEdge(EntityId{id}, std::get<EdgeData>(slot->payload));
    }
}

void FaceSplitJob::RecordEdge(EntityId id, const EdgeData& edge) {
    EdgeRecord record;
    record.id = id;
    record.start = edge.start;
    record.end = edge.end;
    record.start_position = PositionOf(edge.start);
    record.end_position = PositionOf(edge.end);
    record.material = edge.material;
    record.curve = edge.curve;
    record.soft = edge.soft;
    record.smooth = edge.smooth;
    record.hidden = edge.hidden;
    edge_records_.push_back(std::move(record));
}

// Every live vertex lying on the new segment cuts it.
void FaceSplitJob::CollectVertexParams() {
    const Point3 d = end_point_ - start_point_;
    const double dd = cgmath::Dot(d, d);
    const double length = std::sqrt(dd);
    // Locally the vertices near the segment, none created yet.
    for (const std::uint64_t id : local_ ? *segment_vertices_ : state_->GetList(context_, EntityList::Vertices)) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const Point3 v = std::get<VertexData>(slot->payload).position;
        const double t = cgmath::Dot(v - start_point_, d) / dd;
        if (Accepted(t, length) && Coincide(v, start_point_ + d * t)) AddParam(new_edge_params_, t, length);
    }
}

// Crossings, touches and collinear overlaps of the new segment with every edge.
void FaceSplitJob::CollectCrossings() {
    const Point3 d = end_point_ - start_point_;
    const double d_length = std::sqrt(cgmath::Dot(d, d));
    for (EdgeRecord& record : edge_records_) {
        const SegmentMeetings meetings =
            MeetSegments(start_point_, end_point_, record.start_position, record.end_position);
        if (meetings.count == 0) continue;
        const Point3 e = record.end_position - record.start_position;
        const double e_length = std::sqrt(cgmath::Dot(e, e));
        for (std::size_t i = 0; i < meetings.count; ++i) {
            AddParam(new_edge_params_, meetings.at[i].s, d_length);
            AddEdgeParam(record.params, meetings.at[i].t, e_length);
        }
    }
}

// Splits every edge whose parameters name interior points into pieces that
// keep its attributes and its place in its curve.
void FaceSplitJob::SplitEdges() {
    std::sort(new_edge_params_.begin(), new_edge_params_.end());
    std::vector<EntityId> arcs;
    for (EdgeRecord& record : edge_records_) {
        if (record.params.empty()) continue;
        std::sort(record.params.begin(), record.params.end());
        // The chain of vertices along the edge; a split point within the length
        // tolerance of a vertex already in the chain adds nothing, so no piece
        // joins a vertex to itself.
        std::vector<EntityId> chain{record.start};
        const Point3 e = record.end_position - record.start_position;
        for (const double u : record.params) {
            const EntityId vertex = VertexAtOrNew(record.start_position + e * u);
            if (vertex != chain.back()) chain.push_back(vertex);
        }
        if (record.end != chain.back()) chain.push_back(record.end);
        if (chain.size() <= 2) continue;
        std::vector<EntityId>& pieces = replacements_[record.id];
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) pieces.push_back(CreateEdge(chain[i], chain[i + 1], &record));
        topology_changed_ = true;
        writer_.MarkDeleted(record.id.value);
        if (!record.curve) continue;
        EntitySlot& curve = writer_.GetMutableSlot(record.curve->value);
        std::vector<EntityId>& curve_edges = curve.kind == KindValue(EntityKind::ArcCurve)
                                                 ? GetPayload<ArcCurveData>(curve.payload).edges
                                                 : std::get<CurveData>(curve.payload).edges;
        const auto at = std::find(curve_edges.begin(), curve_edges.end(), record.id);
        if (at != curve_edges.end()) {
            const auto position = curve_edges.erase(at);
            curve_edges.insert(position, pieces.begin(), pieces.end());
        }
        if (curve.kind == KindValue(EntityKind::ArcCurve) &&
            std::find(arcs.begin(), arcs.end(), *record.curve) == arcs.end()) {
            arcs.push_back(*record.curve);
        }
    }
    DemoteArcCurves(arcs);
}

// An arc curve that lost an edge to a split is an arc no more: a plain curve
// with the same edges takes its place.
void FaceSplitJob::DemoteArcCurves(const std::vector<EntityId>& arcs) {
    for (const EntityId arc : arcs) {
        const std::vector<EntityId> edges = GetPayload<ArcCurveData>(writer_.GetSlot(arc.value).payload).edges;
        const std::uint64_t curve = writer_.CreateEntity(KindValue(EntityKind::Curve), CurveData{edges});
        writer_.SetMembership(context_, EntityList::Curves, curve, true);
        for (const EntityId edge : edges) std::get<EdgeData>(writer_.GetMutableSlot(edge.value).payload).curve = EntityId{curve};
        writer_.MarkDeleted(arc.value);
    }
}

// The pieces of the new segment between consecutive split points: an existing
// edge joining a piece's two vertices is reused, else a new edge is made.
// False when every piece collapsed onto one vertex.
bool FaceSplitJob::CreateNewEdgePieces() {
    const Point3 d = end_point_ - start_point_;
    std::vector<EntityId> vertices;
    vertices.reserve(new_edge_params_.size());
    for (const double t : new_edge_params_) vertices.push_back(VertexAtOrNew(start_point_ + d * t));
    const std::vector<std::uint64_t>& edges = state_->GetList(context_, EntityList::Edges);
    std::vector<std::uint64_t> at_v0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const EntityId v0 = vertices[i];
        const EntityId v1 = vertices[i + 1];
        if (v0 == v1) continue;
        std::optional<EntityId> existing;
        // Locally the edges at v0, in list order (ids ascending).
        at_v0.clear();
        if (local_) {
            state_->topology.Update(*state_);
            at_v0.reserve(state_->topology.Links(v0.value).size());
            for (const std::uint64_t id : state_->topology.Links(v0.value)) {
                if (ListContains(edges, id)) at_v0.push_back(id);
            }
            std::sort(at_v0.begin(), at_v0.end());
        }
        for (const std::uint64_t id : local_ ? at_v0 : edges) {
            const EntitySlot* slot = LiveSlot(EntityId{id});
            if (slot == nullptr) continue;
            const EdgeData& edge = std::get<EdgeData>(slot->payload);
            if ((edge.start == v0 && edge.end == v1) || (edge.start == v1 && edge.end == v0)) {
                existing = EntityId{id};
                break;
            }
        }
        if (existing) {
            result_edges_.push_back(*existing);
            continue;
        }
        const EntityId created = CreateEdge(v0, v1, nullptr);
        result_edges_.push_back(created);
        created_edges_.insert(created);
    }
    return !result_edges_.empty();
}

}  // namespace model::detail
