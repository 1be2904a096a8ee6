// The check that a drawing context's faces are their regions
// (edit/RegionFaces.h), shared by the whole-context check and the re-check
// of the part of a context an operation changed: per-id tables, the face
// records of the plane walks, and the meeting test of edges and vertices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/src/ChangeLog.h"
#include "model/src/ModelState.h"
#include "model/src/edit/RegionFaces.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

inline constexpr std::uint32_t kNoFace = static_cast<std::uint32_t>(-1);

// Whether `p` lies in `box` widened by the length tolerance.
bool WithinBox(const cgmath::BBox3<double>& box, const cgmath::Point3<double>& p);

// Per-id values: a table over the whole entity table for a whole-context
// check, a hash map for a re-check that reads a few ids.
template <typename T>
class IdValues {
public:
    IdValues(std::size_t dense_size, T missing) : dense_(dense_size > 0), missing_(missing) {
        values_.assign(dense_size, missing);
    }
    T Get(std::uint64_t id) const {
        if (dense_) return id < values_.size() ? values_[id] : missing_;
        const auto it = sparse_.find(id);
        return it == sparse_.end() ? missing_ : it->second;
    }
    void Set(std::uint64_t id, T value) {
        if (!dense_) {
            sparse_[id] = value;
        } else if (id < values_.size()) {
            values_[id] = value;
        }
    }
    T Exchange(std::uint64_t id, T value) {
        const T old = Get(id);
        Set(id, value);
        return old;
    }
    // Dense tables only: the value slot of `id`, which the caller keeps in range.
    T& operator[](std::uint64_t id) { return values_[id]; }
    std::size_t DenseSize() const { return values_.size(); }

private:
    bool dense_;
    T missing_;
    std::vector<T> values_;
    std::unordered_map<std::uint64_t, T> sparse_;
};

// Per-id tables of the checks, sized to the entity table once and shared by
// the checks of several contexts in turn: each check clears what it wrote in
// `membership` and `face_of`, and plane numbers keep growing from one check
// to the next, so the stamps need no clearing. Without a size, the tables
// hold only what a re-check writes, and membership is looked up in the lists.
struct CheckTables {
    explicit CheckTables(std::size_t ids = 0)
        : membership(ids, 0), vertex_stamp(ids, 0), edge_stamp(ids, 0), face_of(ids, kNoFace) {}

    IdValues<std::uint8_t> membership;  // which of the context's lists hold an id
    // Per id, the number of the last plane whose check reached the vertex or
    // edge (planes numbered from 1).
    IdValues<std::uint32_t> vertex_stamp;
    IdValues<std::uint32_t> edge_stamp;
    std::uint32_t plane_number = 0;
    IdValues<std::uint32_t> face_of;  // per face id, its index in the check's faces
};

// The vertices, edges and faces of the geometry an operation changed in a
// context: what a re-check checks. A plane walk of the re-check reaching
// other geometry within one of the part's faces fails it.
struct ChangedPart {
    std::unordered_set<std::uint64_t> vertices;
    std::unordered_set<std::uint64_t> edges;
    std::unordered_set<std::uint64_t> faces;
};

class RegionFaceCheck {
public:
    RegionFaceCheck(ModelState& state, std::uint64_t context, CheckTables& tables,
                    const ChangedPart* part = nullptr)
        : state_(state),
          data_(state.contexts[context]),
          index_(state.topology),
          membership_(tables.membership),
          vertex_stamp_(tables.vertex_stamp),
          edge_stamp_(tables.edge_stamp),
          plane_number_(tables.plane_number),
          face_of_(tables.face_of),
          part_(part) {}
    ~RegionFaceCheck();
    RegionFaceCheck(const RegionFaceCheck&) = delete;
    RegionFaceCheck& operator=(const RegionFaceCheck&) = delete;

    // With `update_index`, brings the topology index up to date meanwhile;
    // otherwise reads it as it stands. In a large context the edge meetings
    // are tested, and the index brought up to date, on threads of their own
    // beside the reading of the faces; the verdict is the same.
    bool Run(bool update_index);

    // The re-check of the changed part (given at construction) after an
    // operation that changed only it: when the context passed the whole
    // check before the operation, passes only where it would pass now.
    bool RunOnPart();

private:
    // Bits of membership_: which of the context's lists hold an id.
    static constexpr std::uint8_t kVertex = 1, kEdge = 2, kFace = 4;

    struct FaceRecord {
        EntityId id;
        std::vector<EdgeRing> rings;  // outer first
        Plane plane;
        cgmath::BBox3<double> box;  // of the outer ring
        bool grouped = false;       // in the group of some plane
        std::uint32_t stamp = 0;    // the number of the last plane that met it
    };

    const EntitySlot* Live(std::uint64_t id) const { return state_.FindLiveSlot(EntityId{id}); }
    const EdgeData& EdgeOf(EntityId id) const { return std::get<EdgeData>(state_.FindSlot(id)->payload); }
    const cgmath::Point3<double>& PositionOf(EntityId vertex) const {
        return std::get<VertexData>(state_.FindSlot(vertex)->payload).position;
    }
    bool Member(std::uint64_t id, std::uint8_t list) const {
        if (part_ != nullptr) {
            const EntityList named = list == kVertex ? EntityList::Vertices
                                     : list == kEdge ? EntityList::Edges
                                                     : EntityList::Faces;
            return ListContains(data_.List(named), id);
        }
        return (membership_.Get(id) & list) != 0;
    }

    // A piece of the meeting test: an edge or a vertex with its padded box.
    struct Piece {
        EntityId id;
        bool vertex = false;
        cgmath::BBox3<double> box;
        std::array<std::int64_t, 3> low{}, high{};
    };
    Piece MakePiece(EntityId id, bool vertex) const;
    // Whether the two pieces meet only at a shared end.
    bool Apart(const Piece& x, const Piece& y) const;
    // Records face `id` when not yet recorded; its index, or kNoFace for a
    // face without a ring or a plane holding all of it.
    std::uint32_t RecordFace(std::uint64_t id);
    // The index of face `id` for a plane walk: recorded on first need in a
    // re-check (a face outside the changed part strays).
    std::uint32_t FaceIndex(std::uint64_t id);
    bool PartMeetsOnlyAtEnds() const;
    bool PartLiesInNoOtherFace() const;
    bool PartDirectionsApart() const;

    void MarkMembers();
    bool RecordFaces();
    bool OnPlane(const FaceRecord& face, const Plane& plane) const;
    bool DirectionsApart(const Plane& plane, const std::vector<EntityId>& edges) const;
    bool EdgesMeetOnlyAtEnds() const;
    bool CheckPlane(std::size_t first);

    ModelState& state_;
    const DrawingContextData& data_;
    const TopologyIndex& index_;
    IdValues<std::uint8_t>& membership_;
    IdValues<std::uint32_t>& vertex_stamp_;
    IdValues<std::uint32_t>& edge_stamp_;
    std::uint32_t& plane_number_;
    IdValues<std::uint32_t>& face_of_;
    const ChangedPart* part_;
    // A re-check's plane walk reached something outside the changed part, or
    // a face it recorded has no plane.
    bool strayed_ = false;
    std::vector<FaceRecord> faces_;
};

// The changed part of `context` that `log` names, when it forms whole pieces
// of the context before and after the log (no vertex, edge or face left
// unchanged is joined to it); empty otherwise.
std::optional<ChangedPart> FindChangedPart(const ModelState& state, std::uint64_t context, const ChangeLog& log);

}  // namespace model::detail
