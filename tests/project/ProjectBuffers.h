// Project buffers for the tests, built through the generated object API so that
// a test can change any field (also to values our encoder never writes) and
// pack the result again. Lengths are metres.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Point.h"
#include "project/project_generated.h"

namespace project_test {

namespace schema = project::schema;
using Point = cgmath::Point3<double>;

inline constexpr std::array<double, 12> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Size-prefixed with the "ZELT" identifier, as the encoder finishes files.
std::vector<std::uint8_t> Pack(const schema::ProjectT& project);
std::unique_ptr<schema::ProjectT> Unpack(std::span<const std::uint8_t> bytes);

// Every required vector present and empty (guides too).
std::unique_ptr<schema::EntitiesT> EmptyEntities();
// Version 1, default units, no materials or definitions, an empty root.
std::unique_ptr<schema::ProjectT> EmptyProject();

// Appends a material (name, colour) or a definition with empty contents.
void AddMaterial(schema::ProjectT& project, std::string name, std::array<float, 4> rgba = {0.5f, 0.5f, 0.5f, 1});
schema::EntitiesT& AddDefinition(schema::ProjectT& project, std::string name);

// One face whose single loop runs through `points` (edges i -> i + 1, closing).
void AddPolygon(schema::EntitiesT& entities, const std::vector<Point>& points);
// A closed circle about the origin in z = 0 of `segments` edges (vertex i at
// angle 2 pi i / segments), its arc curve (normal +Z, x axis +X, 0 to 2 pi,
// full circle) and the disc face.
void AddCircle(schema::EntitiesT& entities, double radius, int segments);
// A component instance (or group) of `definition`.
void AddPlacement(schema::EntitiesT& entities, std::uint32_t definition, bool is_group = false,
                  const std::array<double, 12>& transform = kIdentity);

// The message of DecodeProject, "" on success.
std::string DecodeError(std::span<const std::uint8_t> bytes);
// The geometry rules on the packed root context, "" when they pass.
std::string GeometryError(const schema::ProjectT& project);

// A copy of a table of the object API.
template <typename T>
std::unique_ptr<T> Clone(const T& table) {
    return std::make_unique<T>(table);
}

}  // namespace project_test
