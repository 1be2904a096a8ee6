// What a push/pull reads of its drawing context: the faces, vertices and edges near a box
// and the links between them. Normally they come from the model's topology index, so a
// push/pull reads what lies around the pushed face, not the whole context; the
// whole-context reach (every entry the context lists, links from a scan of its lists) is
// kept as the reference the differential test compares against. Either reach hands out
// ids that are live, of the asked kind, in the context, ascending and once each; callers
// then apply their own exact tests, so the local reach only spares reading what those
// tests would turn away.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"

namespace model::detail {

class ModelState;

namespace extrusion {

enum class Reach { Local, WholeContext };

// The reach push/pulls on this thread use; Local unless a test chooses otherwise.
Reach& CurrentReach();

class ContextReach {
public:
    // Brings the topology index up to date (local reach) or scans the context's lists.
    ContextReach(ModelState& state, std::uint64_t context);

    bool Whole() const { return whole_; }
    // Takes in what changed since construction or the last refresh (created edges and
    // uses, erased faces), so Links names them too.
    void Refresh();

    // Faces whose outer ring may meet `box` (context coordinates); every face of the
    // context with the whole reach.
    std::vector<std::uint64_t> FacesNear(const cgmath::BBox3<double>& box) const;
    // The same for any of `boxes`.
    std::vector<std::uint64_t> FacesNearAny(std::span<const cgmath::BBox3<double>> boxes) const;
    std::vector<std::uint64_t> VerticesNear(const cgmath::BBox3<double>& box) const;
    std::vector<std::uint64_t> EdgesNear(const cgmath::BBox3<double>& box) const;
    // The same for any of `boxes`: each box costs what lies around it.
    std::vector<std::uint64_t> VerticesNearAny(std::span<const cgmath::BBox3<double>> boxes) const;
    std::vector<std::uint64_t> EdgesNearAny(std::span<const cgmath::BBox3<double>> boxes) const;
    // VerticesNearAny and EdgesNearAny of the same boxes, from one walk of the index.
    struct VerticesAndEdges {
        std::vector<std::uint64_t> vertices;
        std::vector<std::uint64_t> edges;
    };
    VerticesAndEdges VerticesAndEdgesNearAny(std::span<const cgmath::BBox3<double>> boxes) const;
    // Edges some vertex of the context may lie on away from their ends (those the topology
    // index names as holding a vertex); every edge of the context with the whole reach.
    // Costs the edges so named, not the context.
    std::vector<std::uint64_t> EdgesHoldingVertex() const;
    // Every face of the context.
    std::vector<std::uint64_t> AllFaces() const;

    // For a vertex the edges that may end at it, for an edge the edge uses that may use
    // it: a superset, possibly with deleted entries; callers check each.
    std::span<const std::uint64_t> Links(std::uint64_t id) const;

    // The box of everything the local reach can meet, in context coordinates; empty when
    // nothing is placed. Queries along an unbounded line stop there.
    std::optional<cgmath::BBox3<double>> Extent() const;
    // A length that keeps one query box to a few cells of the index.
    double StepLength() const;

    std::uint64_t Context() const { return context_; }

private:
    enum class Kind { Face, Vertex, Edge };
    std::vector<std::uint64_t> Filter(std::vector<std::uint64_t> ids, Kind kind) const;
    void ScanLinks();

    ModelState& state_;
    std::uint64_t context_;
    bool whole_;
    // Whole reach only: links from a scan of the context's edge and edge-use lists.
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> links_;
};

// The box, in the frame `to`, that holds the image under `to` of every point of `box`,
// widened by 1e-6 m and a relative margin so that rounding never leaves a point outside.
cgmath::BBox3<double> MappedBox(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& to);

}  // namespace extrusion
}  // namespace model::detail
