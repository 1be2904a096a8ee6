// A face with many holes for the benchmark programs: a square of side s in
// the root holding H square holes of half a metre, one in each metre cell in
// rows of s (s = ceil(sqrt(H))).
#pragma once

#include <cmath>
#include <vector>

#include "cgmath/Point.h"
#include "model/ModelBuilder.h"

namespace bench_common {

// The side of the square face holding `holes` holes (the last row may be short).
inline int HoledFaceSide(int holes) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes)))); }

inline void AddHoledFace(model::ModelBuilder& builder, int holes) {
    using Point = cgmath::Point3<double>;
    const model::Entities root = builder.GetEntities();
    const auto ring = [&](const std::vector<Point>& corners) {
        std::vector<model::Vertex> vertices;
        for (const Point& corner : corners) vertices.push_back(builder.AddVertex(root, corner));
        std::vector<model::EdgeUse> uses;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const model::Edge edge = builder.AddEdge(root, vertices[i], vertices[(i + 1) % vertices.size()]);
            uses.push_back(builder.AddEdgeUse(root, edge, false));
        }
        return builder.AddLoop(root, uses);
    };
    const int side = HoledFaceSide(holes);
    const double s = side;
    std::vector<model::Loop> loops{ring({{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}})};
    for (int k = 0; k < holes; ++k) {
        const double x = k % side + 0.25;
        const double y = k / side + 0.25;
        loops.push_back(ring({{x, y, 0}, {x, y + 0.5, 0}, {x + 0.5, y + 0.5, 0}, {x + 0.5, y, 0}}));
    }
    builder.AddFace(root, loops);
}

}  // namespace bench_common
