// Working form of the triangulator's input: cleaned, oriented rings whose points keep
// their index in the caller's flat numbering, and an exact point key for lookups.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Orient.h"
#include "triangulate/Triangulate.h"

namespace triangulate::detail {

struct Vertex {
    Point p;
    std::uint32_t index = 0;  // position in the caller's flat numbering
    bool shared = false;      // another vertex of the rings lies at the same point
};

using WorkRing = std::vector<Vertex>;

// Shoelace area of the ring of `count` points `at(0)`, ..., taken about the first
// point, positive for a counter-clockwise ring. Precondition: count > 0.
template <typename PointAt>
double SignedAreaOf(std::size_t count, PointAt at) {
    double twice = 0;
    const Point& o = at(0);
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Point a = at(j) - o;
        const Point b = at(i) - o;
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

// SignedAreaOf a working ring. Precondition: the ring is not empty.
inline double SignedArea(const WorkRing& ring) {
    return SignedAreaOf(ring.size(), [&](std::size_t i) -> const Point& { return ring[i].p; });
}

// Bit-exact identity of a point; -0 and +0 are the same point.
struct PointKey {
    std::uint64_t x = 0;
    std::uint64_t y = 0;

    static PointKey Of(const Point& p) {
        return {std::bit_cast<std::uint64_t>(p.x + 0.0), std::bit_cast<std::uint64_t>(p.y + 0.0)};
    }
    friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        const std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull ^ (k.y + 0x632BE59BD9B4E019ull + (k.x << 6) + (k.x >> 2));
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Bit-exact identity of a directed edge.
struct EdgeKey {
    PointKey from;
    PointKey to;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const { return PointKeyHash{}(k.from) * 31 + PointKeyHash{}(k.to); }
};

// Turns the caller's rings into working rings: repeated points and zero-width spikes
// dropped, the outline counter-clockwise and every hole clockwise, every point that lies
// inside another boundary edge inserted into that edge. Empty when the input is degenerate
// or covers some area twice (see Triangulate.h).
// Vertices that share their point with another vertex are marked.
std::optional<std::vector<WorkRing>> PrepareRings(std::span<const Ring> rings);

// One connected piece of the region: its outline (counter-clockwise) first, then its holes.
using Region = std::vector<WorkRing>;

// Rebuilds the boundary of prepared rings: edges that another ring runs back along bound
// nothing and are dropped, the rest are relinked so that every ring keeps the region on its
// left and meets others only at points, and each hole goes with the outline around it.
std::vector<Region> SplitIntoRegions(const std::vector<WorkRing>& rings);

}  // namespace triangulate::detail
