// The scene-wide box searches done the plain way, entering every piece's tree: the
// reference the root-tree searches of viewport/BoxQueries.h are checked against.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "viewport/BoxQueries.h"

namespace viewport_test {

// Scene-wide indexes (first + item) of what `query` answers for each tree, ascending.
template <typename PerTree>
std::vector<std::uint64_t> EveryTree(const viewport::detail::SceneTrees& trees, const PerTree& query) {
    std::vector<std::uint64_t> result;
    for (const viewport::detail::ContextTree& entry : trees) {
        if (entry.tree == nullptr) continue;
        for (const std::uint64_t item : query(entry)) result.push_back(entry.first + item);
    }
    return result;
}

inline std::vector<std::uint64_t> QueryRayEveryTree(const viewport::detail::SceneTrees& trees,
                                                    const cgmath::Point3<double>& origin,
                                                    const cgmath::Point3<double>& direction, double max_parameter) {
    return EveryTree(trees, [&](const viewport::detail::ContextTree& tree) {
        return viewport::detail::QueryRay(tree, origin, direction, max_parameter);
    });
}

inline std::vector<std::uint64_t> QueryBoxEveryTree(const viewport::detail::SceneTrees& trees,
                                                    const cgmath::BBox3<double>& box) {
    return EveryTree(trees, [&](const viewport::detail::ContextTree& tree) { return viewport::detail::QueryBox(tree, box); });
}

inline std::vector<std::uint64_t> QueryPointEveryTree(const viewport::detail::SceneTrees& trees,
                                                      const cgmath::Point3<double>& point, double tolerance) {
    return EveryTree(trees, [&](const viewport::detail::ContextTree& tree) {
        return viewport::detail::QueryPoint(tree, point, tolerance);
    });
}

}  // namespace viewport_test
