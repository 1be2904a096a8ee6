// Parsed SketchUp models built by hand for the conversion tests, and counts of a
// converted model. Lengths are inches as the reader delivers them; ids are local
// to each definition.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SkpTestWriter.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "openskp/ParsedModel.h"

namespace skp_import_test {

// The square (x, y) .. (x + size, y + size) in z = `z`: vertices and edges
// first_id .. first_id + 3 (edge i from vertex i to i + 1), one face first_id
// whose loop runs along all four edges.
inline void AddSquare(openskp::ParsedDefinition& definition, std::int64_t first_id, double x, double y, double size,
                      double z = 0, std::optional<std::int64_t> front_material = std::nullopt) {
    const openskp::Triple corners[4] = {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
    std::vector<openskp::RawLoopUse> loop;
    for (std::int64_t i = 0; i < 4; ++i) {
        definition.vertices[first_id + i] = {first_id + i, corners[i]};
        openskp::ParsedEdge edge;
        edge.id = first_id + i;
        edge.start_vertex = first_id + i;
        edge.end_vertex = first_id + (i + 1) % 4;
        definition.edges[edge.id] = edge;
        loop.push_back({first_id + i, 1});
    }
    openskp::ParsedFace face;
    face.id = first_id;
    face.loops = {loop};
    face.front_material_id = front_material;
    definition.faces[face.id] = face;
}

// The file's 13 numbers: identity linear part, a translation in inches, factor 1.
using skp_test::Translation;

inline openskp::ParsedInstance Instance(std::string name, std::optional<std::int64_t> definition_id,
                                        std::vector<double> transform = Translation(0, 0, 0)) {
    openskp::ParsedInstance instance;
    instance.name = std::move(name);
    instance.definition_id = definition_id;
    instance.transform = std::move(transform);
    return instance;
}

// A definition with one square of side `size` inches.
inline openskp::ParsedDefinition SquareDefinition(std::int64_t id, std::string name, double size = 10) {
    openskp::ParsedDefinition definition;
    definition.id = id;
    definition.guid = "guid-" + std::to_string(id);
    definition.name = std::move(name);
    AddSquare(definition, 1, 0, 0, size);
    return definition;
}

struct Counts {
    std::size_t vertices = 0, edges = 0, loops = 0, faces = 0, instances = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

inline Counts CountsOf(const model::Entities& entities) {
    return {entities.GetVertices().size(), entities.GetEdges().size(), entities.GetLoops().size(),
            entities.GetFaces().size(), entities.GetComponentInstances().size()};
}

inline std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{" << c.vertices << " vertices, " << c.edges << " edges, " << c.loops << " loops, " << c.faces
               << " faces, " << c.instances << " instances}";
}

}  // namespace skp_import_test
