// Checks of what the faces of a context cover, for the tests of edits that
// rebuild faces: whether a face can be cut into triangles that cover exactly
// its area, and how many faces of a plane cover a point.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/src/edit/PlanarityRepair.h"
#include "model/src/geometry/Plane.h"

namespace face_checks {

using Point2 = cgmath::Point2<double>;
using Point3 = cgmath::Point3<double>;

// Empty when the face triangulates and its triangles' area equals its own
// within `tolerance`; else what went wrong.
inline std::string TriangulationProblem(const model::Face& face, double tolerance = 1e-7) {
    const std::optional<Point3> normal = face.GetNormal();
    if (!normal) return "face " + std::to_string(face.GetId().value) + " has no normal";
    const std::vector<std::vector<Point3>> loops = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    const Point3 helper = std::abs(normal->x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    const Point3 x_axis = cgmath::Cross(helper, *normal) / cgmath::Length(cgmath::Cross(helper, *normal));
    const Point3 y_axis = cgmath::Cross(*normal, x_axis);
    std::vector<std::vector<Point2>> rings;
    std::vector<Point2> flat;
    for (const std::vector<Point3>& loop : loops) {
        std::vector<Point2>& ring = rings.emplace_back();
        for (const Point3& p : loop) ring.push_back({cgmath::Dot(p, x_axis), cgmath::Dot(p, y_axis)});
        flat.insert(flat.end(), ring.begin(), ring.end());
    }
    const auto triangles = model::detail::TriangulateRings(rings);
    if (triangles.empty()) return "face " + std::to_string(face.GetId().value) + " does not triangulate";
    double area = 0;
    for (const auto& t : triangles) {
        const Point2 a = flat[t[0]];
        const Point2 b = flat[t[1]];
        const Point2 c = flat[t[2]];
        area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    const double expected = face.GetArea(cgmath::Affine3<double>::Identity());
    if (std::abs(area - expected) > tolerance * std::max(1.0, expected)) {
        return "face " + std::to_string(face.GetId().value) + " triangulates to " + std::to_string(area) +
               " instead of " + std::to_string(expected);
    }
    return {};
}

// The first problem of any face of the context, empty when all triangulate.
inline std::string FirstTriangulationProblem(const model::Entities& context) {
    for (const model::Face& face : context.GetFaces()) {
        if (std::string problem = TriangulationProblem(face); !problem.empty()) return problem;
    }
    return {};
}

// How many faces of the context lying in the plane z = 0 cover `p` (inside
// their outer loop and in none of their holes).
inline int CoverCount(const model::Entities& context, const Point2& p) {
    int count = 0;
    for (const model::Face& face : context.GetFaces()) {
        const auto loops = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
        bool flat = true;
        for (const auto& loop : loops) {
            for (const Point3& q : loop) flat = flat && std::abs(q.z) < 1e-9;
        }
        if (!flat) continue;
        bool inside = false;
        for (const auto& loop : loops) {
            std::vector<Point2> ring;
            for (const Point3& q : loop) ring.push_back({q.x, q.y});
            if (model::detail::RingContains(ring, p)) inside = !inside;
        }
        if (inside) ++count;
    }
    return count;
}

}  // namespace face_checks
