// Small solids for the push/pull tests, built with shared vertices and edges as drawing
// leaves them, and the checks every publishing test ends with.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "model/Extrusion.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelOperation.h"

namespace extrusion_test {

using shared_mesh::Counts;
using shared_mesh::FaceStyle;
using shared_mesh::Rings;
using shared_mesh::SharedEdgeMesh;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;

inline const cgmath::Affine3<double> kIdentity = cgmath::Affine3<double>::Identity();

// Box (x0,y0,z0)-(x1,y1,z1) points: bottom 0-3 counter-clockwise from (x0,y0), top 4-7 above.
inline std::vector<Point> BoxPoints(double x0, double y0, double z0, double x1, double y1, double z1) {
    return {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
}

// Outward faces of a box whose points start at `o`: bottom, top, front (-y), right (+x),
// back (+y), left (-x).
inline std::vector<Rings> BoxFaces(int o = 0) {
    return {
        {{o + 0, o + 3, o + 2, o + 1}}, {{o + 4, o + 5, o + 6, o + 7}}, {{o + 0, o + 1, o + 5, o + 4}},
        {{o + 1, o + 2, o + 6, o + 5}}, {{o + 2, o + 3, o + 7, o + 6}}, {{o + 3, o + 0, o + 4, o + 7}},
    };
}

// Live counts as faces / edges / vertices.
struct Fev {
    std::size_t faces = 0;
    std::size_t edges = 0;
    std::size_t vertices = 0;
    friend bool operator==(const Fev&, const Fev&) = default;
    friend void PrintTo(const Fev& c, std::ostream* os) {
        *os << c.faces << " / " << c.edges << " / " << c.vertices;
    }
};

inline Fev FevOf(const model::Model& model) {
    const model::Entities root = model.GetEntities();
    return {root.GetFaces().size(), root.GetEdges().size(), root.GetVertices().size()};
}

// Signed volume enclosed by the root's faces (outward faces give a positive volume).
inline double EnclosedVolume(const model::Model& model) {
    double volume = 0;
    for (const model::Face& face : model.GetEntities().GetFaces()) {
        for (const auto& ring : model::FaceLoopPoints(face, kIdentity)) {
            for (std::size_t k = 1; k + 1 < ring.size(); ++k)
                volume += Dot(ring[0], Cross(ring[k], ring[k + 1])) / 6.0;
        }
    }
    return volume;
}

// Pushes `face` by `distance` in its own operation and commits it.
inline std::expected<model::ExtrusionResult, model::ModelError> PushAndCommit(model::Model& model,
                                                                               const model::Face& face,
                                                                               double distance) {
    auto operation = model.BeginOperation("Extrude");
    EXPECT_TRUE(operation.has_value());
    auto result = face.Extrude(*operation, distance, kIdentity);
    if (result && operation->HasChanges()) {
        EXPECT_TRUE(operation->Commit().has_value());
    }
    return result;
}

}  // namespace extrusion_test

namespace extrusion_test {

// A 1 x 1 x 0.25 slab whose top carries a 0.4 square (0.3..0.7) drawn on it: the top face
// has the square as a hole, the square is its own face. 7 faces, 16 edges, 12 vertices.
struct DrawnSlab {
    model::Model model;
    model::Face square;
    model::Face top;
};
inline DrawnSlab MakeDrawnSlab() {
    std::vector<Point> points = BoxPoints(0, 0, 0, 1, 1, 0.25);
    for (const Point& p : std::vector<Point>{{0.3, 0.3, 0.25}, {0.7, 0.3, 0.25}, {0.7, 0.7, 0.25}, {0.3, 0.7, 0.25}})
        points.push_back(p);
    SharedEdgeMesh mesh(points);
    std::vector<Rings> faces = BoxFaces();
    faces[1].push_back({8, 11, 10, 9});
    model::Face top;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const model::Face face = mesh.Face(faces[i]);
        if (i == 1) top = face;
    }
    const model::Face square = mesh.Face({{8, 9, 10, 11}});
    return {mesh.Finish(), square, top};
}

// The unit cube with a block x 1..2, z 0..0.5 joined on its right as one closed solid
// (an L-shaped step seen along y): 8 faces, 18 edges, 12 vertices.
struct Step {
    model::Model model;
    model::Face low_top;
    model::Face high_top;
};
// `high_top` is the style of the high top face (z = 1, x 0..1); the others are plain.
inline Step MakeStep(bool paint_high_top, bool hide_high_top) {
    SharedEdgeMesh mesh({{0, 0, 0}, {2, 0, 0}, {2, 0, 0.5}, {1, 0, 0.5}, {1, 0, 1}, {0, 0, 1},
                         {0, 1, 0}, {2, 1, 0}, {2, 1, 0.5}, {1, 1, 0.5}, {1, 1, 1}, {0, 1, 1}});
    FaceStyle high;
    if (paint_high_top) high.front = mesh.Material("Paint");
    high.hidden = hide_high_top;
    mesh.Face({{0, 1, 2, 3, 4, 5}});
    mesh.Face({{11, 10, 9, 8, 7, 6}});
    mesh.Face({{0, 6, 7, 1}});
    mesh.Face({{1, 7, 8, 2}});
    const model::Face low = mesh.Face({{2, 8, 9, 3}});
    mesh.Face({{3, 9, 10, 4}});
    const model::Face high_face = mesh.Face({{4, 10, 11, 5}}, high);
    mesh.Face({{5, 11, 6, 0}});
    return {mesh.Finish(), low, high_face};
}

// A wedge: bottom (z = 0), back wall x = 1 (z 0..1), slope z = x and two triangles at
// y = 0 and y = 1; 5 faces, 9 edges, 6 vertices, volume 0.5. Without its bottom when asked.
struct Wedge {
    model::Model model;
    model::Face back_wall;
};
inline Wedge MakeWedge(bool with_bottom) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}});
    if (with_bottom) mesh.Face({{0, 3, 4, 1}});
    const model::Face back = mesh.Face({{1, 4, 5, 2}});
    mesh.Face({{0, 2, 5, 3}});
    mesh.Face({{0, 1, 2}});
    mesh.Face({{3, 5, 4}});
    return {mesh.Finish(), back};
}

}  // namespace extrusion_test
