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
