/*
 * Builds project files in memory for the tests and runs the decoder or the geometry rules on them.
 * Tests start from an empty project, append contents with the Add functions, change fields at will
 * and then pack the result into bytes. References between tables are plain indices in order of
 * appending, so the order of the calls decides what an index means. Nothing is checked while
 * building, which lets a test store faulty values on purpose.
 */
#include "ProjectBuffers.h"

#include <cmath>
#include <numbers>

#include "project/ProjectCodec.h"
#include "project/ProjectValidation.h"

namespace project_test {

std::vector<std::uint8_t> Pack(const schema::ProjectT& project) {
    // 1024 is only the initial size; the builder grows as needed.
    flatbuffers::FlatBufferBuilder builder(1024);
    schema::FinishSizePrefixedProjectBuffer(builder, schema::Project::Pack(builder, &project));
    // Copies the bytes out, because the builder frees its buffer on return.
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

std::unique_ptr<schema::ProjectT> Unpack(std::span<const std::uint8_t> bytes) {
    // Reads without verifying, so the bytes must be a well-formed, size-prefixed project such as
    // Pack returns.
    return schema::UnPackSizePrefixedProject(bytes.data());
}

std::unique_ptr<schema::EntitiesT> EmptyEntities() { return std::make_unique<schema::EntitiesT>(); }

std::unique_ptr<schema::ProjectT> EmptyProject() {
    auto project = std::make_unique<schema::ProjectT>();
    project->version = 1;
    project->entities = EmptyEntities();
    return project;
}

void AddMaterial(schema::ProjectT& project, std::string name, std::array<float, 4> rgba) {
    auto material = std::make_unique<schema::MaterialT>();
    material->name = std::move(name);
    material->color = std::make_unique<schema::Color>(rgba[0], rgba[1], rgba[2], rgba[3]);
    project.materials.push_back(std::move(material));
}

schema::EntitiesT& AddDefinition(schema::ProjectT& project, std::string name) {
    auto definition = std::make_unique<schema::ComponentDefinitionT>();
    definition->name = std::move(name);
    definition->entities = EmptyEntities();
    project.definitions.push_back(std::move(definition));
    // The contents are a separate heap object, so this reference survives later growth of the
    // definition list.
    return *project.definitions.back()->entities;
}

namespace {

// Edges i -> i + 1 (closing) over the vertices from `first`, one loop of forward uses.
void AddRing(schema::EntitiesT& entities, std::uint32_t first, std::uint32_t count) {
    // Taken before the edges are appended, so the loop refers to the new ones.
    const auto first_edge = static_cast<std::uint32_t>(entities.edges.size());
    auto loop = std::make_unique<schema::LoopT>();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto edge = std::make_unique<schema::EdgeT>();
        edge->start = first + i;
        // The modulo closes the ring: with 4 vertices from 4 on, the last edge runs from 7 to 4.
        edge->end = first + (i + 1) % count;
        entities.edges.push_back(std::move(edge));
        loop->edge_uses.emplace_back(first_edge + i, false);
    }
    entities.loops.push_back(std::move(loop));
    auto face = std::make_unique<schema::FaceT>();
    face->loops.push_back(static_cast<std::uint32_t>(entities.loops.size() - 1));
    entities.faces.push_back(std::move(face));
}

}  // namespace

void AddPolygon(schema::EntitiesT& entities, const std::vector<Point>& points) {
    const auto first = static_cast<std::uint32_t>(entities.vertices.size());
    for (const Point& p : points) entities.vertices.emplace_back(p.x, p.y, p.z);
    AddRing(entities, first, static_cast<std::uint32_t>(points.size()));
}

void AddCircle(schema::EntitiesT& entities, double radius, int segments) {
    const auto first = static_cast<std::uint32_t>(entities.vertices.size());
    // Must be read before AddRing appends the edges that the curve lists below.
    const auto first_edge = static_cast<std::uint32_t>(entities.edges.size());
    for (int i = 0; i < segments; ++i) {
        // The last vertex stops one step short of the full turn, at 345 degrees for 24 segments,
        // so the start is not duplicated.
        const double angle = 2 * std::numbers::pi * i / segments;
        entities.vertices.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    }
    AddRing(entities, first, static_cast<std::uint32_t>(segments));
    auto curve = std::make_unique<schema::CurveT>();
    for (int i = 0; i < segments; ++i) curve->edges.push_back(first_edge + static_cast<std::uint32_t>(i));
    curve->is_arc = true;
    curve->center = std::make_unique<schema::Vec3>(0, 0, 0);
    curve->radius = radius;
    curve->normal = std::make_unique<schema::Vec3>(0, 0, 1);
    curve->x_axis = std::make_unique<schema::Vec3>(1, 0, 0);
    curve->start_angle = 0;
    curve->end_angle = 2 * std::numbers::pi;
    curve->is_circle = true;
    entities.curves.push_back(std::move(curve));
}

void AddPlacement(schema::EntitiesT& entities, std::uint32_t definition, bool is_group,
                  const std::array<double, 12>& transform) {
    auto placement = std::make_unique<schema::PlacementT>();
    // The index is not checked, so a test can place a missing definition or make one place itself.
    placement->definition = definition;
    placement->is_group = is_group;
    placement->transform.assign(transform.begin(), transform.end());
    entities.placements.push_back(std::move(placement));
}

std::string DecodeError(std::span<const std::uint8_t> bytes) {
    const auto decoded = project::DecodeProject(bytes);
    return decoded ? std::string() : decoded.error();
}

std::string GeometryError(const schema::ProjectT& project) {
    // The root below is a view into these bytes, which must outlive it.
    const std::vector<std::uint8_t> bytes = Pack(project);
    const schema::Project& root = *schema::GetSizePrefixedProject(bytes.data());
    // Covers the root context only; faults inside definitions need DecodeError.
    return project::ValidateProjectGeometry(*root.entities(), root).value_or("");
}

}  // namespace project_test
