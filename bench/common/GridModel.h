// A grid of unit squares for the benchmark programs: faces in rows of up to
// 100 that share their vertices and edges, added through the model builder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/ModelBuilder.h"

namespace bench_common {

constexpr std::int64_t kColumns = 100;

// Rows [row0, row1) of a grid `columns` unit squares wide at height z in
// `context`: vertices and edges for every row, then the first `faces` squares in
// row order (every square when `faces` is negative); returns the first face.
inline model::Face AddGridRows(model::ModelBuilder& builder, const model::Entities& context, std::int64_t columns,
                               std::int64_t row0, std::int64_t row1, double z, std::int64_t faces = -1) {
    const std::int64_t rows = row1 - row0;
    if (faces < 0) faces = rows * columns;
    std::vector<model::Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>((rows + 1) * (columns + 1)));
    for (std::int64_t r = row0; r <= row1; ++r) {
        for (std::int64_t c = 0; c <= columns; ++c) {
            vertices.push_back(builder.AddVertex(context, {double(c), double(r), z}));
        }
    }
    const auto vertex = [&](std::int64_t r, std::int64_t c) { return vertices[std::size_t(r * (columns + 1) + c)]; };
    std::vector<model::Edge> across;  // (r, c) -> (r, c + 1)
    std::vector<model::Edge> up;      // (r, c) -> (r + 1, c)
    for (std::int64_t r = 0; r <= rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            across.push_back(builder.AddEdge(context, vertex(r, c), vertex(r, c + 1)));
        }
    }
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c <= columns; ++c) {
            up.push_back(builder.AddEdge(context, vertex(r, c), vertex(r + 1, c)));
        }
    }
    std::optional<model::Face> first;
    for (std::int64_t f = 0; f < faces; ++f) {
        const std::int64_t r = f / columns;
        const std::int64_t c = f % columns;
        const model::EdgeUse uses[] = {
            builder.AddEdgeUse(context, across[std::size_t(r * columns + c)], false),
            builder.AddEdgeUse(context, up[std::size_t(r * (columns + 1) + c + 1)], false),
            builder.AddEdgeUse(context, across[std::size_t((r + 1) * columns + c)], true),
            builder.AddEdgeUse(context, up[std::size_t(r * (columns + 1) + c)], true),
        };
        const model::Loop loop = builder.AddLoop(context, uses);
        const model::Face face = builder.AddFace(context, std::span(&loop, 1));
        if (!first) first = face;
    }
    return *first;
}

// A grid of `faces` unit squares (up to kColumns per row) at height z in
// `context`; returns the first face.
inline model::Face AddGrid(model::ModelBuilder& builder, const model::Entities& context, std::int64_t faces, double z) {
    const std::int64_t columns = std::min(kColumns, faces);
    const std::int64_t rows = (faces + columns - 1) / columns;
    return AddGridRows(builder, context, columns, 0, rows, z, faces);
}

}  // namespace bench_common
