// Inserting one straight segment into a drawing context: the working state of
// one insertion. The edge phase splits the edges the segment meets and creates
// its pieces; the face phase re-forms the faces of every plane through it and
// rebuilds the faces whose edges were split. Everything happens in one nested
// mutation scope, committed only at the end, so an insertion either completes
// or leaves the model untouched. The same job, given moved vertices instead of
// a segment, merges moved geometry with the geometry it lands on.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

struct EdgeInsertionResult {
    // The edges that now make up the inserted segment, from start to end.
    std::vector<EntityId> edges;
    // The context has more live faces than before.
    bool faces_added = false;
};

// Preconditions (checked by Entities::InsertEdge): `token` is the open
// operation of the state, `context` a live context, the points finite and more
// than 1e-9 m apart, `material` a live material of the state. Refuses with
// code 1 "affected coplanar faces have overlapping interiors" (ids: the two
// smallest containing faces, related [context]) and with code 1 "edge
// endpoints must be finite and distinct" when both ends fall on one vertex;
// the model is then unchanged. Records 0x09 for the context when the edges or
// faces changed.
std::expected<EdgeInsertionResult, ModelError> SplitFacesAfterEdgeInsertion(std::shared_ptr<ModelState>& state,
                                                                            std::uint64_t context, std::uint64_t token,
                                                                            const cgmath::Point3<double>& start_point,
                                                                            const cgmath::Point3<double>& end_point,
                                                                            std::optional<EntityId> material);

// What moved geometry became when it was merged with the geometry it landed on.
struct LandingResult {
    // Per entity that the merge erased (an edge split or joined with another,
    // a vertex merged, a face rebuilt), the live entities that now stand for
    // it. Entities that stayed as they were are not listed.
    std::map<EntityId, std::vector<EntityId>> successors;
};

// Merges geometry that a move, copy or paste has just placed (the vertices of
// `moved` in their new positions) with the rest of the context: a moved vertex
// that coincides with another vertex joins it, edges that cross or touch split
// at one shared vertex, edges joining the same two vertices become one, and the
// faces of every plane where that happened are rebuilt from the regions their
// edges now bound. A region covered by a moved face and a resting one takes the
// moved face's attributes. Faces whose own edges now cross split the same way.
// Nothing happens where the moved geometry meets nothing. Refuses with the
// face phase's errors; the model is then unchanged. Records 0x09 for the
// context when anything changed. With WriterScope::kJoinEnclosing it writes in
// the caller's open mutation scope, which the caller must revert when this
// refuses (the model is unchanged only after that).
std::expected<LandingResult, ModelError> LandMovedGeometry(std::shared_ptr<ModelState>& state, std::uint64_t context,
                                                           std::uint64_t token, const std::vector<EntityId>& moved,
                                                           WriterScope scope = WriterScope::kOwn);

// The points where segment A -> B meets segment P -> Q, as parameters s on
// A -> B and t on P -> Q: each end of one segment lying on the other (within
// 1e-9 m) when there is such an end, collinear or not; otherwise the crossing
// point. Parameters are not clamped; a meeting may be listed twice.
struct SegmentMeetings {
    struct Meeting {
        double s = 0;
        double t = 0;
    };
    std::array<Meeting, 4> at;
    std::size_t count = 0;
    void Add(double s, double t) { at[count++] = {s, t}; }
};
SegmentMeetings MeetSegments(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                         const cgmath::Point3<double>& p, const cgmath::Point3<double>& q);

// The segment insertion as the other editing operations call it.
inline std::expected<EdgeInsertionResult, ModelError> InsertSegment(std::shared_ptr<ModelState>& state,
                                                                    std::uint64_t context, std::uint64_t token,
                                                                    const cgmath::Point3<double>& start_point,
                                                                    const cgmath::Point3<double>& end_point,
                                                                    std::optional<EntityId> material) {
    return SplitFacesAfterEdgeInsertion(state, context, token, start_point, end_point, material);
}

class FaceSplitJob {
public:
    // One live edge of the context as it was before anything changed.
    struct EdgeRecord {
        EntityId id;
        EntityId start;
        EntityId end;
        cgmath::Point3<double> start_position;  // P
        cgmath::Point3<double> end_position;    // Q
        std::optional<EntityId> material;
        std::optional<EntityId> curve;
        std::uint8_t soft = 0;
        std::uint8_t smooth = 0;
        std::uint8_t hidden = 0;
        // Split parameters along P -> Q besides the ends 0 and 1, which every
        // edge has (kept implicit: most edges are never split).
        std::vector<double> params;
    };

    // One live face as it was before the face phase; its rings may name edges
    // the edge phase has split (their slots still hold their vertices).
    struct FaceRecord {
        EntityId id;
        std::vector<EdgeRing> rings;  // loop order: outer first
        std::optional<EntityId> front_material;
        std::optional<EntityId> back_material;
        std::uint8_t hidden = 0;
    };

    FaceSplitJob(std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t token,
                 const cgmath::Point3<double>& start_point, const cgmath::Point3<double>& end_point,
                 std::optional<EntityId> material);
    // A job that inserts nothing but merges the moved vertices `moved` and
    // what follows them with the rest of the context (see LandMovedGeometry).
    FaceSplitJob(std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t token,
                 const std::vector<EntityId>& moved, WriterScope scope);
    // Members go in reverse order, the writer last: reverts all unless committed.
    ~FaceSplitJob() = default;
    FaceSplitJob(const FaceSplitJob&) = delete;
    FaceSplitJob& operator=(const FaceSplitJob&) = delete;

    // Edge phase, face phase, change recording, result, commit.
    void Run();
    std::expected<EdgeInsertionResult, ModelError> TakeResult() { return std::move(result_); }
    // Vertex merge, edge phase, face phase of the planes where moved geometry
    // met other geometry, commit.
    std::expected<LandingResult, ModelError> RunLanding();

    // The first live vertex of the context's vertex list within 1e-9 m of `point`.
    std::optional<EntityId> FindVertexAt(const cgmath::Point3<double>& point) const;

private:
    // --- edge phase (EdgeSplit.cpp)
    void RecordEdges();
    // Appends the record of the live edge `id`.
    void RecordEdge(EntityId id, const EdgeData& edge);
    void CollectVertexParams();
    void CollectCrossings();
    void SplitEdges();
    void DemoteArcCurves(const std::vector<EntityId>& arcs);
    bool CreateNewEdgePieces();
    EntityId VertexAtOrNew(const cgmath::Point3<double>& point);
    EntityId CreateEdge(EntityId start, EntityId end, const EdgeRecord* attributes);
    const EntitySlot* LiveSlot(EntityId id) const;
    std::vector<std::uint64_t> NearbyIds(const cgmath::BBox3<double>& box, EntityList list) const;
    // The same for the vertices and the edges at once, from one lookup.
    void NearbyVerticesAndEdges(const cgmath::BBox3<double>& box, std::vector<std::uint64_t>& vertices,
                                std::vector<std::uint64_t>& edges) const;
    cgmath::BBox3<double> NewSegmentBox() const;
    cgmath::Point3<double> PositionOf(EntityId vertex) const;

    // --- landing (Landing.cpp)
    std::optional<ModelError> MergeLandedVertices();
    void MergeHashedVertices(const std::vector<EntityId>& moved, const cgmath::BBox3<double>& around);
    void MergeNearbyVertices(const std::vector<EntityId>& moved, const cgmath::BBox3<double>& around);
    void CollectLandingMeetings();
    void JoinDuplicateEdges();
    void DissolveCurve(EntityId curve);
    void FindLandedFaces();
    void CollectLandingPlanes();
    // Locally: the edges whose boxes meet the moved edges' box, and the faces
    // on moved edges with the faces near them (the whole-context scans keep
    // every edge and face of the context).
    void RecordLandingEdges();
    void RecordLandingFaces();
    std::vector<EntityId> StandingFor(EntityId edge) const;

    // --- face phase (FaceRebuild.cpp)
    std::optional<ModelError> RunFacePhase();
    void CollectPlanes();
    void RecordFaces();
    // Appends the record of the live face `id`.
    void RecordFace(EntityId id, const FaceData& data);
    void RebuildOtherFaces();
    // Returns the new face's id.
    EntityId CreateFace(const std::vector<EdgeRing>& rings, std::optional<EntityId> front,
                        std::optional<EntityId> back, std::uint8_t hidden);
    // The first created face that is still live and whose holes the strict
    // hole check refuses.
    std::optional<ModelError> CheckCreatedFaces() const;
    void EraseFace(EntityId face);

    // The local face phase (LocalFacePhase.cpp): false, with nothing
    // changed, when it cannot reproduce the whole-context rebuild exactly.
    bool RunLocalFacePhase();

    friend class FaceSplitPlane;
    friend class LocalFaceSplit;

    std::shared_ptr<ModelState>& state_;
    const std::uint64_t context_;
    const std::uint64_t token_;
    const cgmath::Point3<double> start_point_;  // A
    const cgmath::Point3<double> end_point_;    // B
    const std::optional<EntityId> material_;
    MutationWriter writer_;
    std::vector<EdgeRecord> edge_records_;
    std::vector<double> new_edge_params_{0.0, 1.0};
    // For every split edge its pieces, in the edge's own direction; an edge
    // without an entry stands for itself.
    std::map<EntityId, std::vector<EntityId>> replacements_;
    std::vector<EntityId> result_edges_;
    std::unordered_set<EntityId> created_edges_;
    bool topology_changed_ = false;
    // Set whenever the face phase creates or erases a face.
    bool faces_changed_ = false;
    // Faces the face phase created minus the live faces it erased.
    std::int64_t face_count_change_ = 0;
    std::vector<Plane> planes_;
    std::vector<FaceRecord> faces_;
    std::unordered_set<EntityId> erased_faces_;
    std::expected<EdgeInsertionResult, ModelError> result_;
    std::vector<EntityId> created_faces_;

    // The edge phase looks up the vertices and edges near the segment instead
    // of reading the whole context (insertion only).
    bool local_ = false;
    // Locally, once the edges are recorded: the context's vertices near the
    // segment, ascending, followed by the vertices the job has created since
    // (their ids are higher). Every vertex within the length tolerance of a
    // point near the segment is among them.
    std::optional<std::vector<std::uint64_t>> segment_vertices_;

    // Landing only: the moved vertices still standing, the edges with a moved
    // end, the moved vertices that joined resting ones, the vertices where
    // moved geometry met other geometry (split points are found as points
    // before the split), the faces that moved, and the midpoints of the moved
    // edges' pieces (a face holding one is affected).
    bool landing_ = false;
    std::unordered_set<EntityId> moved_vertices_;
    std::unordered_set<EntityId> touched_edges_;
    std::map<EntityId, EntityId> merged_vertices_;  // moved vertex -> the vertex it joined
    std::unordered_set<EntityId> event_vertices_;
    std::vector<cgmath::Point3<double>> event_points_pending_;
    std::unordered_set<EntityId> landed_faces_;
    std::vector<cgmath::Point3<double>> probes_;
    // Faces the job erased, each with the faces that replaced it.
    std::map<EntityId, std::vector<EntityId>> face_successors_;
};

}  // namespace model::detail
