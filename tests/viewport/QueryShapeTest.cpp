// Copies of one context share its query records and trees in context
// coordinates: each copy holds only its path and transform, its records are
// made in world coordinates on access, and the scene's searches answer what a
// tree over the records' world boxes answers, under turned, mirrored and
// unevenly scaled placements far from the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "fixtures/SmallEdits.h"
#include "model/BoxTree.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "viewport/BoxQueries.h"
#include "viewport/QueryScene.h"

namespace {

namespace vd = viewport::detail;
using Affine = cgmath::Affine3<double>;
using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;

std::unique_ptr<vd::QueryScene> Build(const model::Model& model) {
    auto scene = vd::BuildQueryScene(model, nullptr, nullptr);
    if (!scene) throw std::runtime_error(scene.error().message);
    return std::move(*scene);
}

// A turn about a random axis, a scale per axis (some mirrored) and a move of up to 1e4.
Affine RandomPlacement(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    Point axis{unit(random), unit(random), unit(random)};
    axis = axis / std::max(1e-3, cgmath::Length(axis));
    const double angle = 3.2 * unit(random);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const auto column = [&](double x, double y, double z, double scale) { return Point{x, y, z} * scale; };
    const double sx = 0.5 + unit(random) * 0.4, sy = (unit(random) < -0.5 ? -1 : 1) * 1.5, sz = 2 + unit(random);
    const Point a = axis;
    return Affine::FromColumns(column(t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, sx),
                               column(t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x, sy),
                               column(t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c, sz),
                               Point{unit(random), unit(random), unit(random)} * 1e4);
}

// 40 placements of a 5 x 4 grid of squares with a guide, at the root and two inside a placed group.
model::Model MakeTurnedCopies(std::mt19937& random) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddSquareGrid(builder, part.GetEntities(), 5, 4);
    builder.AddGuide(part.GetEntities(), {0, 0, 0}, {1, 1, 0});
    for (int i = 0; i < 38; ++i) builder.AddComponentInstance(root, "Part", part, RandomPlacement(random));
    const model::ComponentDefinition holder = builder.AddComponentDefinition("Group#1");
    for (int i = 0; i < 2; ++i) builder.AddComponentInstance(holder.GetEntities(), "Part", part, RandomPlacement(random));
    builder.AddGroup(root, "Group", holder, RandomPlacement(random));
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// The tree over the records' world boxes, in scene-wide order: what the scene's searches must answer.
model::detail::BoxTree WorldEdgeTree(const vd::QueryScene& scene) {
    std::vector<Box> boxes;
    for (const vd::QueryEdge edge : scene.edges) {
        Box box = Box::FromPoint(edge.world_start);
        box.Extend(edge.world_end);
        boxes.push_back(box);
    }
    model::detail::BoxTree tree;
    tree.Build(std::move(boxes));
    return tree;
}

model::detail::BoxTree WorldFaceTree(const vd::QueryScene& scene) {
    std::vector<Box> boxes;
    for (const vd::QueryFace face : scene.faces) {
        std::optional<Box> box;
        for (const auto& ring : face.loops) {
            for (const Point& point : ring) cgmath::ExtendBox(box, point);
        }
        boxes.push_back(*box);
    }
    model::detail::BoxTree tree;
    tree.Build(std::move(boxes));
    return tree;
}

TEST(QueryShape, CopiesOfAContextShareOneShapeAndKeepItWhenMoved) {
    model::Model model = fixtures::MakePlacedCopies(30);
    const auto scene = Build(model);
    std::set<const vd::QueryShape*> part_shapes;
    std::size_t part_copies = 0;
    for (const auto& geometry : scene->contexts) {
        if (geometry->path.GetContainers().empty() || geometry->edges.empty()) continue;  // the root and the group
        part_shapes.insert(geometry->shape.get());
        ++part_copies;
        EXPECT_EQ(geometry->edges.size(), 4u);
        EXPECT_EQ(geometry->faces.size(), 1u);
        EXPECT_EQ(geometry->guides.size(), 1u);
    }
    EXPECT_EQ(part_copies, 31u);  // 30 at the root, one in the group
    EXPECT_EQ(part_shapes.size(), 1u);

    // A moved copy places the same shape; its records follow the new placement.
    const model::ComponentInstance copy = model.GetEntities().GetComponentInstances().front();
    auto operation = model.BeginOperation("Move");
    ASSERT_TRUE(operation && copy.SetTransformation(*operation, Affine::Translation({100, 0, 0})).has_value());
    const auto changes = operation->Commit();
    ASSERT_TRUE(changes);
    const auto next = vd::BuildQueryScene(model, scene.get(), &*changes);
    ASSERT_TRUE(next);
    std::size_t moved = 0;
    for (const auto& geometry : (*next)->contexts) {
        if (geometry->path.GetContainers().empty() || geometry->edges.empty()) continue;
        EXPECT_EQ(geometry->shape.get(), *part_shapes.begin());
        if (geometry->path.GetContainers().front() == model::DrawingElement(copy)) {
            ++moved;
            EXPECT_EQ(geometry->transform, Affine::Translation({100, 0, 0}));
            const vd::QueryGuide guide = geometry->guides[0];
            EXPECT_EQ(guide.position, (Point{100, 0, 0}));
        }
    }
    EXPECT_EQ(moved, 1u);
}

TEST(QueryShape, SearchesUnderTurnedCopiesAnswerAsATreeOverWorldBoxes) {
    for (const unsigned seed : {3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const model::Model model = MakeTurnedCopies(random);
        const auto scene = Build(model);
        ASSERT_EQ(scene->edges.size(), 40u * 49u);
        ASSERT_EQ(scene->faces.size(), 40u * 20u);
        const model::detail::BoxTree edges = WorldEdgeTree(*scene);
        const model::detail::BoxTree faces = WorldFaceTree(*scene);
        // Queries about record points, so that most meet something.
        std::uniform_int_distribution<std::size_t> pick_edge(0, scene->edges.size() - 1);
        std::uniform_real_distribution<double> unit(-1, 1);
        std::size_t found = 0;
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const vd::QueryEdge edge = *scene->edges[pick_edge(random)];
            const Point p = edge.world_start + (edge.world_end - edge.world_start) * (0.5 + 0.5 * unit(random));
            const Point reach{std::abs(unit(random)), std::abs(unit(random)), std::abs(unit(random))};
            const Box box{p - reach, p + reach};
            const Point eye = p + Point{unit(random), unit(random), unit(random)} * 50;
            for (const bool on_faces : {false, true}) {
                const vd::SceneTrees& trees = on_faces ? scene->face_trees : scene->edge_trees;
                const vd::RootTree& roots = on_faces ? scene->face_roots : scene->edge_roots;
                const model::detail::BoxTree& world = on_faces ? faces : edges;
                const std::vector<std::uint64_t> met = vd::QueryBox(trees, roots, box);
                EXPECT_EQ(met, vd::QueryBox(world, box));
                EXPECT_EQ(vd::QueryPoint(trees, roots, p, 0.01), vd::QueryPoint(world, p, 0.01));
                EXPECT_EQ(vd::QueryRay(trees, roots, eye, p - eye, 1.5), vd::QueryRay(world, eye, p - eye, 1.5));
                found += met.size();
            }
        }
        EXPECT_GE(found, 300u);
    }
}

}  // namespace
