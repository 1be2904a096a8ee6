// Keeping a context's mark (its faces are their regions, so edits may work
// where they are) through moves and copies of loose geometry: the re-check of
// what the operation changed against the whole-context check. On seeded
// random models (a loaded grid, loose squares on two planes, loose edges)
// moved, copied, drawn over, undone and redone, a context that passed the
// whole check before a move or copy and keeps its mark after it must pass
// the whole check after it; the re-check may fall back, never accept more.
// The same for moves that write only vertex positions, so that nothing
// joins or splits what the moved piece lands on (crossings, touching
// corners, pieces inside faces). Also the flag's history through undo and
// redo, and what the re-check refuses. ZELTRAV_MOVE_RECHECK_SEEDS sets the
// seeds per random test (60 by default) for a soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/OperationHistory.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/RegionFaces.h"

namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// A square face of side `side` with its lower corner at `corner`, in the
// plane z = corner.z (`upright`: in the plane x = corner.x instead), with
// vertices and edges of its own.
void AddSquare(model::ModelBuilder& builder, const Point& corner, double side, bool upright) {
    const model::Entities root = builder.GetEntities();
    const Point u = upright ? Point{0, side, 0} : Point{side, 0, 0};
    const Point v = upright ? Point{0, 0, side} : Point{0, side, 0};
    const model::Vertex corners[] = {builder.AddVertex(root, corner), builder.AddVertex(root, corner + u),
                                     builder.AddVertex(root, corner + u + v), builder.AddVertex(root, corner + v)};
    std::vector<model::EdgeUse> uses;
    for (int k = 0; k < 4; ++k) {
        uses.push_back(builder.AddEdgeUse(root, builder.AddEdge(root, corners[k], corners[(k + 1) % 4]), false));
    }
    const model::Loop loop = builder.AddLoop(root, uses);
    builder.AddFace(root, std::span(&loop, 1));
}

// Two by two cells of 1 m from the origin sharing their edges, loose squares
// in a row beside them (every third upright), and one loose edge.
model::Model BuildScene(int loose) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> corners;
    for (int y = 0; y <= 2; ++y) {
        for (int x = 0; x <= 2; ++x) corners.push_back(builder.AddVertex(root, {double(x), double(y), 0}));
    }
    const auto at = [&](int x, int y) { return corners[static_cast<std::size_t>(y * 3 + x)]; };
    std::vector<model::Edge> along_x, along_y;  // along_x[y * 2 + x], along_y[x * 2 + y]
    for (int y = 0; y <= 2; ++y) {
        for (int x = 0; x < 2; ++x) along_x.push_back(builder.AddEdge(root, at(x, y), at(x + 1, y)));
    }
    for (int x = 0; x <= 2; ++x) {
        for (int y = 0; y < 2; ++y) along_y.push_back(builder.AddEdge(root, at(x, y), at(x, y + 1)));
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const model::EdgeUse ring[] = {builder.AddEdgeUse(root, along_x[y * 2 + x], false),
                                           builder.AddEdgeUse(root, along_y[(x + 1) * 2 + y], false),
                                           builder.AddEdgeUse(root, along_x[(y + 1) * 2 + x], true),
                                           builder.AddEdgeUse(root, along_y[x * 2 + y], true)};
            const model::Loop loop = builder.AddLoop(root, ring);
            builder.AddFace(root, std::span(&loop, 1));
        }
    }
    for (int k = 0; k < loose; ++k) AddSquare(builder, {3.0 + 1.5 * k, 0.5, 0}, 0.5 + 0.25 * (k % 2), k % 3 == 2);
    builder.AddEdge(root, builder.AddVertex(root, {0, 4, 0}), builder.AddVertex(root, {1, 4, 0}));
    model::Model model = fixtures::Finish(builder);
    // Checked as the root's first face phase would check it.
    model::detail::CheckFacesFollowRegions(*model.GetState(), 0);
    return model;
}

// Runs `edit` in its own operation on the local path and commits it; the
// answer is whether the edit and the commit succeeded.
template <typename Edit>
bool RunEdit(model::Model& model, Edit&& edit) {
    auto operation = model.BeginOperation("Edit");
    if (!operation) return false;
    if (!edit(*operation)) {
        operation->Abort();
        return false;
    }
    return operation->Commit().has_value();
}

// Puts this thread's face phases on the local path for one scope.
class LocalPath {
public:
    LocalPath() { model::detail::CurrentFacePhasePath() = model::detail::FacePhasePath::Local; }
    ~LocalPath() { model::detail::CurrentFacePhasePath() = saved_; }
    LocalPath(const LocalPath&) = delete;
    LocalPath& operator=(const LocalPath&) = delete;

private:
    model::detail::FacePhasePath saved_ = model::detail::CurrentFacePhasePath();
};

// Moves and copies that changed the root of a model whose root passed the
// whole check before them, by whether the root kept its mark.
struct MarkTally {
    std::uint64_t kept = 0;
    std::uint64_t dropped = 0;

    // False when the root kept its mark but fails the whole check.
    bool Note(model::detail::ModelState& state) {
        if (!state.FacesFollowRegions(0)) {
            ++dropped;
            return true;
        }
        ++kept;
        return model::detail::FacesAreTheirRegions(state, 0);
    }
};

std::uint32_t SeedCount() {
    const char* text = std::getenv("ZELTRAV_MOVE_RECHECK_SEEDS");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 60;
}

// Runs `run(random, model)` for each seed on a fresh scene of two to five
// loose squares; stops at the first fatal failure.
template <typename Run>
void ForEachScene(Run&& run) {
    for (std::uint32_t seed = 1; seed <= SeedCount(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        model::Model model = BuildScene(2 + static_cast<int>(seed % 4));
        run(random, model);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A translation on a quarter-metre lattice, now and then lifted off the
// ground plane or turned a quarter round the vertical.
Affine RandomShift(std::mt19937& random) {
    std::uniform_int_distribution<int> step(-8, 8);
    std::uniform_int_distribution<int> kind(0, 9);
    const int k = kind(random);
    const Point shift{0.25 * step(random), 0.25 * step(random), k == 0 ? 0.5 : 0.0};
    if (k == 1) return Affine::Translation(shift) * Affine::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {});
    return Affine::Translation(shift);
}

TEST(MovedPartRecheck, NeverKeepsTheMarkWhereTheWholeCheckFails) {
    const LocalPath local;
    MarkTally tally;
    ForEachScene([&](std::mt19937& random, model::Model& model) {
        model::detail::ModelState& state = *model.GetState();
        const model::Entities root = model.GetEntities();
        ASSERT_TRUE(state.FacesFollowRegions(0));
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            std::uniform_int_distribution<int> kind(0, 9);
            const int k = kind(random);
            const bool passed_before = state.FacesFollowRegions(0) && model::detail::FacesAreTheirRegions(state, 0);
            bool moved = false;
            if (k <= 5) {
                // Move or copy one face (with its edges) or one edge.
                std::vector<model::DrawingElement> chosen;
                const std::vector<model::Face> faces = root.GetFaces();
                const std::vector<model::Edge> edges = root.GetEdges();
                if (k % 2 == 0 && !faces.empty()) {
                    chosen.push_back(faces[random() % faces.size()]);
                } else if (!edges.empty()) {
                    chosen.push_back(edges[random() % edges.size()]);
                }
                const Affine shift = RandomShift(random);
                moved = RunEdit(model, [&](model::ModelOperation& operation) {
                    if (k <= 2) return root.CopyEntities(operation, chosen, shift).has_value();
                    return root.TransformEntities(operation, chosen, shift).has_value();
                });
            } else if (k <= 7) {
                std::uniform_int_distribution<int> grid(-4, 16);
                const Point a{0.25 * grid(random), 0.25 * grid(random), 0};
                const Point b{0.25 * grid(random), 0.25 * grid(random), 0};
                RunEdit(model, [&](model::ModelOperation& operation) {
                    return a != b && root.InsertEdge(operation, a, b, {}).has_value();
                });
            } else if (k == 8) {
                model.Undo();
            } else {
                model.Redo();
            }
            ASSERT_EQ(fixtures::ValidationError(model), "");
            if (moved && passed_before) {
                ASSERT_TRUE(tally.Note(state)) << "kept a mark the whole check refuses";
            }
        }
    });
    std::cout << "moves and copies keeping the mark: " << tally.kept << ", dropping it: " << tally.dropped << '\n';
    // Loose squares moved beside one another are re-checked and kept often.
    EXPECT_GT(tally.kept, SeedCount());
}

// The vertices of each loose piece of a built scene: the pieces whose
// vertices no edge joins to another piece's, found by joining edge ends.
std::vector<std::vector<std::uint64_t>> LoosePieces(const model::Model& model) {
    const model::detail::ModelState& state = *model.GetState();
    const std::vector<std::uint64_t>& vertices = state.contexts[0].List(model::detail::EntityList::Vertices);
    std::map<std::uint64_t, std::uint64_t> parent;
    for (const std::uint64_t v : vertices) parent[v] = v;
    const auto root_of = [&](std::uint64_t v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    for (const std::uint64_t id : state.contexts[0].List(model::detail::EntityList::Edges)) {
        const auto& edge = std::get<model::detail::EdgeData>(state.FindSlot(model::EntityId{id})->payload);
        parent[root_of(edge.start.value)] = root_of(edge.end.value);
    }
    std::map<std::uint64_t, std::vector<std::uint64_t>> pieces;
    for (const std::uint64_t v : vertices) pieces[root_of(v)].push_back(v);
    std::vector<std::vector<std::uint64_t>> out;
    for (auto& [root, piece] : pieces) out.push_back(std::move(piece));
    return out;
}

// Moves `vertices` by `shift` in one operation, writing their positions and
// nothing else: no landing joins or splits what the moved geometry meets, so
// the re-check meets crossings, touching corners, nesting and overlaps.
void MoveVerticesRaw(model::Model& model, const std::vector<std::uint64_t>& vertices, const Point& shift) {
    auto operation = model.BeginOperation("Raw move");
    ASSERT_TRUE(operation.has_value());
    {
        model::detail::ModelState& state = *model.GetState();
        model::detail::MutationWriter writer(state);
        state.RecordChange(state.history->open_operation->token, 0, model::ChangeFlags::Geometry);
        for (const std::uint64_t v : vertices) {
            auto& data = std::get<model::detail::VertexData>(writer.GetMutableSlot(v).payload);
            data.position = data.position + shift;
        }
        writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
}

// Loose pieces (and now and then one cell of the grid, which is not loose)
// moved without landing onto, across, into and around each other: every
// state the re-check keeps the mark for passes the whole check.
TEST(MovedPartRecheck, RawMovesNeverKeepTheMarkWhereTheWholeCheckFails) {
    const LocalPath local;
    MarkTally tally;
    ForEachScene([&](std::mt19937& random, model::Model& model) {
        model::detail::ModelState& state = *model.GetState();
        const std::vector<std::vector<std::uint64_t>> pieces = LoosePieces(model);
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            std::uniform_int_distribution<int> kind(0, 9);
            const int k = kind(random);
            if (k == 9) {
                model.Undo();
                continue;
            }
            // A context passing the whole check is marked, as the check before
            // the next face phase would mark it.
            const bool passed_before = model::detail::FacesAreTheirRegions(state, 0);
            if (passed_before) state.SetFacesFollowRegions(0, true);
            std::vector<std::uint64_t> moved = pieces[random() % pieces.size()];
            if (k == 8) moved = {moved.front()};  // one vertex of a piece: its edges stretch
            // The piece's first vertex goes to a quarter-metre lattice point
            // over and around the grid, on the ground or half a metre up.
            std::uniform_int_distribution<int> target_of(-4, 12);
            std::uniform_int_distribution<int> lift(0, 5);
            const Point target{0.25 * target_of(random), 0.25 * target_of(random), lift(random) == 0 ? 0.5 : 0.0};
            const Point& first =
                std::get<model::detail::VertexData>(state.FindSlot(model::EntityId{moved.front()})->payload).position;
            MoveVerticesRaw(model, moved, target - first);
            if (passed_before) {
                ASSERT_TRUE(tally.Note(state)) << "kept a mark the whole check refuses";
            }
        }
    });
    std::cout << "raw moves keeping the mark: " << tally.kept << ", dropping it: " << tally.dropped << '\n';
    EXPECT_GT(tally.kept, SeedCount());
    EXPECT_GT(tally.dropped, SeedCount());
}

class MovedSquare : public ::testing::Test {
protected:
    MovedSquare() : model_(BuildScene(1)) {}

    const model::detail::ModelState& State() const { return *model_.GetState(); }
    // The loose square: the face with a corner at (3, 0.5).
    std::vector<model::DrawingElement> Square() const {
        for (const model::Face& face : model_.GetEntities().GetFaces()) {
            for (const model::EdgeUse& use : face.GetOuterLoop().GetEdgeUses()) {
                if (use.GetStart().GetPosition() == Point{3, 0.5, 0}) return {face};
            }
        }
        ADD_FAILURE() << "no square";
        return {};
    }
    bool Move(const std::vector<model::DrawingElement>& elements, const Point& shift) {
        return RunEdit(model_, [&](model::ModelOperation& operation) {
            return model_.GetEntities().TransformEntities(operation, elements, Affine::Translation(shift)).has_value();
        });
    }
    // Local and whole-context face phases of drawing a line.
    std::pair<std::uint64_t, std::uint64_t> Draw(const Point& a, const Point& b) {
        const auto before = model::detail::FacePhaseCountsOfThread();
        EXPECT_TRUE(RunEdit(model_, [&](model::ModelOperation& operation) {
            return model_.GetEntities().InsertEdge(operation, a, b, {}).has_value();
        }));
        const auto after = model::detail::FacePhaseCountsOfThread();
        return {after.local - before.local, after.whole_context - before.whole_context};
    }

    const LocalPath local_;
    model::Model model_;
};

// Moved beside the grid, the square keeps the root's mark, so the next line
// is local at once; undo and redo give back each state's mark.
TEST_F(MovedSquare, BesideTheGridKeepsTheMarkThroughUndoAndRedo) {
    ASSERT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(Move(Square(), {0, 1.5, 0}));
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(Draw({0, 0, 0}, {1, 1, 0}), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
    ASSERT_TRUE(model_.Undo());
    ASSERT_TRUE(model_.Undo());
    EXPECT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(model_.Redo());
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(model_.GetEntities().GetFaces().size(), 5u);  // four cells and the square
    EXPECT_EQ(fixtures::ValidationError(model_), "");
}

// Where the moved geometry lands decides: inside a cell of the grid, crossing
// its edges, joined to a corner, or standing on its own. Only the last keeps
// the mark; a fallen mark is checked again before the next face phase.
TEST_F(MovedSquare, KeepsTheMarkOnlyWhereItMeetsNothing) {
    struct Case {
        const char* name;
        Point shift;
        bool keeps;
    };
    const Case cases[] = {{"inside a cell", {-2.75, -0.25, 0}, false},
                          {"across the grid's side", {-1.25, 0, 0}, false},
                          {"on a corner of the grid", {-1, -0.5, 0}, false},
                          {"above the grid", {-2.5, 0, 0.5}, true},
                          {"far off", {10, 10, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Model fresh = BuildScene(1);
        std::swap(model_, fresh);
        ASSERT_TRUE(State().FacesFollowRegions(0));
        ASSERT_TRUE(Move(Square(), c.shift));
        EXPECT_EQ(State().FacesFollowRegions(0), c.keeps);
        if (c.keeps) {
            EXPECT_TRUE(model::detail::FacesAreTheirRegions(*model_.GetState(), 0));
        }
        EXPECT_EQ(fixtures::ValidationError(model_), "");
    }
}

}  // namespace
