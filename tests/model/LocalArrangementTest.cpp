// Overlap, Covered and SweptOverlap arrange only the edges near the polygons' boxes, and their
// predicates ask a ProjectedPolygon instead of PolygonContains. Checked here against the whole
// computation (every edge arranged, every point crossed against every edge) over random
// grid blobs like the tops push/pull merges, random polygons in tilted planes and points
// on vertices, edges and vertex heights.
#include <algorithm>
#include <cmath>
#include <expected>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "PolygonShapes.h"
#include "model/src/geometry/CoplanarMerge.h"
#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarArrangement.h"

namespace {

using model::detail::Plane;
using model::detail::PlaneFromPolygon;
using model::detail::PolygonContains;
using model::detail::ProjectedPolygon;
using model::detail::extrusion::ArrangeRegions;
using model::detail::extrusion::Covered;
using model::detail::extrusion::ExtractRegions;
using model::detail::extrusion::MergeCoplanar;
using model::detail::extrusion::OnPolygonBoundary;
using model::detail::extrusion::Overlap;
using model::detail::extrusion::PlanePoint;
using model::detail::extrusion::SweptOverlap;
using polygon_shapes::Square;
using Polygon = model::detail::Polygon;
using Ring = model::detail::PolygonRing;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

// The whole computations: every boundary edge arranged, PolygonContains per sample.
bool WholeOverlap(const Polygon& a, const Polygon& b, const Plane& plane) {
    const Polygon pair[] = {a, b};
    return !ArrangeRegions(pair, plane, [&](P2 p) {
                return PolygonContains(a, plane, p) && PolygonContains(b, plane, p);
            }).empty();
}

bool WholeCovered(const Polygon& a, const Polygon& b, const Plane& plane) {
    const Polygon pair[] = {a, b};
    return ArrangeRegions(pair, plane, [&](P2 p) {
               return PolygonContains(a, plane, p) && !PolygonContains(b, plane, p);
           }).empty();
}

// SweptOverlap as a whole computation: every piece arranged, PolygonContains per sample.
std::expected<bool, model::ModelError> WholeSweptOverlap(const Polygon& obstacle, const Polygon& profile,
                                                         double distance) {
    if (auto valid = model::detail::extrusion::ValidatePolygon(obstacle); !valid)
        return std::unexpected(std::move(valid.error()));
    constexpr double kTol = cgmath::kLengthTolerance;
    const Plane plane_q = PlaneFromPolygon(profile);
    const Plane plane_p = PlaneFromPolygon(obstacle);
    const std::vector<Polygon> pieces =
        model::detail::extrusion::SweptPieces(obstacle, plane_p, profile, plane_q.normal * distance);
    const double low = std::min(distance, 0.0) + kTol;
    const double high = std::max(distance, 0.0) - kTol;
    auto regions = ExtractRegions(pieces, plane_p, [&](P2 p) {
        if (!PolygonContains(obstacle, plane_p, p)) return false;
        const P3 x = PlanePoint(plane_p, p);
        const double h = Dot(x - plane_q.origin, plane_q.normal);
        if (!(low < h && h < high)) return false;
        const P3 foot = x - plane_q.normal * h;
        if (OnPolygonBoundary(profile, foot)) return false;
        return PolygonContains(profile, plane_q, plane_q.Project(foot));
    });
    if (!regions) return std::unexpected(std::move(regions.error()));
    return !regions->empty();
}

// Unit cells of a side x side grid merged one by one into a growing blob (a staircase
// outline, holes where cells were left out), as pulled tops merge. Cells that would not
// join are skipped.
Polygon GridBlob(std::mt19937& random, int side, double keep_share) {
    std::bernoulli_distribution keep(keep_share);
    Polygon blob{Square(0, 0, 1, 1)};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if ((x == 0 && y == 0) || !keep(random)) continue;
            const Polygon cell{Square(x, y, x + 1, y + 1)};
            auto merged = MergeCoplanar(blob, cell);
            if (merged && *merged) blob = std::move(**merged);
        }
    }
    return blob;
}

// The probes put against a blob: cells on and off the grid, half cells, slivers along grid
// lines, cells straddling the blob's edge, squares the size of the blob.
std::vector<Polygon> Probes(std::mt19937& random, int side) {
    std::uniform_int_distribution<int> cell(-1, side);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<Polygon> probes;
    for (int k = 0; k < 40; ++k) {
        const double x = cell(random);
        const double y = cell(random);
        switch (kind(random)) {
            case 0: probes.push_back({Square(x, y, x + 1, y + 1)}); break;
            case 1: probes.push_back({Square(x + 0.5, y, x + 1.5, y + 1)}); break;
            case 2: probes.push_back({Square(x, y, x + 1e-9, y + 2)}); break;
            case 3: probes.push_back({Square(x, y, x + 1, y + 1e-10)}); break;
            case 4: probes.push_back({Square(x + 0.25, y + 0.25, x + 0.75, y + 0.75)}); break;
            default: probes.push_back({Square(-1, -1, side + 1, side + 1)}); break;
        }
    }
    return probes;
}

TEST(LocalArrangement, OverlapAndCoveredMatchTheWholeArrangementOnGridBlobs) {
    std::mt19937 random(20261218);
    const Plane ground{};
    for (int round = 0; round < 12; ++round) {
        const int side = 4 + round;
        const Polygon blob = GridBlob(random, side, round % 2 == 0 ? 0.55 : 0.8);
        for (const Polygon& probe : Probes(random, side)) {
            SCOPED_TRACE(testing::Message() << "round " << round << " probe at " << probe[0][0].x << ", "
                                            << probe[0][0].y);
            EXPECT_EQ(Overlap(probe, blob, ground), WholeOverlap(probe, blob, ground));
            EXPECT_EQ(Overlap(blob, probe, ground), WholeOverlap(blob, probe, ground));
            EXPECT_EQ(Covered(probe, blob, ground), WholeCovered(probe, blob, ground));
            EXPECT_EQ(Covered(blob, probe, ground), WholeCovered(blob, probe, ground));
        }
    }
}

// A star-shaped ring of `points` corners about (cx, cy) with random radii, counter-clockwise.
Ring RandomStar(std::mt19937& random, double cx, double cy, double radius, int points) {
    std::uniform_real_distribution<double> scale(0.3, 1.0);
    Ring ring;
    for (int k = 0; k < points; ++k) {
        const double angle = 2 * 3.14159265358979323846 * k / points;
        const double r = radius * scale(random);
        ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
    }
    return ring;
}

// Turns a polygon of the ground plane about an axis and moves it, so that the test plane is tilted.
Polygon Tilted(Polygon polygon) {
    const double c = std::cos(0.7);
    const double s = std::sin(0.7);
    for (Ring& ring : polygon)
        for (P3& p : ring) p = {p.x + 12.5, c * p.y - s * p.z - 3.25, s * p.y + c * p.z + 40};
    return polygon;
}

TEST(LocalArrangement, OverlapAndCoveredMatchTheWholeArrangementOnRandomPolygons) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-3, 3);
    std::uniform_int_distribution<int> corners(3, 60);
    std::bernoulli_distribution holed(0.4);
    std::bernoulli_distribution tilted(0.5);
    for (int round = 0; round < 150; ++round) {
        Polygon big{RandomStar(random, 0, 0, 5, corners(random))};
        if (holed(random)) {
            Ring hole = RandomStar(random, 0, 0, 1, corners(random));
            std::reverse(hole.begin(), hole.end());
            big.push_back(std::move(hole));
        }
        Polygon small{RandomStar(random, place(random), place(random), 1.5, corners(random))};
        if (tilted(random)) {
            big = Tilted(std::move(big));
            small = Tilted(std::move(small));
        }
        const Plane plane = PlaneFromPolygon(big);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(Overlap(small, big, plane), WholeOverlap(small, big, plane));
        EXPECT_EQ(Overlap(big, small, plane), WholeOverlap(big, small, plane));
        EXPECT_EQ(Covered(small, big, plane), WholeCovered(small, big, plane));
        EXPECT_EQ(Covered(big, small, plane), WholeCovered(big, small, plane));
    }
}

// Walls standing across the path of a pulled square, floors at and beyond the moved plane,
// walls along its sides and random tilted polygons, pulled either way.
TEST(LocalArrangement, SweptOverlapMatchesTheWholeArrangement) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-2, 2);
    std::uniform_int_distribution<int> corners(3, 40);
    std::uniform_int_distribution<int> kind(0, 3);
    const double distances[] = {1.0, -1.0, 0.5, 2.5};
    for (int round = 0; round < 200; ++round) {
        const double x0 = std::floor(place(random));
        const double y0 = std::floor(place(random));
        const Polygon profile{Square(x0, y0, x0 + 1, y0 + 1)};
        const double distance = distances[round % 4];
        Polygon obstacle{RandomStar(random, 0, 0, 3, corners(random))};
        const double at = std::round(place(random) * 2) / 2;
        const int shape = kind(random);
        for (P3& p : obstacle[0]) {
            switch (shape) {
                case 0: p = {at, p.x, p.y}; break;           // a wall across x
                case 1: p = {p.x, at, p.y}; break;           // a wall across y
                case 2: p = {p.x, p.y, distance}; break;     // a floor at the moved plane
                default: p = {p.x, p.y, p.x * 0.3 + at}; break;  // a tilted floor
            }
        }
        if (!model::detail::extrusion::ValidatePolygon(obstacle)) continue;
        SCOPED_TRACE(testing::Message() << "round " << round);
        const auto local = SweptOverlap(obstacle, profile, distance);
        const auto whole = WholeSweptOverlap(obstacle, profile, distance);
        ASSERT_EQ(local.has_value(), whole.has_value());
        if (local) {
            EXPECT_EQ(*local, *whole);
        }
    }
}

TEST(LocalArrangement, ProjectedPolygonAnswersAsPolygonContains) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> corners(3, 200);
    std::uniform_real_distribution<double> place(-6, 6);
    for (int round = 0; round < 60; ++round) {
        Polygon polygon{RandomStar(random, 0, 0, 5, corners(random))};
        if (round % 3 == 0) {
            Ring hole = RandomStar(random, 0, 0, 1, corners(random));
            std::reverse(hole.begin(), hole.end());
            polygon.push_back(std::move(hole));
        }
        if (round % 4 == 1) polygon = GridBlob(random, 8, 0.6);
        if (round % 2 == 0) polygon = Tilted(std::move(polygon));
        const Plane plane = PlaneFromPolygon(polygon);
        const ProjectedPolygon projected(polygon, plane);
        std::vector<P2> points;
        for (int k = 0; k < 200; ++k) points.push_back({place(random), place(random)});
        // Vertices, edge midpoints and points at vertex heights: where crossings turn.
        for (const Ring& ring : polygon) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const P2 a = plane.Project(ring[i]);
                const P2 b = plane.Project(ring[(i + 1) % ring.size()]);
                points.push_back(a);
                points.push_back((a + b) * 0.5);
                points.push_back({place(random), a.y});
            }
        }
        for (const P2& p : points) {
            ASSERT_EQ(projected.Contains(p), PolygonContains(polygon, plane, p))
                << "round " << round << " at " << p.x << ", " << p.y;
        }
    }
}

}  // namespace
