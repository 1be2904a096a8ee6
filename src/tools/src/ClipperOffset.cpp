/*
 * Offsets closed paths by rounding them to the library's integer grid, running one offset over all
 * of them together, and scaling the result back to metres.
 */
#include "ClipperOffset.h"

#include <clipper.hpp>

#include <cmath>
#include <exception>

namespace tools::detail {
namespace {

// Metres to library integers: 1e-8 m resolution.
constexpr double kScale = 1e8;
// Corners are mitred up to this many times the offset distance, that is always.
constexpr double kMiterLimit = 1e6;

}  // namespace

std::optional<std::vector<PlanePath>> OffsetClosedPaths(const std::vector<PlanePath>& paths, double delta) {
    ClipperLib::Paths input;
    input.reserve(paths.size());
    for (const PlanePath& path : paths) {
        ClipperLib::Path scaled;
        scaled.reserve(path.size());
        for (const auto& [u, v] : path) {
            // Rounds to the nearest grid step: 1.234567891 becomes 123456789 and returns as
            // 1.23456789.
            scaled.emplace_back(static_cast<ClipperLib::cInt>(std::llround(u * kScale)),
                                static_cast<ClipperLib::cInt>(std::llround(v * kScale)));
        }
        input.push_back(std::move(scaled));
    }
    ClipperLib::Paths output;
    try {
        ClipperLib::ClipperOffset offset(kMiterLimit);
        offset.AddPaths(input, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        // The distance needs the same scale as the coordinates: 0.05 m becomes 5000000.
        offset.Execute(output, delta * kScale);
    } catch (const std::exception&) {
        // Failure is kept apart from an empty list, which is a valid result: a 0.1 m square shrunk
        // by 0.06 m vanishes.
        return std::nullopt;
    }
    std::vector<PlanePath> result;
    result.reserve(output.size());
    for (const ClipperLib::Path& path : output) {
        PlanePath back;
        back.reserve(path.size());
        for (const ClipperLib::IntPoint& point : path) {
            back.emplace_back(static_cast<double>(point.X) / kScale, static_cast<double>(point.Y) / kScale);
        }
        result.push_back(std::move(back));
    }
    return result;
}

}  // namespace tools::detail
