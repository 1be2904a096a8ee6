// Query geometry of a large context kept in pieces: a fresh build splits it,
// and after small edits, undo and redo an incremental build rebuilds only the
// pieces the change reaches and gives the records, their order and the tree
// item boxes of a build from scratch.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EveryTreeQueries.h"
#include "fixtures/ModelFixtures.h"
#include "fixtures/SmallEdits.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "viewport/BoxQueries.h"
#include "viewport/QueryScene.h"

namespace {

using viewport::detail::ContextTree;
using viewport::detail::QueryScene;
using Box = cgmath::BBox3<double>;

// 70 x 64 squares: 4,480 faces and 9,094 edges in the root.
model::Model MakeGrid() {
    model::ModelBuilder builder;
    // Neighbouring squares share their edges: 70 x 65 horizontal plus 71 x 64 vertical ones make
    // 4,550 + 4,544 = 9,094.
    fixtures::AddSquareGrid(builder, builder.GetEntities(), 70, 64);
    return fixtures::Finish(builder);
}

std::unique_ptr<QueryScene> Build(const model::Model& model, const QueryScene* previous = nullptr,
                                  const model::ModelChangeSet* changes = nullptr) {
    // With both pointers left null this is the build from scratch that the incremental results are
    // measured against.
    auto scene = viewport::detail::BuildQueryScene(model, previous, changes);
    // Throws because the fatal gtest assertions cannot be used in a function that returns a value.
    // The uncaught exception fails the running test with the build's message.
    if (!scene) throw std::runtime_error(scene.error().message);
    return std::move(*scene);
}

// The item box of every scene-wide index, through the per-context trees.
std::vector<std::optional<Box>> ItemBoxes(const viewport::detail::SceneTrees& trees, std::size_t count) {
    // An index that no tree covers stays empty, so a gap shows up when the two lists are compared.
    std::vector<std::optional<Box>> boxes(count);
    for (const ContextTree& tree : trees) {
        std::vector<Box> items;
        for (std::size_t i = 0; i < tree.tree->ItemBoxes().size(); ++i) items.push_back(tree.ItemBox(i));
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Item i of a tree stands for scene index first + i: a tree with first = 100 and three
            // items fills 100 to 102. An index past the end is reported and ends the walk before
            // anything is written there.
            EXPECT_LT(tree.first + i, count);
            if (tree.first + i >= count) return boxes;
            // Trees must not overlap, as a second box for an index would hide the first.
            EXPECT_FALSE(boxes[tree.first + i].has_value()) << "index " << tree.first + i << " in two trees";
            boxes[tree.first + i] = items[i];
        }
    }
    return boxes;
}

void ExpectSameScene(const QueryScene& actual, const QueryScene& expected) {
    // Sizes are compared first so that the loop can index both lists. Records are matched by
    // position, which makes their order part of the check.
    ASSERT_EQ(actual.edges.size(), expected.edges.size());
    for (std::size_t i = 0; i < actual.edges.size(); ++i) {
        const auto& a = *actual.edges[i];
        const auto& e = *expected.edges[i];
        // A wrong id is fatal: once the lists are out of step, all later comparisons would only
        // add noise. The positions below are compared exactly, without a tolerance.
        ASSERT_EQ(a.edge.GetId(), e.edge.GetId()) << "edge " << i;
        EXPECT_EQ(a.start.GetId(), e.start.GetId());
        EXPECT_EQ(a.end.GetId(), e.end.GetId());
        EXPECT_TRUE(a.path == e.path);
        EXPECT_TRUE(a.transform == e.transform);
        EXPECT_EQ(a.world_start, e.world_start);
        EXPECT_EQ(a.world_end, e.world_end);
    }
    ASSERT_EQ(actual.faces.size(), expected.faces.size());
    for (std::size_t i = 0; i < actual.faces.size(); ++i) {
        const auto& a = *actual.faces[i];
        const auto& e = *expected.faces[i];
        ASSERT_EQ(a.face.GetId(), e.face.GetId()) << "face " << i;
        EXPECT_TRUE(a.path == e.path);
        EXPECT_TRUE(a.transform == e.transform);
        EXPECT_EQ(a.loops, e.loops) << "face " << i;
    }
    // Guides are first gathered piece by piece, in the order of the pieces, and compared between
    // the two scenes. The scene-wide guide list of the actual scene is then held against that same
    // sequence.
    std::vector<viewport::detail::QueryGuide> actual_guides;
    std::vector<viewport::detail::QueryGuide> expected_guides;
    for (const auto& piece : actual.contexts) {
        for (const auto& guide : piece->guides) actual_guides.push_back(guide);
    }
    for (const auto& piece : expected.contexts) {
        for (const auto& guide : piece->guides) expected_guides.push_back(guide);
    }
    ASSERT_EQ(actual_guides.size(), expected_guides.size());
    ASSERT_EQ(actual.guides.size(), actual_guides.size());
    for (std::size_t i = 0; i < actual_guides.size(); ++i) {
        EXPECT_EQ(actual_guides[i].guide.GetId(), expected_guides[i].guide.GetId());
        EXPECT_TRUE(actual_guides[i].path == expected_guides[i].path);
        EXPECT_EQ(actual_guides[i].position, expected_guides[i].position);
        EXPECT_EQ(actual_guides[i].direction, expected_guides[i].direction);
        EXPECT_EQ(actual.guides[i]->position, actual_guides[i].position);
    }
    // Boxes are compared by scene-wide index, not tree by tree, so the two scenes may divide their
    // items among trees differently and still match.
    EXPECT_EQ(ItemBoxes(actual.edge_trees, actual.edges.size()), ItemBoxes(expected.edge_trees, expected.edges.size()));
    EXPECT_EQ(ItemBoxes(actual.face_trees, actual.faces.size()), ItemBoxes(expected.face_trees, expected.faces.size()));
}

// The incremental build after `changes`, checked against a build from scratch.
std::unique_ptr<QueryScene> BuildChecked(const model::Model& model, const QueryScene& previous,
                                         const model::ModelChangeSet& changes) {
    std::unique_ptr<QueryScene> next = Build(model, &previous, &changes);
    // The reference scene is a temporary that lives until the comparison ends. The incremental
    // scene is returned even after a mismatch, so callers look for a fatal failure themselves.
    ExpectSameScene(*next, *Build(model));
    return next;
}

TEST(QueryScenePieces, LargeContextIsSplitIntoPiecesCoveringEveryId) {
    const model::Model model = MakeGrid();
    const auto scene = Build(model);
    // The grid has 4,480 + 9,094 = 13,574 records. The checks below need many pieces to mean
    // anything, so too few ends the test.
    ASSERT_GT(scene->contexts.size(), 10U);
    EXPECT_EQ(scene->edges.size(), 9094U);
    EXPECT_EQ(scene->faces.size(), 4480U);
    // The pieces' id ranges start at 0, join without gap or overlap and run to the largest id, so
    // an entity added later with a new id still has a piece to go to.
    EXPECT_EQ(scene->contexts.front()->first_id, 0U);
    EXPECT_EQ(scene->contexts.back()->end_id, std::numeric_limits<std::uint64_t>::max());
    for (std::size_t k = 1; k < scene->contexts.size(); ++k) {
        EXPECT_EQ(scene->contexts[k]->first_id, scene->contexts[k - 1]->end_id);
        EXPECT_LE(scene->contexts[k]->edges.size() + scene->contexts[k]->faces.size(), 2048U);
    }
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

// Searches through the root trees answer what searching every piece's tree does.
TEST(QueryScenePieces, RootTreesGiveTheAnswersOfEveryTree) {
    const model::Model model = MakeGrid();
    const auto scene = Build(model);
    namespace vd = viewport::detail;
    // A fixed seed lets a failing round be repeated.
    std::mt19937 random(7);
    // The ranges stay 0.01 inside the 70 by 64 grid, so each point is over a square.
    std::uniform_real_distribution<double> along_x(0.01, 69.99);
    std::uniform_real_distribution<double> along_y(0.01, 63.99);
    std::size_t found = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const cgmath::Point3<double> p{along_x(random), along_y(random), 0};
        const Box box{p, p + cgmath::Point3<double>{1.5, 0.7, 0}};
        // The eye is 10 above the grid and a little to the side, so the ray meets the plane at p
        // on a slant. For p = (5, 5, 0) the eye is (5.3, 4.8, 10) and the direction (-0.3, 0.2,
        // -10).
        const cgmath::Point3<double> eye = p + cgmath::Point3<double>{0.3, -0.2, 10};
        for (const auto* trees : {&scene->edge_trees, &scene->face_trees}) {
            // Each list of trees has root trees of its own, and the two must be passed together.
            const vd::RootTree& roots = trees == &scene->edge_trees ? scene->edge_roots : scene->face_roots;
            const std::vector<std::uint64_t> by_point = viewport_test::QueryPointEveryTree(*trees, p, 0.01);
            // The answers are compared as whole vectors, so the order of the indices has to agree
            // too.
            EXPECT_EQ(vd::QueryPoint(*trees, roots, p, 0.01), by_point);
            EXPECT_EQ(vd::QueryBox(*trees, roots, box), viewport_test::QueryBoxEveryTree(*trees, box));
            EXPECT_EQ(vd::QueryRay(*trees, roots, eye, p - eye, 2),
                      viewport_test::QueryRayEveryTree(*trees, eye, p - eye, 2));
            found += by_point.size();
        }
    }
    // Without this, two searches that both found nothing would pass as equal. Each of the 200
    // points has to add at least one face.
    EXPECT_GE(found, 200U);  // every point lies on a face
}

TEST(QueryScenePieces, SmallEditsGiveTheRecordsOfAFullBuild) {
    for (const unsigned seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        model::Model model = MakeGrid();
        std::unique_ptr<QueryScene> scene = Build(model);
        (void)model.TakeChanges();
        // Collects the edits so far, so that a failure shows the whole sequence leading to it.
        std::string steps;
        int partial = 0;
        for (int round = 0; round < 30; ++round) {
            const std::optional<model::ModelChangeSet> changes = fixtures::SmallEditsThenChanges(model, random, steps);
            if (!changes) continue;
            SCOPED_TRACE(steps);
            // Each round builds on the scene of the last one, so an error carried over from an
            // earlier incremental build can surface here.
            std::unique_ptr<QueryScene> next = Build(model, scene.get(), &*changes);
            const std::unique_ptr<QueryScene> full = Build(model);
            ExpectSameScene(*next, *full);
            // A fatal assertion inside the helper returns only from the helper, so the test has to
            // stop itself.
            if (testing::Test::HasFatalFailure()) return;
            // A change the set names keeps most pieces as they were.
            const std::set<const viewport::detail::QueryGeometry*> before = [&] {
                std::set<const viewport::detail::QueryGeometry*> pieces;
                for (const auto& piece : scene->contexts) pieces.insert(piece.get());
                return pieces;
            }();
            // A piece counts as kept if the new scene holds the very same object. The old scene
            // must still be alive here; otherwise a new piece could get a freed address and be
            // counted by mistake.
            std::size_t kept = 0;
            for (const auto& piece : next->contexts) kept += before.contains(piece.get()) ? 1 : 0;
            // The share of kept pieces is only checked when the change set has an entry for the
            // root's entities.
            if (changes->GetEntityChanges(model.GetEntities()) != nullptr) {
                ++partial;
                EXPECT_GT(kept, next->contexts.size() / 2);
            }
            scene = std::move(next);
        }
        // At least half of the 30 rounds must have taken the branch above, or the test would say
        // little about partial rebuilds.
        EXPECT_GE(partial, 15);
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

// Copies added, moved, hidden, painted and erased, edges drawn beside them or
// in their component, undo and redo: an incremental build (which keeps the
// occurrences when no copy moved) gives the records of a build from scratch.
TEST(QueryScenePieces, EditsOfPlacedCopiesGiveTheRecordsOfAFullBuild) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        model::Model model = fixtures::MakePlacedCopies();
        std::unique_ptr<QueryScene> scene = Build(model);
        (void)model.TakeChanges();
        std::string steps;
        for (int round = 0; round < 40; ++round) {
            // The edit is added to the text before its changes are taken, so the trace below
            // includes it.
            steps += fixtures::CopyEdit(model, random) + "; ";
            const std::optional<model::ModelChangeSet> changes = model.TakeChanges();
            if (!changes) continue;
            SCOPED_TRACE(steps);
            std::unique_ptr<QueryScene> next = BuildChecked(model, *scene, *changes);
            if (testing::Test::HasFatalFailure()) return;
            // The root trees answer what searching every tree does.
            const Box everywhere{{-100, -100, -100}, {100, 100, 100}};
            // The box is meant to enclose the whole model, so a tree missing from the root trees
            // would show as a smaller count.
            EXPECT_EQ(viewport::detail::QueryBox(next->edge_trees, next->edge_roots, everywhere).size(),
                      next->edges.size());
            EXPECT_EQ(viewport::detail::QueryBox(next->face_trees, next->face_roots, everywhere).size(),
                      next->faces.size());
            ASSERT_EQ(next->guides.size(), Build(model)->guides.size());
            scene = std::move(next);
        }
    }
}

// Thousands of copies fill several blocks. Each edit's incremental build gives
// the records of a build from scratch, its scene-wide lists and searches read
// across the blocks as one list, and an edit that places no copy and reaches
// only the root (an edge drawn there, a copy painted or hidden) keeps every
// block but the root's as the same object.
TEST(QueryScenePieces, EditsBesideThousandsOfCopiesKeepTheBlocksTheyMiss) {
    namespace vd = viewport::detail;
    for (const unsigned seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        model::Model model = fixtures::MakePlacedCopies(2600);
        std::unique_ptr<QueryScene> scene = Build(model);
        // At least two blocks besides the root's are needed for the comparison of kept blocks
        // below.
        ASSERT_GE(scene->blocks.blocks.size(), 3U);
        (void)model.TakeChanges();
        std::string steps;
        int kept_rounds = 0;
        std::size_t found = 0;
        for (int round = 0; round < 24; ++round) {
            const std::string step = fixtures::CopyEdit(model, random);
            steps += step + "; ";
            const std::optional<model::ModelChangeSet> changes = model.TakeChanges();
            if (!changes) continue;
            SCOPED_TRACE(steps);
            std::unique_ptr<QueryScene> next = BuildChecked(model, *scene, *changes);
            if (testing::Test::HasFatalFailure()) return;
            // Reading the lists by scene-wide index walks the blocks as iteration does.
            std::size_t at = 0;
            // Two readings advance together: the index counter and the iterator. Both are compared
            // with the edges found by walking the pieces.
            auto listed = next->edges.begin();
            for (const auto& geometry : next->contexts) {
                for (const auto& edge : geometry->edges) {
                    // Checked before the iterator is read, since a list that ends too early must
                    // not be dereferenced.
                    ASSERT_TRUE(listed != next->edges.end());
                    const auto indexed = next->edges[at++];
                    const viewport::detail::QueryEdge iterated = *listed++;
                    ASSERT_TRUE(indexed->edge == edge.edge && indexed->path == edge.path);
                    ASSERT_TRUE(iterated.edge == edge.edge && iterated.path == edge.path);
                    ASSERT_EQ(iterated.world_end, edge.world_end);
                }
            }
            // Both readings must end exactly here, which shows that the list holds nothing beyond
            // the pieces' edges.
            ASSERT_EQ(at, next->edges.size());
            ASSERT_TRUE(listed == next->edges.end());
            // The factor 7 spreads the rounds over distant rows. Round 3 gives x = 2 * 3 + 0.5 =
            // 6.5 and y = -2 * 21 + 0.25 = -41.75.
            const cgmath::Point3<double> p{2.0 * (round % 11) + 0.5, -2.0 * (round * 7 % 230) + 0.25, 0};
            const Box box{p, p + cgmath::Point3<double>{3, 3, 0}};
            const std::vector<std::uint64_t> under = viewport_test::QueryPointEveryTree(next->face_trees, p, 0.01);
            EXPECT_EQ(vd::QueryPoint(next->face_trees, next->face_roots, p, 0.01), under);
            found += under.size();
            EXPECT_EQ(vd::QueryBox(next->edge_trees, next->edge_roots, box),
                      viewport_test::QueryBoxEveryTree(next->edge_trees, box));
            // The kind of edit is read from the start of the text that CopyEdit returns, so its
            // wording matters here. If those words change, the rounds are no longer counted and
            // the final check on kept_rounds fails.
            const bool root_only = step.starts_with("draw at the root") || step.starts_with("paint") ||
                                   step.starts_with("hide");
            // With a different number of blocks, the same position could stand for different
            // blocks, so such rounds are left out.
            if (root_only && next->blocks.blocks.size() == scene->blocks.blocks.size()) {
                ++kept_rounds;
                // Starts at 1 because block 0 holds the root, which the edit did reach.
                for (std::size_t b = 1; b < next->blocks.blocks.size(); ++b) {
                    EXPECT_EQ(next->blocks.blocks[b], scene->blocks.blocks[b]) << "block " << b;
                }
            }
            // Replaced last, as the block comparison above still reads the previous scene.
            scene = std::move(next);
        }
        // Guards against a run in which hardly any edit was confined to the root and the kept
        // blocks went unchecked.
        EXPECT_GE(kept_rounds, 4);
        EXPECT_GE(found, 10U);  // most points lie on a copy's square
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

}  // namespace
