// Bulk read access to one drawing context for builders of derived data such as
// display meshes: faces and edges are read straight from the model's entity
// table, without a weak handle and its lock per entity. Read-only. Keeps the
// model alive while it exists, and is only meaningful while nobody changes the
// model. One reader serves one thread; several readers may read one unchanging
// model from different threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Color.h"
#include "model/Entities.h"
#include "model/Id.h"

namespace model::detail {

class ModelState;
struct DrawingContextData;
class SeenVertices;

// One face as display needs it. The buffers are reused from face to face.
struct FaceRead {
    EntityId id;
    // All ring points, ring after ring (outer first), each ring in loop order
    // with a vertex the ring passes twice kept once; context coordinates, metres.
    std::vector<cgmath::Point3<double>> points;
    std::vector<std::uint32_t> ring_sizes;  // points per ring; empty for a face without loops
    bool hidden = false;
    std::optional<Color> front_color;  // colour of the front material; absent without one
    std::optional<Color> back_color;   // colour of the back material; absent without one
};

// One edge as display needs it.
struct EdgeRead {
    cgmath::Point3<double> start;
    cgmath::Point3<double> end;
    bool soft_or_hidden = false;
    std::optional<Color> color;  // colour of the edge's material; absent without one
};

// The faces of a run of consecutive face entries, read together. Face f (below
// Count()) has the points points[first_point[f], first_point[f + 1]) and the
// rings ring_sizes[first_ring[f], first_ring[f + 1]), as FaceRead holds them.
// The buffers are reused from batch to batch.
struct FaceBatch {
    std::vector<EntityId> ids;
    std::vector<std::uint32_t> first_point;  // one more than faces
    std::vector<std::uint32_t> first_ring;   // one more than faces
    std::vector<cgmath::Point3<double>> points;
    std::vector<std::uint32_t> ring_sizes;
    std::vector<std::uint8_t> hidden;
    std::vector<std::optional<Color>> front_colors;
    std::vector<std::optional<Color>> back_colors;

    std::size_t Count() const { return ids.size(); }
    std::span<const cgmath::Point3<double>> Points(std::size_t f) const {
        return std::span(points).subspan(first_point[f], first_point[f + 1] - first_point[f]);
    }
    std::span<const std::uint32_t> RingSizes(std::size_t f) const {
        return std::span(ring_sizes).subspan(first_ring[f], first_ring[f + 1] - first_ring[f]);
    }
};

class ContextReader {
public:
    // Reads `entities`; a gone model or a dead context reads as empty.
    explicit ContextReader(const Entities& entities);
    ~ContextReader();
    ContextReader(const ContextReader&) = delete;
    ContextReader& operator=(const ContextReader&) = delete;

    // Entries of the context's face and edge lists, ascending id order. An
    // entry may name an erased entity; its read then gives nothing.
    std::size_t FaceEntryCount() const;
    std::size_t EdgeEntryCount() const;

    // The ids of the face, edge and guide list entries, ascending, erased
    // entities included; empty for a gone model or a dead context. Valid while
    // the model is not changed.
    std::span<const std::uint64_t> FaceIds() const;
    std::span<const std::uint64_t> EdgeIds() const;
    std::span<const std::uint64_t> GuideIds() const;

    // Reads face entry `entry` (below FaceEntryCount) into `face`, reusing its
    // buffers; false, with `face` unspecified, when the entry is erased. The
    // fatal check stops on a loop, edge use, edge, vertex or material the face
    // names that does not resolve, as the handle accessors do.
    bool ReadFace(std::size_t entry, FaceRead& face) const;
    // Edge entry `entry` (below EdgeEntryCount); empty when it is erased.
    std::optional<EdgeRead> ReadEdge(std::size_t entry) const;

    // Face entries [begin, end) (end at most FaceEntryCount) into `batch`,
    // which is cleared first: every live face as ReadFace reads it, in entry
    // order; erased entries are left out. Same fatal check as ReadFace. Walks
    // each face through its loops, edge uses, edges and vertices, which were
    // made together and so sit side by side in storage, while the slots of
    // faces further down the list are asked for ahead: the way to read many
    // faces.
    void ReadFaces(std::size_t begin, std::size_t end, FaceBatch& batch) const;
    // Edge entries [begin, end) appended to `edges` (cleared first), erased
    // entries left out; each as ReadEdge reads it.
    void ReadEdges(std::size_t begin, std::size_t end, std::vector<EdgeRead>& edges) const;

private:
    std::shared_ptr<const ModelState> state_;
    const DrawingContextData* context_ = nullptr;
    struct BatchScratch;

    std::unique_ptr<SeenVertices> seen_;   // scratch of the ring walk, kept to spare an allocation per face
    std::unique_ptr<BatchScratch> batch_;  // scratch of ReadFace
};

}  // namespace model::detail
