// Builds test models whose faces share vertices and edges, as drawing would
// leave them: one vertex per listed point, one edge per joined pair of points
// (made on first use, running from the first point named to the second), and
// faces as rings of point indexes, outer ring first, each wound as given.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"

namespace shared_mesh {

using Point = cgmath::Point3<double>;
using Rings = std::vector<std::vector<int>>;

// Attributes a face is built with.
struct FaceStyle {
    std::optional<model::Material> front;
    std::optional<model::Material> back;
    bool hidden = false;
};

class SharedEdgeMesh {
public:
    explicit SharedEdgeMesh(const std::vector<Point>& points) {
        for (const Point& p : points) vertices.push_back(builder_.AddVertex(builder_.GetEntities(), p));
    }

    // The edge joining points a and b in either direction; a new edge a -> b when none does.
    model::Edge Edge(int a, int b) {
        if (const auto it = edges_.find({a, b}); it != edges_.end()) return it->second;
        if (const auto it = edges_.find({b, a}); it != edges_.end()) return it->second;
        const model::Edge edge = builder_.AddEdge(builder_.GetEntities(), vertices[a], vertices[b]);
        edges_.emplace(std::pair{a, b}, edge);
        return edge;
    }

    // Each ring runs through its points in order and closes back to its first.
    model::Face Face(const Rings& rings, const FaceStyle& style = {}) {
        const model::Entities root = builder_.GetEntities();
        std::vector<model::Loop> loops;
        for (const std::vector<int>& ring : rings) {
            std::vector<model::EdgeUse> uses;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const int a = ring[i];
                const int b = ring[(i + 1) % ring.size()];
                const model::Edge edge = Edge(a, b);
                uses.push_back(builder_.AddEdgeUse(root, edge, !edges_.contains({a, b})));
            }
            loops.push_back(builder_.AddLoop(root, uses));
        }
        return builder_.AddFace(root, loops, style.front, style.back, style.hidden);
    }

    model::Material Material(std::string name) { return builder_.AddMaterial(std::move(name), {1, 0, 0, 1}); }
    model::ModelBuilder& Builder() { return builder_; }

    model::Model Finish() { return fixtures::Finish(builder_); }

    std::vector<model::Vertex> vertices;

private:
    model::ModelBuilder builder_;
    std::map<std::pair<int, int>, model::Edge> edges_;
};

// Live entity counts of a drawing context.
struct Counts {
    std::size_t vertices = 0;
    std::size_t edges = 0;
    std::size_t loops = 0;
    std::size_t faces = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend void PrintTo(const Counts& c, std::ostream* os) {
        *os << "{vertices " << c.vertices << ", edges " << c.edges << ", loops " << c.loops << ", faces " << c.faces
            << "}";
    }
};

inline Counts CountOf(const model::Entities& context) {
    return {context.GetVertices().size(), context.GetEdges().size(), context.GetLoops().size(),
            context.GetFaces().size()};
}

// The strict validator's finding as "code: message", empty for a consistent model.
using fixtures::ValidationError;

inline double Area(const model::Face& face) { return face.GetArea(cgmath::Affine3<double>::Identity()); }

}  // namespace shared_mesh
