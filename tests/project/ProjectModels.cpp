/*
 * Builds a fixed model through ModelBuilder and turns a model into comparable text. Building goes
 * from points to vertices, then edges, then loops and curves, then faces, with each step using the
 * handles the one before returned. The text replaces entity ids with positions: a context is
 * walked from vertices to placements, and later lines look up the indices that earlier ones
 * recorded. Those indices start again in each context. Output follows the model's own order, so
 * reordering builder calls changes the text.
 */
#include "ProjectModels.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <unordered_map>

#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"

namespace project_test {
namespace {

using Point = cgmath::Point3<double>;

// Turns each ring of points into one closed loop and gives all the loops to a single face. Rings
// share no vertices or edges, since each adds its own.
model::Face AddFaceWithRings(model::ModelBuilder& builder, const model::Entities& context,
                             const std::vector<std::vector<Point>>& rings, const std::optional<model::Material>& front,
                             const std::optional<model::Material>& back) {
    std::vector<model::Loop> loops;
    for (const auto& ring : rings) {
        const auto vertices = fixtures::AddVertices(builder, context, ring);
        std::vector<model::EdgeUse> uses;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            // The modulo closes the ring: four vertices give edges 0-1, 1-2, 2-3 and 3-0. Callers
            // therefore must not repeat the first point at the end.
            const model::Edge edge = builder.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()]);
            // Each edge was just created in the ring's direction, so its use is not reversed.
            uses.push_back(builder.AddEdgeUse(context, edge, false));
        }
        loops.push_back(builder.AddLoop(context, uses));
    }
    return builder.AddFace(context, loops, front, back);
}

void AddCircle(model::ModelBuilder& builder, const model::Entities& context) {
    const Point center{20, 0, 0};
    std::vector<Point> points;
    // Points lie 15 degrees apart. The loop stops at 23 because point 24 would fall on point 0
    // again; the edge loop below joins 23 back to 0 instead.
    for (int i = 0; i < 24; ++i) {
        const double angle = 2 * std::numbers::pi * i / 24;
        points.push_back(center + Point{std::cos(angle), std::sin(angle), 0});
    }
    const auto vertices = fixtures::AddVertices(builder, context, points);
    std::vector<model::Edge> edges;
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        edges.push_back(builder.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()]));
        // The same edge serves both the curve and the disc's loop, so the circle adds 24 edges
        // rather than 48.
        uses.push_back(builder.AddEdgeUse(context, edges.back(), false));
    }
    model::ModelBuilder::ArcGeometry arc;
    arc.center = center;
    arc.radius = 1;
    arc.start_angle = 0;
    // The sweep covers the whole turn and full_circle is set as well, matching the closed ring of
    // edges.
    arc.end_angle = 2 * std::numbers::pi;
    arc.full_circle = true;
    builder.AddArcCurve(context, edges, arc);
    const model::Loop loop = builder.AddLoop(context, uses);
    builder.AddFace(context, std::span(&loop, 1));
}

// Prints the name alone; colours are compared through the material lines that Describe writes.
std::string Material(const std::optional<model::Material>& material) {
    return material ? material->GetName() : std::string("-");
}

std::string DescribeContext(const model::Entities& context) {
    std::string out;
    std::unordered_map<model::EntityId, std::size_t> vertex_index, edge_index, loop_index;
    for (const model::Vertex& v : context.GetVertices()) {
        const Point p = v.GetPosition();
        // The size is read before the insertion, so the first vertex gets 0, the next 1, and so
        // on. Edges and loops are numbered the same way.
        vertex_index.emplace(v.GetId(), vertex_index.size());
        out += fmt::format("  vertex {} {} {}\n", p.x, p.y, p.z);
    }
    for (const model::Edge& e : context.GetEdges()) {
        edge_index.emplace(e.GetId(), edge_index.size());
        // at() throws if an edge refers to a vertex outside this context, so a bad reference stops
        // the test instead of printing a wrong index.
        out += fmt::format("  edge {} {} material {} soft {} smooth {} hidden {}\n", vertex_index.at(e.GetStart().GetId()),
                           vertex_index.at(e.GetEnd().GetId()), Material(e.GetMaterial()), e.IsSoft(), e.IsSmooth(),
                           e.IsHidden());
    }
    std::vector<model::EntityId> curves;
    for (const model::Edge& e : context.GetEdges()) {
        const auto curve = e.GetCurve();
        // Curves are reached through their edges, so each is met once per member edge and printed
        // only the first time. In the golden model edges 4, 5 and 6 lead to the same arc, which
        // gives one line.
        if (!curve || std::find(curves.begin(), curves.end(), curve->GetId()) != curves.end()) continue;
        curves.push_back(curve->GetId());
        out += "  curve";
        for (const model::Edge& member : curve->GetEdges()) out += fmt::format(" {}", edge_index.at(member.GetId()));
        // A plain curve prints only its edge indices; the analytic values exist for arcs alone.
        if (curve->GetKind() == model::EntityKind::ArcCurve) {
            const model::ArcCurve arc(curve->GetModelState(), curve->GetId());
            const Point c = arc.GetCenter(), n = arc.GetNormal(), x = arc.GetXAxis();
            out += fmt::format(" arc centre {} {} {} radius {} normal {} {} {} x {} {} {} angles {} {} circle {}", c.x,
                               c.y, c.z, arc.GetRadius(), n.x, n.y, n.z, x.x, x.y, x.z, arc.GetStartAngle(),
                               arc.GetEndAngle(), arc.IsCircle());
        }
        out += "\n";
    }
    // Loops are numbered before the faces because face lines refer to them by index.
    for (const model::Loop& loop : context.GetLoops()) {
        loop_index.emplace(loop.GetId(), loop_index.size());
        out += "  loop";
        for (const model::EdgeUse& use : loop.GetEdgeUses()) {
            // The sign keeps direction in the comparison: two loops over the same edges, one
            // walked backwards, give different text.
            out += fmt::format(" {}{}", use.IsReversed() ? "-" : "+", edge_index.at(use.GetEdge().GetId()));
        }
        out += "\n";
    }
    for (const model::Face& face : context.GetFaces()) {
        out += "  face";
        for (const model::Loop& loop : face.GetLoops()) out += fmt::format(" {}", loop_index.at(loop.GetId()));
        out += fmt::format(" front {} back {} hidden {}\n", Material(face.GetMaterial()), Material(face.GetBackMaterial()),
                           face.IsHidden());
    }
    for (const model::Guide& guide : context.GetGuides()) {
        const Point p = guide.GetPosition(), d = guide.GetDirection();
        out += fmt::format("  guide {} {} {} direction {} {} {}\n", p.x, p.y, p.z, d.x, d.y, d.z);
    }
    for (auto it = context.BeginContainers(); !it.AtEnd(); ++it) {
        const model::DrawingElement element = *it;
        const bool group = element.GetKind() == model::EntityKind::Group;
        const model::ComponentInstance placement(element.GetModelState(), element.GetId(), element.GetKind());
        // Both handles are built for each element, but only the one matching its kind is queried.
        const model::Group as_group(element.GetModelState(), element.GetId());
        const auto transform = group ? as_group.GetTransformation() : placement.GetTransformation();
        // The translation comes last in the printed transform: a move by (0, 0, 1) ends in "0 0
        // 1".
        out += fmt::format("  {} '{}' of '{}' material {} hidden {} transform {}\n", group ? "group" : "instance",
                           group ? as_group.GetName() : placement.GetName(),
                           group ? as_group.GetDefinition().GetName() : placement.GetDefinition().GetName(),
                           Material(group ? as_group.GetMaterial() : placement.GetMaterial()), element.IsHidden(),
                           fmt::join(transform.m, " "));
    }
    return out;
}

}  // namespace

model::Model MakeRepresentativeModel() {
    model::ModelBuilder builder(2);
    if (!builder.SetUnitSettings({2, 5, 0})) throw std::logic_error("unit settings refused");
    const model::Material brick = builder.AddMaterial("Brick", {0.8f, 0.3f, 0.2f, 1});
    const model::Material glass = builder.AddMaterial("Glass", {0.6f, 0.8f, 1, 0.5f});
    const model::ComponentDefinition outer = builder.AddComponentDefinition("Outer");
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddSquare(builder, part.GetEntities(), {0, 0, 0});
    // Outer was added first yet places Part, so a reader that resolved placements while walking
    // the definitions would meet one it had not reached.
    builder.AddComponentInstance(outer.GetEntities(), "Inner", part, cgmath::Affine3<double>::Translation({0, 0, 1}));

    const model::Entities root = builder.GetEntities();
    // The outer ring runs counterclockwise seen from +Z and the hole clockwise, so the two wind in
    // opposite directions.
    AddFaceWithRings(builder, root,
                     {{{10, 0, 0}, {14, 0, 0}, {14, 4, 0}, {10, 4, 0}}, {{11, 1, 0}, {11, 3, 0}, {13, 3, 0}, {13, 1, 0}}},
                     brick, glass);
    AddCircle(builder, root);
    const auto line = fixtures::AddVertices(builder, root, {{0, -5, 0}, {1, -5, 0}, {2, -5, 1}, {3, -5, 1}});
    // The flags stand in the order soft, smooth, hidden. Setting one per edge shows up a codec
    // that swaps two of them.
    const model::Edge soft = builder.AddEdge(root, line[0], line[1], std::nullopt, {1, 0, 0});
    const model::Edge smooth = builder.AddEdge(root, line[1], line[2], std::nullopt, {0, 1, 0});
    const model::Edge hidden = builder.AddEdge(root, line[2], line[3], brick, {0, 0, 1});
    const model::Edge polyline[] = {soft, smooth, hidden};
    builder.AddCurve(root, polyline);
    // The columns are the images of the axes followed by the translation: (1, 0, 0) turns to (0,
    // 1, 0) and then moves to (1, 3, 3).
    builder.AddGroup(root, "G", part,
                     cgmath::Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}));
    builder.AddComponentInstance(root, "I", part, cgmath::Affine3<double>::Translation({0, 5, 0}), glass, true);
    // Adds a second level of nesting: root places Outer, which places Part one unit up.
    builder.AddComponentInstance(root, "O", outer, cgmath::Affine3<double>::Identity());
    // A nonzero direction makes a guide line; the zero direction below makes a guide point.
    builder.AddGuide(root, {0, 0, 0}, {0, 1, 0});
    builder.AddGuide(root, {1, 1, 1}, {0, 0, 0});
    return fixtures::Finish(builder);
}

drawing::Camera MakeOrthographicCamera() { return drawing::Camera({5, -5, 5}, {0, 0, 0}, {0, 0, 1}, false, 30); }

std::string Describe(const model::Model& model) {
    const model::UnitSettings units = model.GetUnitSettings();
    std::string out = fmt::format("units {} {} {}\n", units.length_unit, units.decimals, units.show_unit_suffix);
    for (const model::Material& material : model.GetMaterials()) {
        const model::Color c = material.GetColor();
        out += fmt::format("material '{}' {} {} {} {}\n", material.GetName(), c.red, c.green, c.blue, c.alpha);
    }
    // Root and definitions go through the same function, so a property added there is compared in
    // both.
    out += "root\n" + DescribeContext(model.GetEntities());
    for (const model::ComponentDefinition& definition : model.GetDefinitions()) {
        out += fmt::format("definition '{}'\n", definition.GetName()) + DescribeContext(definition.GetEntities());
    }
    return out;
}

}  // namespace project_test
