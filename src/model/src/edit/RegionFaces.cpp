// Checking that a context's faces are their regions: faces grouped by plane,
// for each plane the edges that can bound its faces gathered through the
// topology index, their regions discovered, and every region matched with the
// faces holding its sample point.
#include "model/src/edit/RegionFaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/CellNumber.h"
#include "cgmath/Tolerance.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/FaceSplitJob.h"
#include "model/src/edit/RegionFaceCheck.h"
#include "model/src/edit/RegionMatching.h"
#include "model/src/geometry/BoxGrid.h"
#include "model/src/geometry/PlanarRegions.h"

namespace model::detail {
namespace {

// Whole-context face phases after a failed check before the next check,
// doubled for each further failure in a row up to the last shift.
constexpr std::uint32_t kRecheckAfter = 16;
constexpr std::uint8_t kMaxRecheckShift = 6;
// Edges of a context from which its check uses more than one thread.
constexpr std::size_t kParallelEdges = 4096;
// Radians by which the directions of two edges at one vertex must differ: far
// above the rounding of the angles in any frame of the plane.
constexpr double kAngleApart = 1e-9;

}  // namespace

// Whether `p` lies in `box` widened by the length tolerance.
bool WithinBox(const cgmath::BBox3<double>& box, const cgmath::Point3<double>& p) {
    constexpr double pad = cgmath::kLengthTolerance;
    return p.x >= box.min.x - pad && p.x <= box.max.x + pad && p.y >= box.min.y - pad && p.y <= box.max.y + pad &&
           p.z >= box.min.z - pad && p.z <= box.max.z + pad;
}

RegionFaceCheck::~RegionFaceCheck() {
    if (part_ == nullptr) {
        for (const EntityList list : {EntityList::Vertices, EntityList::Edges, EntityList::Faces}) {
            for (const std::uint64_t id : data_.List(list)) membership_.Set(id, 0);
        }
    }
    for (const FaceRecord& face : faces_) face_of_.Set(face.id.value, kNoFace);
}

// Every end of every ring edge lies on the plane: the face phases' own test of
// a face belonging to a plane.
bool RegionFaceCheck::OnPlane(const FaceRecord& face, const Plane& plane) const {
    for (const EdgeRing& ring : face.rings) {
        for (const EntityId edge : ring.edges) {
            const EdgeData& data = EdgeOf(edge);
            if (!plane.Contains(PositionOf(data.start)) || !plane.Contains(PositionOf(data.end))) return false;
        }
    }
    return true;
}

void RegionFaceCheck::MarkMembers() {
    const auto mark = [&](EntityList list, std::uint8_t bit) {
        for (const std::uint64_t id : data_.List(list)) {
            if (id < membership_.DenseSize()) membership_[id] |= bit;
        }
    };
    mark(EntityList::Vertices, kVertex);
    mark(EntityList::Edges, kEdge);
    mark(EntityList::Faces, kFace);
}

// The live faces with their rings, planes and boxes; false for a face without
// a ring or a plane holding all of it.
bool RegionFaceCheck::RecordFaces() {
    const std::vector<std::uint64_t>& ids = data_.List(EntityList::Faces);
    faces_.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        if (Live(id) != nullptr && RecordFace(id) == kNoFace) return false;
    }
    return true;
}

std::uint32_t RegionFaceCheck::RecordFace(std::uint64_t id) {
    if (const std::uint32_t known = face_of_.Get(id); known != kNoFace) return known;
    const EntitySlot* slot = Live(id);
    if (slot == nullptr) return kNoFace;
    FaceRecord record{EntityId{id}, {}, {}, {}, false, 0};
    for (const EntityId loop : std::get<FaceData>(slot->payload).loops) {
        EdgeRing& ring = record.rings.emplace_back();
        for (const EntityId use_id : std::get<LoopData>(state_.FindSlot(loop)->payload).edge_uses) {
            const EdgeUseData& use = std::get<EdgeUseData>(state_.FindSlot(use_id)->payload);
            ring.edges.push_back(use.edge);
            ring.reversed.push_back(use.reversed != 0);
        }
        if (ring.edges.empty()) return kNoFace;
    }
    if (record.rings.empty()) return kNoFace;
    const std::optional<Plane> plane = RingStartPlane(state_, record.rings.front());
    if (!plane) return kNoFace;
    record.plane = *plane;
    if (!OnPlane(record, record.plane)) return kNoFace;
    std::optional<cgmath::BBox3<double>> box;
    for (const EntityId edge : record.rings.front().edges) cgmath::ExtendBox(box, PositionOf(EdgeOf(edge).start));
    record.box = *box;
    const auto index = static_cast<std::uint32_t>(faces_.size());
    face_of_.Set(id, index);
    faces_.push_back(std::move(record));
    return index;
}

std::uint32_t RegionFaceCheck::FaceIndex(std::uint64_t id) {
    if (part_ == nullptr) return face_of_.Get(id);
    if (!part_->faces.contains(id)) {
        strayed_ = true;
        return kNoFace;
    }
    const std::uint32_t index = RecordFace(id);
    if (index == kNoFace) strayed_ = true;
    return index;
}

// The plane of face `first`: the plane edges joined to its rings, the faces of
// the plane using them, and what lies within those faces' extents, until
// nothing more is reached; then their regions against those faces.
bool RegionFaceCheck::CheckPlane(std::size_t first) {
    const Plane plane = faces_[first].plane;
    const std::uint32_t stamp = ++plane_number_;

    std::vector<std::size_t> group;  // faces of the plane met, in meeting order
    std::vector<std::uint64_t> queue;
    std::vector<EntityId> edges;
    std::size_t scanned = 0;  // group faces whose extents were searched

    auto reach_vertex = [&](std::uint64_t vertex) {
        if (vertex_stamp_.Exchange(vertex, stamp) == stamp) return;
        if (part_ != nullptr && !part_->vertices.contains(vertex)) strayed_ = true;
        queue.push_back(vertex);
    };
    auto reach_face = [&](std::size_t index) {
        FaceRecord& face = faces_[index];
        if (std::exchange(face.stamp, stamp) == stamp || !OnPlane(face, plane)) return;
        group.push_back(index);
        face.grouped = true;
        for (const EdgeRing& ring : face.rings) {
            for (const EntityId edge : ring.edges) {
                reach_vertex(EdgeOf(edge).start.value);
                reach_vertex(EdgeOf(edge).end.value);
            }
        }
    };
    reach_face(first);
    while (!queue.empty() || scanned < group.size()) {
        while (!queue.empty()) {
            const std::uint64_t vertex = queue.back();
            queue.pop_back();
            for (const std::uint64_t id : index_.Links(vertex)) {
                if (edge_stamp_.Get(id) == stamp || !Member(id, kEdge)) continue;
                const EntitySlot* slot = Live(id);
                if (slot == nullptr) continue;
                const auto* edge = std::get_if<EdgeData>(&slot->payload);
                if (edge == nullptr || (edge->start.value != vertex && edge->end.value != vertex)) continue;
                if (!plane.Contains(PositionOf(edge->start)) || !plane.Contains(PositionOf(edge->end))) continue;
                edge_stamp_.Set(id, stamp);
                edges.push_back(EntityId{id});
                reach_vertex(edge->start.value);
                reach_vertex(edge->end.value);
                for (const std::uint64_t use_id : index_.Links(id)) {
                    const EntitySlot* use_slot = Live(use_id);
                    if (use_slot == nullptr) continue;
                    const auto* use = std::get_if<EdgeUseData>(&use_slot->payload);
                    if (use == nullptr || use->edge.value != id || !Member(use->face.value, kFace)) continue;
                    const std::uint32_t face = FaceIndex(use->face.value);
                    if (face != kNoFace) reach_face(face);
                }
            }
        }
        // Islands and stray edges within a face's extent bound its regions too.
        for (; scanned < group.size(); ++scanned) {
            const cgmath::BBox3<double>& box = faces_[group[scanned]].box;
            index_.ForEachVertexOrEdgeNear(box, [&](std::uint64_t id) {
                if (vertex_stamp_.Get(id) == stamp || !Member(id, kVertex)) return;
                if (Live(id) == nullptr || !plane.Contains(PositionOf(EntityId{id}))) return;
                // A re-check leaves out geometry beyond the part's faces: the
                // whole check would join it to this plane's group, which
                // changes no region of either when neither lies within the
                // other's faces (a part within another face fails apart).
                if (part_ != nullptr && !part_->vertices.contains(id) && !WithinBox(box, PositionOf(EntityId{id}))) {
                    return;
                }
                reach_vertex(id);
            });
        }
    }

    if (strayed_ || !DirectionsApart(plane, edges)) return false;
    // The context's edge order, which region discovery follows.
    std::sort(edges.begin(), edges.end());
    const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(state_, edges, plane, RegionSamplePolicy::Fixed);

    const RingProjector projector(state_, plane);
    ProjectedRings projected;
    std::vector<FaceRings> rings;
    std::vector<Box2> boxes;
    for (const std::size_t index : group) {
        const FaceRings face_rings{&projected, projected.Count(), faces_[index].rings.size()};
        projector.AppendFace(faces_[index].rings, projected);
        rings.push_back(face_rings);
    }
    for (const FaceRings& face_rings : rings) boxes.push_back(PaddedRingBox(face_rings.Outer()));
    const BoxGrid grid(std::move(boxes));

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> region_of(group.size(), kNone);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        std::size_t holders = 0;
        std::size_t holder = kNone;
        grid.ForEachAt(regions[r].sample, [&](std::uint32_t g) {
            if (!rings[g].Contains(regions[r].sample)) return;
            ++holders;
            holder = g;
        });
        if (holders == 0) continue;
        if (holders > 1 || region_of[holder] != kNone) return false;
        region_of[holder] = r;
    }
    for (std::size_t g = 0; g < group.size(); ++g) {
        if (region_of[g] == kNone) return false;
        const bool backwards = SignedArea(rings[g].Outer()) < 0;
        if (!SameRings(faces_[group[g]].rings, regions[region_of[g]], backwards)) return false;
    }
    return true;
}

// No two of the edges leave a vertex in one direction, nor has one no length
// in the plane. Where two do, which of them a trace takes depends on the
// other edges a face phase happens to gather, so the faces on them may be
// rebuilt by an edit far away.
bool RegionFaceCheck::DirectionsApart(const Plane& plane, const std::vector<EntityId>& edges) const {
    std::vector<std::pair<std::uint64_t, double>> leaving;  // vertex, angle
    leaving.reserve(2 * edges.size());
    for (const EntityId id : edges) {
        const EdgeData& edge = EdgeOf(id);
        const cgmath::Point2<double> d = plane.Project(PositionOf(edge.end)) - plane.Project(PositionOf(edge.start));
        if (edge.start == edge.end || std::hypot(d.x, d.y) <= cgmath::kLengthTolerance) return false;
        leaving.emplace_back(edge.start.value, std::atan2(d.y, d.x));
        leaving.emplace_back(edge.end.value, std::atan2(-d.y, -d.x));
    }
    std::sort(leaving.begin(), leaving.end());
    for (std::size_t i = 0; i < leaving.size();) {
        std::size_t j = i + 1;
        while (j < leaving.size() && leaving[j].first == leaving[i].first) ++j;
        for (std::size_t k = i + 1; k < j; ++k) {
            if (leaving[k].second - leaving[k - 1].second <= kAngleApart) return false;
        }
        if (j - i >= 2 && leaving[i].second + 2 * std::numbers::pi - leaving[j - 1].second <= kAngleApart) return false;
        i = j;
    }
    return true;
}

RegionFaceCheck::Piece RegionFaceCheck::MakePiece(EntityId id, bool vertex) const {
    const cgmath::Point3<double> pad{cgmath::kLengthTolerance, cgmath::kLengthTolerance, cgmath::kLengthTolerance};
    if (vertex) {
        const cgmath::Point3<double>& p = PositionOf(id);
        return {id, true, {p - pad, p + pad}};
    }
    const EdgeData& edge = EdgeOf(id);
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(PositionOf(edge.start));
    box.Extend(PositionOf(edge.end));
    return {id, false, {box.min - pad, box.max + pad}};
}

bool RegionFaceCheck::Apart(const Piece& x_piece, const Piece& y_piece) const {
    const cgmath::BBox3<double>& x = x_piece.box;
    const cgmath::BBox3<double>& y = y_piece.box;
    if (x.max.x < y.min.x || y.max.x < x.min.x || x.max.y < y.min.y || y.max.y < x.min.y || x.max.z < y.min.z ||
        y.max.z < x.min.z) {
        return true;
    }
    if (x_piece.vertex && y_piece.vertex) {
        return cgmath::Length(PositionOf(x_piece.id) - PositionOf(y_piece.id)) > cgmath::kLengthTolerance;
    }
    if (x_piece.vertex || y_piece.vertex) {
        const Piece& point = x_piece.vertex ? x_piece : y_piece;
        const EdgeData& edge = EdgeOf(x_piece.vertex ? y_piece.id : x_piece.id);
        if (point.id == edge.start || point.id == edge.end) return true;
        const cgmath::Point3<double>& a = PositionOf(edge.start);
        const cgmath::Point3<double> d = PositionOf(edge.end) - a;
        const cgmath::Point3<double>& v = PositionOf(point.id);
        const double t = std::clamp(cgmath::Dot(v - a, d) / std::max(cgmath::Dot(d, d), 1e-300), 0.0, 1.0);
        return cgmath::Length(v - (a + d * t)) > cgmath::kLengthTolerance;
    }
    const EdgeData& e = EdgeOf(x_piece.id);
    const EdgeData& f = EdgeOf(y_piece.id);
    const cgmath::Point3<double>& a = PositionOf(e.start);
    const cgmath::Point3<double>& b = PositionOf(e.end);
    const cgmath::Point3<double>& p = PositionOf(f.start);
    const cgmath::Point3<double>& q = PositionOf(f.end);
    const double e_length = cgmath::Length(b - a);
    const double f_length = cgmath::Length(q - p);
    const auto end_of = [](double u, double span, EntityId first, EntityId last) -> std::optional<EntityId> {
        if (std::abs(u) * span <= cgmath::kLengthTolerance) return first;
        if (std::abs(u - 1) * span <= cgmath::kLengthTolerance) return last;
        return std::nullopt;
    };
    const SegmentMeetings meetings = MeetSegments(a, b, p, q);
    for (std::size_t k = 0; k < meetings.count; ++k) {
        const std::optional<EntityId> here = end_of(meetings.at[k].s, e_length, e.start, e.end);
        const std::optional<EntityId> there = end_of(meetings.at[k].t, f_length, f.start, f.end);
        if (!here || !there || *here != *there) return false;
    }
    return true;
}

// No two live edges of the context meet but at a shared end vertex, no vertex
// lies on an edge but at its ends, and no two vertices coincide: region
// discovery and the loop tracer see edges only where they meet at vertices,
// so edges crossing or touching elsewhere leave faces that an edit far away
// may rebuild, and an insertion that reaches such a vertex or edge makes
// them meet. Edges and vertices are sorted into cubic cells of about the
// mean edge length; each pair is tested in the first cell both boxes meet.
bool RegionFaceCheck::EdgesMeetOnlyAtEnds() const {
    std::vector<Piece> pieces;
    std::optional<cgmath::BBox3<double>> bounds;
    double total_length = 0;
    for (const std::uint64_t id : data_.List(EntityList::Edges)) {
        if (Live(id) == nullptr) continue;
        const Piece& piece = pieces.emplace_back(MakePiece(EntityId{id}, false));
        cgmath::ExtendBox(bounds, piece.box.min);
        cgmath::ExtendBox(bounds, piece.box.max);
        const EdgeData& edge = EdgeOf(piece.id);
        total_length += cgmath::Length(PositionOf(edge.end) - PositionOf(edge.start));
    }
    const std::size_t edge_count = pieces.size();
    for (const std::uint64_t id : data_.List(EntityList::Vertices)) {
        if (Live(id) != nullptr) pieces.push_back(MakePiece(EntityId{id}, true));
    }
    if (edge_count == 0) return true;
    const cgmath::Point3<double> extent = bounds->Extent();
    const double largest = std::max({extent.x, extent.y, extent.z});
    const double cell = std::max({total_length / static_cast<double>(edge_count), largest / 4096, 1e-6});
    const auto cell_of = [&](const cgmath::Point3<double>& p) {
        return std::array<std::int64_t, 3>{cgmath::CellNumber((p.x - bounds->min.x) / cell),
                                           cgmath::CellNumber((p.y - bounds->min.y) / cell),
                                           cgmath::CellNumber((p.z - bounds->min.z) / cell)};
    };

    constexpr std::int64_t kMaxCells = 64;
    std::vector<std::pair<std::array<std::int64_t, 3>, std::uint32_t>> entries;  // cell, piece
    std::vector<std::uint32_t> large;
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        piece.low = cell_of(piece.box.min);
        piece.high = cell_of(piece.box.max);
        std::int64_t count = 1;
        for (int k = 0; k < 3; ++k) count *= piece.high[k] - piece.low[k] + 1;
        if (count > kMaxCells) {
            large.push_back(i);
            continue;
        }
        for (std::int64_t x = piece.low[0]; x <= piece.high[0]; ++x) {
            for (std::int64_t y = piece.low[1]; y <= piece.high[1]; ++y) {
                for (std::int64_t z = piece.low[2]; z <= piece.high[2]; ++z) entries.push_back({{x, y, z}, i});
            }
        }
    }
    std::sort(entries.begin(), entries.end());

    const auto apart = [&](std::uint32_t i, std::uint32_t j) { return Apart(pieces[i], pieces[j]); };
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first + 1;
        while (last < entries.size() && entries[last].first == entries[first].first) ++last;
        for (std::size_t m = first; m < last; ++m) {
            for (std::size_t n = m + 1; n < last; ++n) {
                const Piece& x = pieces[entries[m].second];
                const Piece& y = pieces[entries[n].second];
                // The pair is tested once: in the first cell both boxes share.
                const std::array<std::int64_t, 3> shared{std::max(x.low[0], y.low[0]), std::max(x.low[1], y.low[1]),
                                                         std::max(x.low[2], y.low[2])};
                if (shared != entries[first].first) continue;
                if (!apart(entries[m].second, entries[n].second)) return false;
            }
        }
        first = last;
    }
    for (std::size_t k = 0; k < large.size(); ++k) {
        for (std::uint32_t j = 0; j < pieces.size(); ++j) {
            const bool large_before = std::binary_search(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(k), j);
            if (j != large[k] && !large_before && !apart(large[k], j)) return false;
        }
    }
    return true;
}

bool RegionFaceCheck::Run(bool update_index) {
    const bool parallel = data_.List(EntityList::Edges).size() >= kParallelEdges;
    std::future<bool> meetings;
    std::future<void> indexed;
    if (parallel) {
        meetings = std::async(std::launch::async, [this] { return EdgesMeetOnlyAtEnds(); });
        if (update_index) indexed = std::async(std::launch::async, [this] { state_.topology.Update(state_); });
    } else if (update_index) {
        state_.topology.Update(state_);
    }
    MarkMembers();
    bool passes = RecordFaces();
    if (indexed.valid()) indexed.get();
    if (passes && !parallel) passes = EdgesMeetOnlyAtEnds();
    for (std::size_t i = 0; passes && i < faces_.size(); ++i) {
        if (!faces_[i].grouped && !CheckPlane(i)) passes = false;
    }
    if (meetings.valid() && !meetings.get()) passes = false;
    return passes;
}

std::optional<Plane> RingStartPlane(const ModelState& state, const EdgeRing& ring) {
    const std::size_t n = ring.edges.size();
    if (n < 3) return std::nullopt;
    const auto point = [&](std::size_t i) -> const cgmath::Point3<double>& {
        const EdgeData& edge = std::get<EdgeData>(state.FindSlot(ring.edges[i])->payload);
        return std::get<VertexData>(state.FindSlot(ring.reversed[i] ? edge.end : edge.start)->payload).position;
    };
    const cgmath::Point3<double>& p0 = point(0);
    const cgmath::Point3<double> first = point(1) - p0;
    std::optional<Plane> plane;
    for (std::size_t j = 2; j < n && !plane; ++j) plane = PlaneFromDirections(p0, first, point(j) - p0);
    return plane;
}

bool FacesAreTheirRegions(ModelState& state, std::uint64_t context) {
    CheckTables tables(state.entities.size());
    return RegionFaceCheck(state, context, tables).Run(true);
}

void MarkBuiltContextsUnchecked(ModelState& state) {
    for (std::uint64_t context = 0; context < state.contexts.size(); ++context) {
        const DrawingContextData& data = state.contexts[context];
        if (!data.live) continue;
        // Without edges or faces there is nothing to meet or to be a region.
        const bool empty = data.List(EntityList::Edges).empty() && data.List(EntityList::Faces).empty();
        state.SetFollowValue(context, empty ? ModelState::kFollows : ModelState::kFollowUnchecked);
    }
}

void CheckFacesFollowRegions(ModelState& state, std::uint64_t context) {
    if (state.LocalFacePhaseAllowed(context) || state.IsActiveOperation(state.unfollowed_token)) return;
    if (context >= state.region_check_delay.size()) {
        state.region_check_delay.resize(context + 1, 0);
        state.region_check_failures.resize(context + 1, 0);
    }
    std::uint32_t& delay = state.region_check_delay[context];
    std::uint8_t& failures = state.region_check_failures[context];
    const bool unchecked = state.FollowValue(context) == ModelState::kFollowUnchecked;
    if (delay > 0 && !unchecked) {
        --delay;
        return;
    }
    const bool passes = FacesAreTheirRegions(state, context);
    // When the open operation has written nothing yet, the state checked is
    // the one its undo or abort returns to: that keeps the verdict too.
    const OperationHistory& history = *state.history;
    const std::vector<const ChangeLog*> logs = history.OpenLogs();
    const bool unwritten = std::all_of(logs.begin(), logs.end(), [](const ChangeLog* log) {
        return log->slot_changes.empty() && log->membership_changes.empty();
    });
    if (unwritten && (passes || unchecked) && history.open_operation && history.open_operation->token != 0) {
        const std::uint8_t verdict = passes ? ModelState::kFollows : ModelState::kFollowsNot;
        state.history->InnermostLog().follow_changes.try_emplace(context, FollowChange{verdict, verdict});
    }
    state.SetFacesFollowRegions(context, passes);
    if (passes) {
        failures = 0;
    } else {
        delay = kRecheckAfter << failures;
        failures = std::min<std::uint8_t>(failures + 1, kMaxRecheckShift);
    }
}

}  // namespace model::detail
