// The entities a change set names per drawing context: what an edit, its undo
// and a merge of change sets list, and when a context gets no list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "fixtures/ModelFixtures.h"
#include "fixtures/SmallEdits.h"
#include "model/EdgeInsertion.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"

namespace {

using model::EntityId;

// 12 x 12 unit squares in the root (144 faces, 312 edges) and a material.
constexpr int kSide = 12;

struct Grid {
    model::Model model;
    model::Material paint;
};

// No face uses `paint` yet, so the tests decide which faces carry it and when the material comes
// into use.
Grid MakeGrid() {
    model::ModelBuilder builder;
    fixtures::AddSquareGrid(builder, builder.GetEntities(), kSide, kSide);
    const model::Material paint = builder.AddMaterial("paint", {0.5f, 0.5f, 0.5f, 1});
    return {fixtures::Finish(builder), paint};
}

// Works for any handle with GetId. The sort is needed because the expected lists are compared
// element by element with the change set's lists, which are in ascending order.
template <typename Handle>
std::vector<EntityId> Ids(const std::vector<Handle>& handles) {
    std::vector<EntityId> ids;
    for (const Handle& handle : handles) ids.push_back(handle.GetId());
    std::ranges::sort(ids);
    return ids;
}

// The faces using any of `edges`, ascending, each once.
std::vector<EntityId> FacesOf(const std::vector<model::Edge>& edges) {
    std::vector<EntityId> ids;
    for (const model::Edge& edge : edges) {
        for (const model::Face& face : edge.GetFaces()) ids.push_back(face.GetId());
    }
    std::ranges::sort(ids);
    // Neighbouring faces are reached through more than one edge: the four edges at an interior
    // vertex name two faces each, 8 mentions for 4 faces. std::unique drops only adjacent repeats,
    // so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Runs one edit as an operation of its own and returns what it recorded. An edit that returns
// false fails the test; a failed commit throws, because there is then no change set to return.
model::ModelChangeSet Commit(model::Model& model, const std::function<bool(model::ModelOperation&)>& edit) {
    auto operation = model.BeginOperation("Edit");
    EXPECT_TRUE(operation && edit(*operation));
    auto changes = operation->Commit();
    if (!changes) throw std::runtime_error(changes.error().message);
    return std::move(*changes);
}

TEST(ChangeSetEntities, EditsNameWhatTheyReach) {
    struct Case {
        std::string name;
        // Makes the change and gives the expected lists for the root.
        std::function<std::pair<model::ModelChangeSet, model::ContextEntityChanges>(Grid&)> run;
    };
    // A row of the grid has kSide + 1 = 13 vertices, so the index is 5 * 13 + 5 = 70, well away
    // from the border when counted row by row.
    const auto interior_vertex = [](const model::Model& model) { return model.GetEntities().GetVertices()[5 * (kSide + 1) + 5]; };
    const auto move_vertex = [&](Grid& grid) {
        const model::Vertex vertex = interior_vertex(grid.model);
        // The transformation takes a span of Entity, so the vertex is converted into a local that
        // outlives the call.
        const model::Entity entity = vertex;
        // The move is small against the unit squares and stays in the plane z = 0, so the faces
        // around the vertex remain flat and no edges cross.
        return Commit(grid.model, [&](model::ModelOperation& op) {
            return grid.model.GetEntities()
                .ApplyTransformation(op, std::span(&entity, 1), cgmath::Affine3<double>::Translation({0.2, 0.1, 0}))
                .has_value();
        });
    };
    // Builds the expected lists from the model's own connectivity. Calling it after the move gives
    // the right ids because moving a vertex neither adds nor replaces edges or faces.
    const auto around_vertex = [&](const model::Model& model) {
        const std::vector<model::Edge> edges = interior_vertex(model).GetEdges();
        return model::ContextEntityChanges{FacesOf(edges), Ids(edges), {}};
    };
    const Case cases[] = {
        {"painting a face names the face",
         [](Grid& grid) {
             const model::Face face = grid.model.GetEntities().GetFaces()[40];
             auto changes = Commit(grid.model, [&](model::ModelOperation& op) {
                 return face.PaintMaterial(op, grid.paint, false).has_value();
             });
             return std::pair{std::move(changes), model::ContextEntityChanges{{face.GetId()}, {}, {}}};
         }},
        {"moving a vertex names the edges ending at it and the faces using those",
         [&](Grid& grid) {
             auto changes = move_vertex(grid);
             return std::pair{std::move(changes), around_vertex(grid.model)};
         }},
        {"undoing the move names the same",
         [&](Grid& grid) {
             (void)move_vertex(grid);
             // Undo returns a change set of its own. It must list the entities its reversal
             // reaches, not come back empty because the net effect is nothing.
             auto changes = grid.model.Undo();
             EXPECT_TRUE(changes.has_value());
             return std::pair{std::move(*changes), around_vertex(grid.model)};
         }},
        {"hiding an edge names the edge and its faces",
         [&](Grid& grid) {
             const model::Edge edge = interior_vertex(grid.model).GetEdges().front();
             auto changes = Commit(grid.model, [&](model::ModelOperation& op) { return edge.SetHidden(op, true).has_value(); });
             // Only the hidden edge is listed, not the others at its vertex, while the faces on
             // both of its sides are.
             return std::pair{std::move(changes), model::ContextEntityChanges{FacesOf({edge}), {edge.GetId()}, {}}};
         }},
        {"a guide names the guide",
         [](Grid& grid) {
             // The id exists only once the edit has run, so the lambda hands the guide out through
             // this optional for use in the expected list.
             std::optional<model::Guide> guide;
             auto changes = Commit(grid.model, [&](model::ModelOperation& op) {
                 auto added = grid.model.GetEntities().AddGuide(op, {1, 2, 0}, {0, 0, 0});
                 if (added) guide = *added;
                 return added.has_value();
             });
             return std::pair{std::move(changes), model::ContextEntityChanges{{}, {}, {guide->GetId()}}};
         }},
        {"merged change sets unite their lists",
         [&](Grid& grid) {
             (void)grid.model.TakeChanges();
             // Face 0 does not touch the vertex moved below, so the two edits have separate face
             // lists and the union can be told from either one alone.
             const model::Face face = grid.model.GetEntities().GetFaces()[0];
             (void)Commit(grid.model, [&](model::ModelOperation& op) { return face.PaintMaterial(op, grid.paint, true).has_value(); });
             (void)move_vertex(grid);
             model::ContextEntityChanges expected = around_vertex(grid.model);
             // Going in at the front keeps the expected list ascending, since face 0 comes before
             // the faces around the vertex. The edge list stays as it is because painting a face
             // names no edges.
             expected.faces.insert(expected.faces.begin(), face.GetId());
             // TakeChanges hands over what the two commits gathered since the call that emptied it
             // at the start of this case.
             return std::pair{std::move(*grid.model.TakeChanges()), expected};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is built outside the case so that its root can still be queried once the edit
        // is done.
        Grid grid = MakeGrid();
        const auto [changes, expected] = c.run(grid);
        const model::ContextEntityChanges* named = changes.GetEntityChanges(grid.model.GetEntities());
        // A null pointer means the context has no list, which is not the same as an empty list, so
        // the test stops before reading it.
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->faces, expected.faces);
        EXPECT_EQ(named->edges, expected.edges);
        EXPECT_EQ(named->guides, expected.guides);
        EXPECT_EQ(fixtures::ValidationError(grid.model), "");
        // None of these edits adds or removes a face, so 12 * 12 = 144 must remain.
        EXPECT_EQ(grid.model.GetEntities().GetFaces().size(), std::size_t(kSide * kSide));
    }
}

TEST(ChangeSetEntities, WideOrMaterialChangesLeaveTheContextUnlisted) {
    struct Case {
        std::string name;
        std::function<model::ModelChangeSet(Grid&)> run;
    };
    const Case cases[] = {
        {"a material's colour may show anywhere",
         [](Grid& grid) {
             (void)Commit(grid.model, [&](model::ModelOperation& op) {
                 // Painting a face first puts the material to use in the root. This change set is
                 // dropped; only the one from the colour change is checked.
                 return grid.model.GetEntities().GetFaces()[3].PaintMaterial(op, grid.paint, false).has_value();
             });
             return Commit(grid.model,
                           [&](model::ModelOperation& op) { return grid.paint.SetColor(op, {1, 0, 0, 1}).has_value(); });
         }},
        {"painting half the faces (an eighth of faces and edges or more)",
         [](Grid& grid) {
             const std::vector<model::Face> faces = grid.model.GetEntities().GetFaces();
             return Commit(grid.model, [&](model::ModelOperation& op) {
                 // Half of the faces is 72. The grid has 144 + 312 = 456 faces and edges, an
                 // eighth of which is 57, so this edit is over the limit.
                 for (std::size_t i = 0; i < faces.size() / 2; ++i) {
                     if (!faces[i].PaintMaterial(op, grid.paint, false)) return false;
                 }
                 return true;
             });
         }},
        {"a merge with a set that lists nothing for the context",
         [](Grid& grid) {
             (void)grid.model.TakeChanges();
             (void)Commit(grid.model, [&](model::ModelOperation& op) {
                 // On its own this commit would list one face. Merged with the colour change,
                 // which has no list, the result must have none either: a list of one face would
                 // wrongly suggest that nothing else changed.
                 return grid.model.GetEntities().GetFaces()[3].PaintMaterial(op, grid.paint, false).has_value();
             });
             (void)Commit(grid.model,
                          [&](model::ModelOperation& op) { return grid.paint.SetColor(op, {0, 1, 0, 1}).has_value(); });
             return std::move(*grid.model.TakeChanges());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid = MakeGrid();
        const model::ModelChangeSet changes = c.run(grid);
        // Shows that the context was touched, so the missing list below means "anything here may
        // have changed" and not "nothing changed".
        EXPECT_NE(changes.GetContextFlags(grid.model.GetEntities()), 0);
        EXPECT_EQ(changes.GetEntityChanges(grid.model.GetEntities()), nullptr);
        EXPECT_EQ(fixtures::ValidationError(grid.model), "");
        EXPECT_EQ(grid.model.GetEntities().GetFaces().size(), std::size_t(kSide * kSide));
    }
}

}  // namespace
