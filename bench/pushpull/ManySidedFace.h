// One isolated regular n-sided face (radius 10 m, centred on the origin in the ground
// plane): the largest single face push/pull plans, with nothing around it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace pushpull_bench {

inline std::pair<model::Model, model::Face> MakeManySidedFace(std::int64_t sides) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> vertices;
    for (std::int64_t k = 0; k < sides; ++k) {
        const double a = 2 * std::numbers::pi * double(k) / double(sides);
        vertices.push_back(builder.AddVertex(root, {10 * std::cos(a), 10 * std::sin(a), 0}));
    }
    std::vector<model::EdgeUse> uses;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const model::Edge edge = builder.AddEdge(root, vertices[k], vertices[(k + 1) % vertices.size()]);
        uses.push_back(builder.AddEdgeUse(root, edge, false));
    }
    const std::array<model::Loop, 1> loop{builder.AddLoop(root, uses)};
    const model::Face face = builder.AddFace(root, loop);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return {std::move(*model), face};
}

}  // namespace pushpull_bench
