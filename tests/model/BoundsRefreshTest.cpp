// The bounds refresh at commit, undo, redo, abort and scope revert revisits
// only what the change logs name in contexts too large to recompute whole.
// After every step of seeded random editing its boxes must equal those of a
// whole recompute: the box of every listed live edge, face, group and
// instance and every context's own and total box. The grids are large enough that the revisiting path is the one
// taken; moves of existing vertices and edge splits make it follow the links
// from vertices to edges and from edges to edge uses. The context a changed
// slot concerns is found through the index of listing contexts, which must
// name after every step the context a search of all lists finds.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"

namespace {

using Point = cgmath::Point3<double>;
using model::detail::EntityList;
using model::detail::ModelState;

// An n x n grid of unit squares at (x0, y0) in `context`, sharing vertices and
// edges: (n + 1)^2 vertices, 2n(n + 1) edges, n^2 faces.
void AddGrid(model::ModelBuilder& builder, const model::Entities& context, int n, double x0, double y0) {
    std::vector<model::Vertex> corners;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) corners.push_back(builder.AddVertex(context, {x0 + x, y0 + y, 0}));
    }
    const auto corner = [&](int x, int y) { return corners[static_cast<std::size_t>(y * (n + 1) + x)]; };
    std::vector<model::Edge> along_x;  // y * n + x
    std::vector<model::Edge> along_y;  // x * n + y
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x < n; ++x) along_x.push_back(builder.AddEdge(context, corner(x, y), corner(x + 1, y)));
    }
    for (int x = 0; x <= n; ++x) {
        for (int y = 0; y < n; ++y) along_y.push_back(builder.AddEdge(context, corner(x, y), corner(x, y + 1)));
    }
    const auto at = [](const std::vector<model::Edge>& edges, int i) { return edges[static_cast<std::size_t>(i)]; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const model::EdgeUse ring[] = {builder.AddEdgeUse(context, at(along_x, y * n + x), false),
                                           builder.AddEdgeUse(context, at(along_y, (x + 1) * n + y), false),
                                           builder.AddEdgeUse(context, at(along_x, (y + 1) * n + x), true),
                                           builder.AddEdgeUse(context, at(along_y, x * n + y), true)};
            const model::Loop loop = builder.AddLoop(context, ring);
            builder.AddFace(context, std::span(&loop, 1));
        }
    }
}

constexpr int kRootCells = 12;  // over 1345 list entries of own geometry in the root
constexpr int kPartCells = 8;   // 609 in the placed definition

struct Scene {
    model::Model model;
    model::Entities part;  // the definition's context, placed twice in the root
};

Scene MakeScene() {
    model::ModelBuilder builder;
    AddGrid(builder, builder.GetEntities(), kRootCells, 0, 0);
    fixtures::AddSquare(builder, builder.GetEntities(), {-5, -5, 0});  // the lone square, grouped and ungrouped
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    AddGrid(builder, part.GetEntities(), kPartCells, 0, 0);
    builder.AddComponentInstance(builder.GetEntities(), "", part, cgmath::Affine3<double>::Translation({20, 0, 0}));
    // A turn of about 37 degrees about z, lifted and moved: its exact box is not its mapped box.
    const auto turned = cgmath::Affine3<double>::FromColumns({0.8, 0.6, 0}, {-0.6, 0.8, 0}, {0, 0, 1}, {0, 20, 3});
    builder.AddGroup(builder.GetEntities(), "", part, turned);
    return {fixtures::Finish(builder), part.GetEntities()};
}

// Compares the refreshed boxes with a whole recompute, then puts the refreshed
// cache back so that the next step starts from what the refresh left.
void ExpectBoxesAsWholeRecompute(ModelState& state) {
    const model::detail::EntityBoxes entity_boxes = state.entity_bounds;
    const std::vector<model::detail::ContextBoundsCache> context_boxes = state.context_bounds;
    const std::vector<std::uint8_t> own_box_sides = state.own_box_sides;
    for (std::uint64_t c = 0; c < state.contexts.size(); ++c) state.MarkContextBoundsStale(c);
    state.RefreshBounds();
    for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
        if (!state.contexts[c].live) continue;
        SCOPED_TRACE("context " + std::to_string(c));
        EXPECT_EQ(context_boxes[c].own, state.context_bounds[c].own);
        EXPECT_EQ(context_boxes[c].total, state.context_bounds[c].total);
        for (const EntityList list :
             {EntityList::Edges, EntityList::Faces, EntityList::ComponentInstances, EntityList::Groups}) {
            for (const std::uint64_t id : state.contexts[c].List(list)) {
                if (state.FindLiveSlot(model::EntityId{id}) == nullptr) continue;
                ASSERT_LT(id, entity_boxes.size());
                EXPECT_EQ(entity_boxes.Get(id), state.entity_bounds.Get(id)) << "entity " << id;
            }
        }
    }
    state.entity_bounds = entity_boxes;
    state.context_bounds = context_boxes;
    state.own_box_sides = own_box_sides;
}

// Every slot's listing context, from the index, against a search of every
// list of every context (the first that lists it; none when none does).
void ExpectListingContextsOfASearch(ModelState& state) {
    for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
        std::optional<std::uint64_t> searched;
        for (std::uint64_t c = 0; c < state.contexts.size() && !searched; ++c) {
            for (const std::vector<std::uint64_t>& list : state.contexts[c].lists) {
                if (std::binary_search(list.begin(), list.end(), id)) searched = c;
            }
        }
        ASSERT_EQ(state.ListingContext(id), searched) << "entity " << id;
    }
}

// One line inside a random cell of a grid of `cells`: a diagonal, or a line
// between the midpoints of two opposite sides (which splits both).
std::pair<Point, Point> RandomCellLine(std::mt19937& random, int cells) {
    std::uniform_int_distribution<int> cell(0, cells - 1);
    const double x = cell(random);
    const double y = cell(random);
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0: return {{x, y, 0}, {x + 1, y + 1, 0}};
        case 1: return {{x + 0.5, y, 0}, {x + 0.5, y + 1, 0}};
        default: return {{x, y + 0.5, 0}, {x + 1, y + 0.5, 0}};
    }
}

template <typename T>
T Pick(std::mt19937& random, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

class Editor {
public:
    Editor(Scene& scene, std::uint32_t seed) : scene_(scene), random_(seed) {}

    // One random step; returns a label for the trace.
    std::string Step() {
        const bool in_part = std::uniform_int_distribution<int>(0, 3)(random_) == 0;
        const model::Entities context = in_part ? scene_.part : scene_.model.GetEntities();
        const int cells = in_part ? kPartCells : kRootCells;
        switch (std::uniform_int_distribution<int>(0, 9)(random_)) {
            case 0:
            case 1: {
                auto operation = Begin();
                const auto [start, end] = RandomCellLine(random_, cells);
                const bool ok = context.InsertEdge(operation, start, end, std::nullopt).has_value();
                Finish(operation, ok);
                return "insert";
            }
            case 2: {
                auto operation = Begin();
                const model::Edge edge = Pick(random_, context.GetEdges());
                const model::Edge edges[] = {edge};
                Finish(operation, context.EraseEdges(operation, edges).has_value());
                return "erase";
            }
            case 3: {
                // Moves an edge in its plane, the outer ones too, so that the own
                // box both grows and shrinks.
                auto operation = Begin();
                const model::DrawingElement edge = Pick(random_, context.GetEdges());
                std::uniform_real_distribution<double> offset(-0.3, 0.3);
                const auto move = cgmath::Affine3<double>::Translation({offset(random_), offset(random_), 0});
                Finish(operation, context.TransformEntities(operation, std::span(&edge, 1), move).has_value());
                return "move";
            }
            case 4: (void)scene_.model.Undo(); return "undo";
            case 5: (void)scene_.model.Redo(); return "redo";
            case 6: {
                // A scope moving a vertex out of the grid is reverted after a
                // committed insertion in the same operation.
                auto operation = Begin();
                const auto [start, end] = RandomCellLine(random_, cells);
                const bool ok = context.InsertEdge(operation, start, end, std::nullopt).has_value();
                {
                    model::detail::MutationWriter writer(*scene_.model.GetState());
                    const model::Vertex vertex = Pick(random_, context.GetVertices());
                    std::get<model::detail::VertexData>(writer.GetMutableSlot(vertex.GetId().value).payload).position =
                        {-50, -50, 7};
                    scene_.model.GetState()->RecordChange(operation.GetToken(), context.GetIndex(),
                                                          model::ChangeFlags::Geometry | model::ChangeFlags::Bounds);
                }
                Finish(operation, ok);
                return "insert with a reverted move";
            }
            case 7: {
                // Moves one of the part's placements: the root's nested box changes.
                auto operation = Begin();
                const model::Entities root = scene_.model.GetEntities();
                std::vector<model::DrawingElement> containers;
                for (const auto& group : root.GetGroups()) containers.push_back(group);
                for (const auto& instance : root.GetComponentInstances()) containers.push_back(instance);
                const model::DrawingElement container = Pick(random_, containers);
                std::uniform_real_distribution<double> offset(-5, 5);
                const auto move = cgmath::Affine3<double>::Translation({offset(random_), offset(random_), 1});
                Finish(operation, root.TransformEntities(operation, std::span(&container, 1), move).has_value());
                return "move a placement";
            }
            case 8: {
                // Groups the lone square when it is in the root: its vertices
                // move to the new context with their ids (and back on undo).
                const model::Entities root = scene_.model.GetEntities();
                std::vector<model::DrawingElement> square;
                for (const auto& face : root.GetFaces()) {
                    if (face.GetBounds() && face.GetBounds()->max.x < -1) square.push_back(face);
                }
                for (const auto& edge : root.GetEdges()) {
                    if (edge.GetBounds() && edge.GetBounds()->max.x < -1) square.push_back(edge);
                }
                if (square.empty()) return "no lone square to group";
                auto operation = Begin();
                Finish(operation, root.CreateGroup(operation, square).has_value());
                return "group the lone square";
            }
            default: {
                auto operation = Begin();
                const auto [start, end] = RandomCellLine(random_, cells);
                (void)context.InsertEdge(operation, start, end, std::nullopt);
                operation.Abort();
                return "aborted insert";
            }
        }
    }

private:
    model::ModelOperation Begin() { return std::move(*scene_.model.BeginOperation("Edit")); }
    static void Finish(model::ModelOperation& operation, bool ok) {
        if (ok) {
            ASSERT_TRUE(operation.Commit().has_value());
        } else {
            operation.Abort();
        }
    }

    Scene& scene_;
    std::mt19937 random_;
};

TEST(BoundsRefresh, RandomEditsKeepTheBoxesOfAWholeRecompute) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scene scene = MakeScene();
        ModelState& state = *scene.model.GetState();
        const std::size_t root_faces = scene.model.GetEntities().GetFaces().size();
        const std::size_t root_edges = scene.model.GetEntities().GetEdges().size();
        Editor editor(scene, seed);
        for (int step = 0; step < 60; ++step) {
            const std::string label = editor.Step();
            SCOPED_TRACE("step " + std::to_string(step) + ": " + label);
            ASSERT_FALSE(model::detail::ValidateModel(state, true).has_value());
            ExpectListingContextsOfASearch(state);
            ExpectBoxesAsWholeRecompute(state);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
        while (scene.model.CanUndo()) ASSERT_TRUE(scene.model.Undo().has_value());
        ExpectListingContextsOfASearch(state);
        ExpectBoxesAsWholeRecompute(state);
        EXPECT_EQ(scene.model.GetEntities().GetFaces().size(), root_faces);
        EXPECT_EQ(scene.model.GetEntities().GetEdges().size(), root_edges);
        EXPECT_EQ(scene.model.GetEntities().GetBounds(), MakeScene().model.GetEntities().GetBounds());
    }
}

}  // namespace
