// The query scene: what it indexes, which occurrences an incremental rebuild
// keeps (by pointer identity), and the context containment test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"
#include "support/NearPoints.h"
#include "viewport/QueryScene.h"

namespace {

using Point = cgmath::Point3<double>;
using cgmath::Affine3;
using viewport::detail::BuildQueryScene;
using viewport::detail::QueryScene;

// Builds a scene and turns a refusal into a recorded test failure plus a null pointer, so callers
// must assert on the result before reading it. With the default null arguments there is nothing to
// reuse and the build starts from the model alone; the rebuild tests pass the previous scene and a
// change set.
std::unique_ptr<QueryScene> Build(const model::Model& model, const QueryScene* previous = nullptr,
                                  const model::ModelChangeSet* changes = nullptr) {
    auto scene = BuildQueryScene(model, previous, changes);
    // ADD_FAILURE records the error but does not leave the function, so the return below still has
    // to cover the failed case.
    if (!scene) ADD_FAILURE() << scene.error().message;
    return scene ? std::move(*scene) : nullptr;
}

// Runs the model's own validation on its current state and reports the error text on failure. The
// tests call it after building or editing a model, so that a scene expectation is not met on a
// broken model.
void ExpectValid(const model::Model& model) {
    const std::optional<model::ModelError> error = model::detail::ValidateModel(*model.GetState(), true);
    EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
}

TEST(QuerySceneBuilding, EmptyModelHasOneContextWithoutRecords) {
    model::ModelBuilder builder;
    const model::Model model = fixtures::Finish(builder);
    const auto scene = Build(model);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->contexts.size(), 1u);
    EXPECT_TRUE(scene->edges.empty());
    EXPECT_TRUE(scene->faces.empty());
    // The root keeps a tree of each kind even with nothing to put in it, so the tree lists run
    // parallel to the contexts. The sizes are asserted because the lines below index element 0.
    ASSERT_EQ(scene->edge_trees.size(), 1u);
    ASSERT_EQ(scene->face_trees.size(), 1u);
    EXPECT_EQ(scene->edge_trees[0].first, 0u);
    EXPECT_EQ(scene->face_trees[0].first, 0u);
    EXPECT_TRUE(scene->root_path.IsRoot());
    // The scene records which state of the model it was built from. The rebuild cases further down
    // depend on this link between a scene, a model and a revision.
    EXPECT_EQ(scene->revision, model.GetRevision());
    EXPECT_EQ(scene->serial, model.GetSerial());
}

TEST(QuerySceneBuilding, ComponentPlacedTwiceListsEachEdgeOncePerOccurrence) {
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Post");
    // The single segment and the guide are stored once, in the definition's coordinates. Both
    // instances refer to them, so differences between the occurrences below come from the
    // placements alone.
    fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {0, 0, 1});
    builder.AddGuide(definition.GetEntities(), {0, 0, 0}, {1, 0, 0});
    builder.AddComponentInstance(builder.GetEntities(), "A", definition, Affine3<double>::Translation({5, 0, 0}));
    builder.AddComponentInstance(builder.GetEntities(), "B", definition, Affine3<double>::Scaling(2, 2, 2));
    fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    const model::Model model = fixtures::Finish(builder);
    ExpectValid(model);

    const auto scene = Build(model);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->contexts.size(), 3u);  // root, then the instances by id
    ASSERT_EQ(scene->edges.size(), 6u);     // 4 square edges, then the post twice
    ASSERT_EQ(scene->faces.size(), 1u);
    // The member first is the scene-wide index of a context's first item, that is, the sum of the
    // counts before it. The root holds edges 0 to 3, so A starts at 4 and, having one edge, B
    // starts at 5. For faces the root holds index 0, so A starts at 1 although the post has no
    // face.
    EXPECT_EQ(scene->edge_trees[1].first, 4u);
    EXPECT_EQ(scene->edge_trees[2].first, 5u);
    EXPECT_EQ(scene->face_trees[1].first, 1u);
    // Both records name the same model edge; path and world coordinates are what tell the
    // occurrences apart.
    EXPECT_TRUE(scene->edges[4]->edge == scene->edges[5]->edge);
    // The segment's end (0, 0, 1) is moved by (5, 0, 0) for A and doubled for B, which gives (5,
    // 0, 1) and (0, 0, 2).
    EXPECT_EQ(scene->edges[4]->world_end, (Point{5, 0, 1}));
    EXPECT_EQ(scene->edges[5]->world_end, (Point{0, 0, 2}));
    // The path of a placed edge is the chain of placements, here just instance B, followed by the
    // edge itself as the leaf.
    EXPECT_EQ(scene->edges[5]->path.GetContainers().size(), 1u);
    EXPECT_TRUE(scene->edges[5]->path.GetLeaf().has_value());
    // Guides keep the leafless path and get the linear part only, unnormalised.
    ASSERT_EQ(scene->contexts[2]->guides.size(), 1u);
    // The guide's direction (1, 0, 0) becomes (2, 0, 0) under the scale of 2. Its length therefore
    // carries the scale, and code that needs a unit direction must normalise it.
    EXPECT_EQ(scene->contexts[2]->guides[0].direction, (Point{2, 0, 0}));
    EXPECT_FALSE(scene->contexts[2]->guides[0].path.GetLeaf().has_value());
    // Unlike a direction, a guide's position takes the translation as well, so the origin lands on
    // (5, 0, 0) in A.
    EXPECT_EQ(scene->contexts[1]->guides[0].position, (Point{5, 0, 0}));
}

TEST(QuerySceneBuilding, FaceRecordsCarryWorldRingsAndExactBoxes) {
    fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    const auto scene = Build(nested.model);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->faces.size(), 1u);
    const viewport::detail::QueryFace& face = *scene->faces[0];
    // Two containers mean that the placements of both levels must be combined to reach world
    // coordinates; applying only the inner or only the outer one would miss the ring expected
    // below.
    EXPECT_EQ(face.path.GetContainers().size(), 2u);
    // The unit square scaled by 2, lifted by 1, turned a quarter about +Z and moved by 10 in x.
    near_points::ExpectPointsNear(face.loops[0], {{10, 0, 1}, {10, 2, 1}, {8, 2, 1}, {8, 0, 1}}, 1e-12);
    // The only face sits in the last context, so its tree is the last one. Item numbers passed to
    // ItemBox are local to the tree: 0 here is this context's first face.
    const viewport::detail::ContextTree faces = scene->face_trees.back();
    ASSERT_EQ(faces.tree->ItemBoxes().size(), 1u);
    const cgmath::BBox3<double> box = faces.ItemBox(0);
    // The box spans the four ring corners checked above: x from 8 to 10, y from 0 to 2, and no
    // thickness at z = 1. The tolerance leaves room for rounding in the turn.
    near_points::ExpectPointNear(box.min, {8, 0, 1}, 1e-12);
    near_points::ExpectPointNear(box.max, {10, 2, 1}, 1e-12);
}

TEST(QuerySceneBuilding, ModelWithoutStateIsRefusedWithTheModelMessage) {
    model::Model model = fixtures::MakeUnitSquare().model;
    // Moving the model out leaves the variable without a state, which is the condition under test.
    // The new owner is not used for anything else.
    const model::Model taken = std::move(model);
    // Called directly and not through Build, which would record the expected refusal as a test
    // failure.
    const auto scene = BuildQueryScene(model, nullptr, nullptr);  // NOLINT(bugprone-use-after-move)
    ASSERT_FALSE(scene.has_value());
    EXPECT_EQ(scene.error().code, 0);
    // The text is compared with what the path API reports for the same model, so the two must
    // agree and the wording is not repeated here.
    EXPECT_EQ(scene.error().message, model::InstancePath::Root(model).error().message);
}

// ---------------------------------------------------------------------------
// Incremental rebuilds
// ---------------------------------------------------------------------------

// Root: a unit square. Group "G" (x + 5) and group "H" (x + 10), each with its own
// unit square. Component "C" placed by instances I1 (y + 5) and I2 (y + 10), with
// one edge. Occurrence order: root, I1, I2, G, H.
struct Workshop {
    model::Model model;
    model::Face root_face;
    model::Edge root_edge;
    model::Group g;
    model::Group h;
    model::ComponentInstance i1;
    model::ComponentInstance i2;
    // The definition placed by g. Editing its entities touches G's context alone, because H places
    // a definition of its own.
    model::ComponentDefinition g_definition;
};

// Builds the model described above and returns it with handles for the edits. The totals that the
// rebuild cases start from follow from it: 4 root edges, one for each of I1 and I2, and 4 each for
// G and H make 14 edges, and the three squares make 3 faces.
Workshop MakeWorkshop() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Face root_face = fixtures::AddSquare(builder, root, {0, 0, 0});
    const model::ComponentDefinition g_definition = builder.AddComponentDefinition("G");
    fixtures::AddSquare(builder, g_definition.GetEntities(), {0, 0, 0});
    const model::ComponentDefinition h_definition = builder.AddComponentDefinition("H");
    fixtures::AddSquare(builder, h_definition.GetEntities(), {0, 0, 0});
    const model::ComponentDefinition c_definition = builder.AddComponentDefinition("C");
    fixtures::AddSegment(builder, c_definition.GetEntities(), {0, 0, 0}, {1, 0, 0});
    // The groups are added before the instances, yet the scene lists I1 and I2 first. The
    // occurrence constants below follow the scene's order, not the order of these calls.
    const model::Group g = builder.AddGroup(root, "G", g_definition, Affine3<double>::Translation({5, 0, 0}));
    const model::Group h = builder.AddGroup(root, "H", h_definition, Affine3<double>::Translation({10, 0, 0}));
    const model::ComponentInstance i1 =
        builder.AddComponentInstance(root, "I1", c_definition, Affine3<double>::Translation({0, 5, 0}));
    const model::ComponentInstance i2 =
        builder.AddComponentInstance(root, "I2", c_definition, Affine3<double>::Translation({0, 10, 0}));
    model::Model model = fixtures::Finish(builder);
    const model::Edge root_edge = root.GetEdges().front();
    // The model is moved into the result while the handles were taken before the move. The tests
    // go on using them with the moved model, so they must not depend on the address of the local
    // variable.
    return {std::move(model), root_face, root_edge, g, h, i1, i2, g_definition};
}

// Positions in the scene's context list. The expected sets and the block edit in the NaN case
// index by them, so they must change together with the layout in MakeWorkshop.
constexpr std::size_t kRoot = 0, kI1 = 1, kI2 = 2, kG = 3, kH = 4;

// Applies one edit and returns the change set the rebuild gets (or none); the
// previous scene may be altered before the rebuild.
using Edit = std::function<std::optional<model::ModelChangeSet>(Workshop&, QueryScene&)>;

// Runs one named operation: begin, body, commit. A refused begin or commit is recorded as a
// failure and gives no change set. The body returns void because the ASSERT macros need that; a
// failed ASSERT inside it leaves only the body, and the commit still follows.
std::optional<model::ModelChangeSet> Commit(model::Model& model, const char* name,
                                            const std::function<void(model::ModelOperation&)>& body) {
    auto operation = model.BeginOperation(name);
    if (!operation) {
        ADD_FAILURE() << operation.error().message;
        return std::nullopt;
    }
    body(*operation);
    auto changes = operation->Commit();
    if (!changes) {
        ADD_FAILURE() << changes.error().message;
        return std::nullopt;
    }
    return std::move(*changes);
}

// Each case builds a scene, edits the model and rebuilds from the old scene. A context that was
// kept is the same object in both scenes, so comparing pointers tells reuse from a rebuild that
// produced equal contents.
TEST(QuerySceneRebuild, KeepsExactlyTheOccurrencesWhoseContextAndTransformAreUnchanged) {
    struct Case {
        const char* name;
        Edit edit;
        // Occurrences expected to be new objects; those not listed must be the very objects of the
        // previous scene.
        std::vector<std::size_t> rebuilt;
        std::size_t edges;  // scene-wide edge count after the edit
    };
    // The new edge runs from x = 2 to x = 3, clear of G's unit square, so it adds one edge and no
    // face: the scene goes from 14 edges to 15 and stays at 3 faces.
    const auto insert_in_g = [](Workshop& w, QueryScene&) {
        return Commit(w.model, "Draw", [&](model::ModelOperation& op) {
            ASSERT_TRUE(w.g_definition.GetEntities().InsertEdge(op, {2, 0, 0}, {3, 0, 0}, std::nullopt).has_value());
        });
    };
    const Case cases[] = {
        {"geometry in one group's context", insert_in_g, {kG}, 15},
        {"paint in the root",
         [](Workshop& w, QueryScene&) {
             // The painted face belongs to the root, so the root's context is renewed. The placed
             // contexts keep their objects, and painting changes no edge count.
             return Commit(w.model, "Paint", [&](model::ModelOperation& op) {
                 ASSERT_TRUE(w.root_face.PaintColor(op, model::Color{1, 0, 0, 1}, false).has_value());
             });
         },
         {kRoot},
         14},
        {"hiding an edge",
         [](Workshop& w, QueryScene&) {
             // An empty set: hiding renews no context, and the hidden edge stays listed, as the
             // count of 14 shows. Whether hidden items matter is therefore left to whoever queries
             // the scene.
             return Commit(w.model, "Hide", [&](model::ModelOperation& op) {
                 ASSERT_TRUE(w.root_edge.SetHidden(op, true).has_value());
             });
         },
         {},
         14},
        {"moving one instance",
         [](Workshop& w, QueryScene&) {
             // I1 places the same definition as I2 but keeps its object, because neither its
             // context nor its own transform changed.
             return Commit(w.model, "Move", [&](model::ModelOperation& op) {
                 ASSERT_TRUE(w.i2.SetTransformation(op, Affine3<double>::Translation({0, 20, 0})).has_value());
             });
         },
         {kI2},
         14},
        {"a NaN in the previous transform",
         [](Workshop& w, QueryScene& previous) {
             // A NaN compares unequal even to itself, so an unchanged transform cannot be
             // recognised by comparison. The context is copied first, which leaves the shared
             // original as it was.
             auto copy = std::make_shared<viewport::detail::QueryGeometry>(*previous.contexts[kH]);
             copy->transform.m[3] = std::numeric_limits<double>::quiet_NaN();
             // The scene's one block, with the copy in its place, marked as a block with such a transform.
             auto block = std::make_shared<viewport::detail::QueryBlock>(*previous.blocks.blocks.front());
             block->contexts[kH] = copy;
             // The flag marks the block as holding a transform that must not be reused by
             // comparison; the edited block has to carry it along with the NaN.
             block->rebuild_always = true;
             previous.blocks.blocks.front() = block;
             // Hiding an edge rebuilds nothing by itself, as the case above shows, so the renewal
             // of H can only come from the altered transform and its flag.
             return Commit(w.model, "Hide", [&](model::ModelOperation& op) {
                 ASSERT_TRUE(w.root_edge.SetHidden(op, true).has_value());
             });
         },
         {kH},
         14},
        {"no change set",
         [&](Workshop& w, QueryScene& previous) -> std::optional<model::ModelChangeSet> {
             (void)insert_in_g(w, previous);
             // The edit is committed but its change set is withheld. Without it the rebuild cannot
             // tell what changed, so it must renew all five contexts; 15 edges show that it read
             // the edited model.
             return std::nullopt;
         },
         {kRoot, kI1, kI2, kG, kH},
         15},
        {"a change set of another model",
         [&](Workshop& w, QueryScene& previous) {
             // A second model with the same contents and the same edit. Its change set looks
             // fitting but describes another model, so nothing of the previous scene may be kept
             // on its word.
             Workshop other = MakeWorkshop();
             (void)insert_in_g(w, previous);
             return insert_in_g(other, previous);
         },
         {kRoot, kI1, kI2, kG, kH},
         15},
        {"the full-rebuild flag",
         [&](Workshop& w, QueryScene& previous) {
             const std::optional<model::ModelChangeSet> changes = insert_in_g(w, previous);
             // Repeats the state and both revisions of the real change set and sets the
             // full-rebuild flag. The set would otherwise connect to the previous scene, so the
             // flag alone must force all five contexts to be renewed.
             return model::ModelChangeSet(w.model.GetState(), changes->GetBaseRevision(), changes->GetRevision(), true,
                                          0x01, {}, {});
         },
         {kRoot, kI1, kI2, kG, kH},
         15},
        {"a revision gap",
         [&](Workshop& w, QueryScene& previous) {
             (void)Commit(w.model, "Hide", [&](model::ModelOperation& op) {
                 ASSERT_TRUE(w.root_edge.SetHidden(op, true).has_value());
             });
             // The first commit's change set was dropped, so this one starts at a revision later
             // than the previous scene's. The step between them is unknown to the rebuild, and
             // reuse would risk stale contexts.
             return insert_in_g(w, previous);
         },
         {kRoot, kI1, kI2, kG, kH},
         15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits change the model and may alter the previous scene, so each case starts from a
        // fresh pair.
        Workshop workshop = MakeWorkshop();
        std::unique_ptr<QueryScene> previous = Build(workshop.model);
        ASSERT_TRUE(previous);
        ASSERT_EQ(previous->contexts.size(), 5u);
        ASSERT_EQ(previous->edges.size(), 14u);
        // The order matters: the previous scene must exist before the edit, so that it shows the
        // old state when the rebuild compares against it.
        const std::optional<model::ModelChangeSet> changes = c.edit(workshop, *previous);
        const auto next = Build(workshop.model, previous.get(), changes ? &*changes : nullptr);
        ASSERT_TRUE(next);
        ASSERT_EQ(next->contexts.size(), 5u);
        EXPECT_EQ(next->edges.size(), c.edges);
        EXPECT_EQ(next->faces.size(), 3u);
        EXPECT_EQ(next->revision, workshop.model.GetRevision());
        for (std::size_t k = 0; k < 5; ++k) {
            const bool rebuilt = std::find(c.rebuilt.begin(), c.rebuilt.end(), k) != c.rebuilt.end();
            // Checks both directions at once: a listed context must have a new pointer, and an
            // unlisted one must have the old pointer.
            EXPECT_EQ(next->contexts[k] != previous->contexts[k], rebuilt) << "occurrence " << k;
        }
        // The scene-wide lists read the new scene's own contexts.
        std::size_t at = 0;
        // The scene-wide list is the contexts' edges laid end to end, so one running index walks
        // it. This must hold for mixtures of kept and renewed contexts too, where a list still
        // tied to the old scene would show outdated paths or points.
        for (const auto& geometry : next->contexts) {
            for (const auto& edge : geometry->edges) {
                const auto listed = next->edges[at++];
                EXPECT_TRUE(listed->edge == edge.edge && listed->path == edge.path);
                EXPECT_EQ(listed->world_start, edge.world_start);
            }
        }
        ExpectValid(workshop.model);
    }
}

TEST(QuerySceneRebuild, MovedInstanceRecordsFollowTheNewPlacement) {
    Workshop workshop = MakeWorkshop();
    const auto previous = Build(workshop.model);
    const auto changes = Commit(workshop.model, "Move", [&](model::ModelOperation& op) {
        ASSERT_TRUE(workshop.i1.SetTransformation(op, Affine3<double>::Translation({0, 7, 0})).has_value());
    });
    ASSERT_TRUE(changes);
    const auto next = Build(workshop.model, previous.get(), &*changes);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->contexts[kI1]->edges.size(), 1u);
    // The definition's edge starts at the origin, so its world start equals the instance's
    // translation, now 7 in y where it was 5.
    EXPECT_EQ(next->contexts[kI1]->edges[0].world_start, (Point{0, 7, 0}));
    EXPECT_EQ(next->contexts[kI1]->transform, Affine3<double>::Translation({0, 7, 0}));
    // The previous scene is untouched.
    EXPECT_EQ(previous->contexts[kI1]->edges[0].world_start, (Point{0, 5, 0}));
    ExpectValid(workshop.model);
}

// ---------------------------------------------------------------------------
// Context containment
// ---------------------------------------------------------------------------

TEST(QuerySceneContext, NestedItemsLieInsideTheirAncestorsOnly) {
    Workshop workshop = MakeWorkshop();
    const auto scene = Build(workshop.model);
    ASSERT_TRUE(scene);
    const model::InstancePath root = *model::InstancePath::Root(workshop.model);
    // A context is named by a path without a leaf: the root followed by the group. Items add their
    // own leaf after such a chain.
    const model::InstancePath group_path = *root.Append(workshop.g);
    const model::InstancePath& group_face = scene->contexts[kG]->faces[0].path;
    const model::InstancePath root_edge = *root.AttachLeaf(workshop.root_edge);
    const model::InstancePath other_group_edge = scene->contexts[kH]->edges[0].path;
    struct Case {
        const char* name;
        // The cases hold references, so the paths must outlive the table; that is why they are
        // kept in named variables above.
        const model::InstancePath& item;
        const model::InstancePath& context;
        bool inside;
    };
    // The expectations fit a prefix rule: an item is inside when its chain of containers begins
    // with the context's chain. The root's chain is empty and so contains the group face, while
    // the root itself, having no containers, is not inside G.
    const Case cases[] = {
        {"group face in the root", group_face, root, true},
        {"group face in its group", group_face, group_path, true},
        {"root edge in a group", root_edge, group_path, false},
        {"edge of another group", other_group_edge, group_path, false},
        {"the root in a group", root, group_path, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(viewport::detail::IsInsideContext(c.item, c.context), c.inside);
    }
}

TEST(QuerySceneContext, ItemsOfANestedGroupLieInsideTheRootPath) {
    fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    const auto scene = Build(nested.model);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->edges.size(), 4u);
    EXPECT_EQ(scene->edges[0]->path.GetContainers().size(), 2u);
    // Containment is not limited to direct children: the edge lies two containers down and still
    // counts as inside the root.
    EXPECT_TRUE(viewport::detail::IsInsideContext(scene->edges[0]->path, *model::InstancePath::Root(nested.model)));
}

}  // namespace
