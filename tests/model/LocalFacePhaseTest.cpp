// The local face phase of edge insertion and erasure against the
// whole-context rebuild: two models take the same seeded random edits (edges
// and curves on three planes that share lines, rectangles drawn in one
// operation, so loops touch, nest and pinch; erasures; paint and hide; faces
// moved and copied onto others; undo and redo), one through the production path and one with every face
// phase forced to rediscover the whole context. After every step both must
// hold the same entity table slot for slot (so the same faces, loops, holes,
// orientations, materials, hidden flags and ids), the same lists, the same
// undo entries with their change bits, and must have answered the step alike;
// the production model must pass the strict check. A failing sequence is
// shrunk and printed as a list of steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LatticeSteps.h"
#include "ModelDifference.h"
#include "StepShrinking.h"
#include "cgmath/Affine3.h"
#include "cgmath/CoordinateLimit.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/RegionFaces.h"

namespace {

using Point = cgmath::Point3<double>;
using lattice_steps::Answer;
using lattice_steps::Grid;
using lattice_steps::On;
using model::detail::FacePhasePath;

// Group: one to three faces and what they use become a group. GroupInsert and GroupErase
// draw and erase in the first live group's own context. Nudge moves one edge
// (and the faces on it) within the first plane. Cells draws a strip of cells.
enum class Kind { Insert, Curve, Rect, Erase, Paint, Hide, Move, Copy, Undo, Redo, Cells, Group, GroupInsert, GroupErase, Nudge };
constexpr const char* kKindNames[] = {"Insert", "Curve",       "Rect",       "Erase", "Paint", "Hide",
                                      "Move",   "Copy",        "Undo",       "Redo",  "Cells", "Group",
                                      "GroupInsert", "GroupErase", "Nudge"};

// The model each sequence starts from, made by the builder as a file reader
// would: no face came from a face phase.
enum class Start { Empty, Grid, Nested, Holes, Split, Checker, Touching, StrayVertex };
constexpr const char* kStartNames[] = {"empty",        "grid",         "nested squares",   "holes",
                                       "split face",   "checkerboard", "touching squares", "stray vertex"};

struct Step {
    Kind kind;
    std::array<int, 6> a{};
};

// Sets the face phase of this thread for one scope.
class PathScope {
public:
    explicit PathScope(FacePhasePath path) : saved_(model::detail::CurrentFacePhasePath()) {
        model::detail::CurrentFacePhasePath() = path;
    }
    ~PathScope() { model::detail::CurrentFacePhasePath() = saved_; }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    FacePhasePath saved_;
};

// Builds faces from rings of points, sharing one vertex per point and one
// edge per pair of vertices, as a loaded file holds them.
class SharedRings {
public:
    SharedRings(model::ModelBuilder& builder, const model::Entities& context) : builder_(builder), root_(context) {}

    model::Vertex VertexAt(const Point& p) {
        const auto key = std::array<long, 3>{std::lround(p.x * 8), std::lround(p.y * 8), std::lround(p.z * 8)};
        const auto it = vertices_.find(key);
        if (it != vertices_.end()) return it->second;
        return vertices_.emplace(key, builder_.AddVertex(root_, p)).first->second;
    }
    // The edge between two points and whether it runs from `b` to `a`.
    std::pair<model::Edge, bool> EdgeBetween(const Point& a, const Point& b) {
        const model::Vertex va = VertexAt(a), vb = VertexAt(b);
        const auto key = std::pair{std::min(va.GetId().value, vb.GetId().value), std::max(va.GetId().value, vb.GetId().value)};
        auto it = edges_.find(key);
        if (it == edges_.end()) it = edges_.emplace(key, builder_.AddEdge(root_, va, vb)).first;
        return {it->second, it->second.GetStart().GetId() != va.GetId()};
    }
    // Outer ring first, then holes, each walked as given.
    void AddFace(const std::vector<std::vector<Point>>& rings) {
        std::vector<model::Loop> loops;
        for (const std::vector<Point>& ring : rings) {
            std::vector<model::EdgeUse> uses;
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const auto [edge, reversed] = EdgeBetween(ring[k], ring[(k + 1) % ring.size()]);
                uses.push_back(builder_.AddEdgeUse(root_, edge, reversed));
            }
            loops.push_back(builder_.AddLoop(root_, uses));
        }
        builder_.AddFace(root_, loops);
    }

private:
    model::ModelBuilder& builder_;
    model::Entities root_;
    std::map<std::array<long, 3>, model::Vertex> vertices_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, model::Edge> edges_;
};

// A square of plane `plane` from (u0, v0) to (u1, v1), counter-clockwise in
// (u, v), or clockwise with `clockwise`.
std::vector<Point> Square(int plane, double u0, double v0, double u1, double v1, bool clockwise = false) {
    std::vector<Point> ring{On(plane, u0, v0), On(plane, u1, v0), On(plane, u1, v1), On(plane, u0, v1)};
    if (clockwise) std::reverse(ring.begin(), ring.end());
    return ring;
}

void BuildStart(model::ModelBuilder& builder, Start start, const model::Entities& context) {
    SharedRings rings(builder, context);
    switch (start) {
        case Start::Empty: break;
        case Start::Grid:
            // Four by four cells of half a metre on the first plane, a row of
            // two on the third sharing the axis.
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) rings.AddFace({Square(0, 0.5 * i, 0.5 * j, 0.5 * i + 0.5, 0.5 * j + 0.5)});
            }
            for (int i = 0; i < 2; ++i) rings.AddFace({Square(2, 0.5 * i, 0, 0.5 * i + 0.5, 0.5)});
            break;
        case Start::Nested:
            // Rings of squares inside each other, the innermost whole.
            rings.AddFace({Square(0, 0, 0, 4, 4), Square(0, 0.5, 0.5, 3.5, 3.5, true)});
            rings.AddFace({Square(0, 0.5, 0.5, 3.5, 3.5), Square(0, 1, 1, 3, 3, true)});
            rings.AddFace({Square(0, 1.5, 1.5, 2.5, 2.5)});
            break;
        case Start::Holes:
            // One face with three holes: one filled, one empty, one holding a
            // face with a hole of its own.
            rings.AddFace({Square(0, 0, 0, 4, 4), Square(0, 0.5, 0.5, 1.5, 1.5, true),
                           Square(0, 2.5, 0.5, 3.5, 1.5, true), Square(0, 1, 2, 3, 3.5, true)});
            rings.AddFace({Square(0, 0.5, 0.5, 1.5, 1.5)});
            rings.AddFace({Square(0, 1, 2, 3, 3.5), Square(0, 1.5, 2.5, 2.5, 3, true)});
            break;
        case Start::Checker:
            // Three by three cells facing up and down in turn, on the first
            // plane and (a row of three) on the second.
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    rings.AddFace({Square(0, 0.5 * i, 0.5 * j, 0.5 * i + 0.5, 0.5 * j + 0.5, (i + j) % 2 == 1)});
                }
                rings.AddFace({Square(1, 0.5 * i, 0, 0.5 * i + 0.5, 0.5, i % 2 == 0)});
            }
            break;
        case Start::Touching:
            // A square whose corner lies on another's side, the two sides
            // overlapping without a shared vertex, beside a plain cell.
            rings.AddFace({Square(0, 0, 0, 1, 1)});
            rings.AddFace({Square(0, 1, 0.5, 2, 1.5)});
            rings.AddFace({Square(0, 0, 1, 0.5, 1.5)});
            break;
        case Start::StrayVertex:
            // Two cells, and a vertex of no edge on the side of one.
            rings.AddFace({Square(0, 0, 0, 0.5, 0.5)});
            rings.AddFace({Square(0, 0.5, 0, 1, 0.5)});
            rings.VertexAt(On(0, 0.25, 0));
            break;
        case Start::Split:
            // A face that an edge of its own crosses, beside ordinary cells:
            // not what its edges' regions make.
            rings.AddFace({{On(0, 0, 0), On(0, 0.5, 0), On(0, 1, 0), On(0, 1, 0.5), On(0, 0.5, 0.5), On(0, 0, 0.5)}});
            rings.EdgeBetween(On(0, 0.5, 0), On(0, 0.5, 0.5));
            rings.AddFace({Square(0, 1, 0, 1.5, 0.5)});
            rings.AddFace({Square(0, 0, 0.5, 0.5, 1)});
            break;
    }
}

void BuildStart(model::ModelBuilder& builder, Start start) { BuildStart(builder, start, builder.GetEntities()); }

// One model and the path its face phases take.
class Session {
public:
    Session(FacePhasePath path, Start start) : path_(path), model_(Build(start)) {}

    // What the step answered: "ok", "refused <code> <message> <ids>" or "nothing".
    // On the local path, a move, copy, group or nudge that leaves a context
    // marked as following its regions must not do so where the whole check
    // fails, when the context passed the whole check before the step; a
    // context that does is named in the answer.
    std::string Run(const Step& step) {
        const PathScope scope(path_);
        const model::Entities root = model_.GetEntities();
        const bool moves = step.kind == Kind::Move || step.kind == Kind::Copy || step.kind == Kind::Group ||
                           step.kind == Kind::Nudge;
        model::detail::ModelState& state = *model_.GetState();
        std::vector<std::uint64_t> passing;  // contexts marked and passing before the step
        if (path_ == FacePhasePath::Local && moves) {
            for (std::uint64_t context = 0; context < state.contexts.size(); ++context) {
                if (state.contexts[context].live && state.FacesFollowRegions(context) &&
                    model::detail::FacesAreTheirRegions(state, context)) {
                    passing.push_back(context);
                }
            }
        }
        std::string answer =
            lattice_steps::RunStep(model_, kKindNames[static_cast<int>(step.kind)], step.kind == Kind::Undo,
                                   step.kind == Kind::Redo,
                                   [&](model::ModelOperation& operation) { return Apply(operation, root, step); });
        for (const std::uint64_t context : passing) {
            if (!state.FacesFollowRegions(context)) continue;
            if (answer == "ok") ++KeptThroughMoves();
            if (!model::detail::FacesAreTheirRegions(state, context)) {
                answer += " (context " + std::to_string(context) + " kept its mark but fails the whole check)";
            }
        }
        return answer;
    }

    // Moves, copies, groupings and nudges that changed the model and after
    // which a context kept its mark, on this thread.
    static std::uint64_t& KeptThroughMoves() {
        thread_local std::uint64_t count = 0;
        return count;
    }

    const model::Model& GetModel() const { return model_; }

private:
    std::string Apply(model::ModelOperation& operation, const model::Entities& root, const Step& step) {
        const auto& a = step.a;
        switch (step.kind) {
            case Kind::Insert: return lattice_steps::InsertEdge(operation, root, a);
            case Kind::Curve: return lattice_steps::InsertCircle(operation, root, a);
            case Kind::Rect: return lattice_steps::DrawRectangle(operation, root, a);
            case Kind::Erase: return lattice_steps::EraseEdge(operation, root, a);
            case Kind::Paint: return lattice_steps::PaintFace(operation, root, a, red_);
            case Kind::Hide: {
                // A face or an edge.
                std::vector<model::DrawingElement> elements;
                if (a[2] % 2 == 0) {
                    for (const model::Face& face : root.GetFaces()) elements.push_back(face);
                } else {
                    for (const model::Edge& edge : root.GetEdges()) elements.push_back(edge);
                }
                if (elements.empty()) return "nothing";
                return Answer(elements[static_cast<std::size_t>(a[0]) % elements.size()].SetHidden(operation, a[1] % 2 == 0));
            }
            case Kind::Move:
            case Kind::Copy: {
                // A face moved or copied within its plane lands on what it meets.
                const std::optional<model::Face> face = Pick(root.GetFaces(), a[0]);
                if (!face) return "nothing";
                const std::vector<model::DrawingElement> chosen{*face};
                const auto shift =
                    cgmath::Affine3<double>::Translation(On(a[3], 0.5 * (a[1] % 5) - 1.0, 0.5 * (a[2] % 5) - 1.0));
                if (step.kind == Kind::Copy) return Answer(root.CopyEntities(operation, chosen, shift));
                return Answer(root.TransformEntities(operation, chosen, shift));
            }
            case Kind::Cells: return DrawCells(operation, root, a);
            case Kind::Group: {
                // One to three faces in list order.
                const std::vector<model::Face> faces = root.GetFaces();
                std::vector<model::DrawingElement> chosen;
                for (int k = 0; k <= a[1] % 3 && k < static_cast<int>(faces.size()); ++k) {
                    chosen.push_back(*Pick(faces, a[0] + k));
                }
                if (chosen.empty()) return "nothing";
                return Answer(root.CreateGroup(operation, chosen));
            }
            case Kind::GroupInsert: {
                const std::optional<model::Entities> group = FirstGroup(root);
                if (!group) return "nothing";
                return Answer(group->InsertEdge(operation, On(0, Grid(a[1]), Grid(a[2])), On(0, Grid(a[3]), Grid(a[4])), {}));
            }
            case Kind::GroupErase: {
                const std::optional<model::Entities> group = FirstGroup(root);
                if (!group) return "nothing";
                const std::optional<model::Edge> edge = Pick(group->GetEdges(), a[0]);
                if (!edge) return "nothing";
                const std::vector<model::Edge> chosen{*edge};
                return Answer(group->EraseEdges(operation, chosen));
            }
            case Kind::Nudge: {
                const std::optional<model::Edge> edge = Pick(root.GetEdges(), a[0]);
                if (!edge) return "nothing";
                const std::vector<model::DrawingElement> chosen{*edge};
                const auto shift =
                    cgmath::Affine3<double>::Translation(On(0, 0.25 * (a[1] % 5) - 0.5, 0.25 * (a[2] % 5) - 0.5));
                return Answer(root.TransformEntities(operation, chosen, shift));
            }
            case Kind::Undo:
            case Kind::Redo: break;
        }
        return "nothing";
    }

    // A strip of 20 to 44 by 1 to 3 cells of 0.1 m drawn edge by edge as a
    // floor plan is drawn: row by row, each cell closing as its last side is
    // drawn, so that most cells close on the outside of a network longer than
    // any loop traced outright, beside lines of many collinear edges; from
    // the near or the far corner, and over whatever the plane holds there.
    std::string DrawCells(model::ModelOperation& operation, const model::Entities& root, const std::array<int, 6>& a) {
        const int columns = 20 + 3 * (a[3] % 9);
        const int rows = 1 + a[4] % 3;
        const bool from_far_corner = a[5] % 2 == 1;
        const auto corner = [&](int x, int y) {
            if (from_far_corner) {
                x = columns - x;
                y = rows - y;
            }
            return On(a[0], Grid(a[1]) + 0.1 * x, Grid(a[2]) + 0.1 * y);
        };
        const auto draw = [&](int x0, int y0, int x1, int y1) {
            return Answer(root.InsertEdge(operation, corner(x0, y0), corner(x1, y1), {}));
        };
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                std::string answer = "ok";
                if (y == 0 && answer == "ok") answer = draw(x, y, x + 1, y);
                if (x == 0 && answer == "ok") answer = draw(x, y, x, y + 1);
                if (answer == "ok") answer = draw(x, y + 1, x + 1, y + 1);
                if (answer == "ok") answer = draw(x + 1, y, x + 1, y + 1);
                if (answer != "ok") return answer;
            }
        }
        return "ok";
    }

    model::Model Build(Start start) {
        model::ModelBuilder builder;
        red_ = builder.AddMaterial("Red", {1, 0, 0, 1});
        BuildStart(builder, start);
        return fixtures::Finish(builder);
    }

    // Item `index` of `items`, counted round; empty for no items.
    template <typename T>
    static std::optional<T> Pick(const std::vector<T>& items, int index) {
        if (items.empty()) return std::nullopt;
        return items[static_cast<std::size_t>(index) % items.size()];
    }

    // The context of the first live group of the root, if any.
    std::optional<model::Entities> FirstGroup(const model::Entities& root) const {
        const std::vector<model::Group> groups = root.GetGroups();
        if (groups.empty()) return std::nullopt;
        return groups.front().GetDefinition().GetEntities();
    }

    FacePhasePath path_;
    model::Material red_;
    model::Model model_;
};

// The first step where the two paths part or the production model breaks.
std::optional<std::pair<std::size_t, std::string>> Replay(const std::vector<Step>& steps, Start start) {
    Session local(FacePhasePath::Local, start);
    Session reference(FacePhasePath::WholeContext, start);
    return lattice_steps::FirstParting(local, reference, steps);
}

// Mostly drawing on the first plane, the other two sharing its axes. Moves
// and copies only where `moves` asks for them; grouping, drawing inside the
// group and moving single edges only where `structure` does; strips of cells
// with `cells_weight`.
std::vector<Step> Generate(std::uint32_t seed, std::size_t count, bool moves, bool structure = false,
                           double cells_weight = 0) {
    std::mt19937 random(seed);
    const double move_weight = moves ? 3 : 0;
    const double structure_weight = structure ? 2 : 0;
    std::discrete_distribution<int> kind({40, 6, 10, 16, 3, 2, move_weight, move_weight, 6, 3, cells_weight,
                                          structure_weight, 3 * structure_weight, 2 * structure_weight,
                                          structure_weight});
    const auto picks = [](Kind k) {
        return k == Kind::Erase || k == Kind::Paint || k == Kind::Hide || k == Kind::Move || k == Kind::Copy ||
               k == Kind::Group || k == Kind::GroupErase || k == Kind::Nudge;
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) steps.push_back(lattice_steps::RandomStep<Step>(random, kind, picks));
    return steps;
}

// Seeds per run: ZELTRAV_LOCAL_FACE_SEEDS when set (a soak), else `usual`.
std::uint32_t SeedCount(std::uint32_t usual) {
    const char* text = std::getenv("ZELTRAV_LOCAL_FACE_SEEDS");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : usual;
}

// Replays the seeds' sequences from `start`, reporting each failing one
// shrunk. ZELTRAV_LOCAL_FACE_SEED_OFFSET shifts every seed (soaks side by side).
void CheckSeeds(Start start, std::uint32_t first, std::uint32_t count,
                const std::function<std::vector<Step>(std::uint32_t)>& generate) {
    if (const char* offset = std::getenv("ZELTRAV_LOCAL_FACE_SEED_OFFSET")) {
        first += static_cast<std::uint32_t>(std::strtoul(offset, nullptr, 10));
    }
    const auto replay = [start](const std::vector<Step>& candidate) { return Replay(candidate, start); };
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
        const std::vector<Step> steps = generate(seed);
        if (const auto failure = replay(steps)) {
            SCOPED_TRACE(std::string("start ") + kStartNames[static_cast<int>(start)]);
            lattice_steps::ReportFailure(seed, steps, *failure, kKindNames, replay);
        }
    }
}

// Sequences of 120 steps, with or without moves and structure edits.
std::function<std::vector<Step>(std::uint32_t)> Sequences(bool moves, bool structure) {
    return [=](std::uint32_t seed) { return Generate(seed, 120, moves, structure); };
}

// ZELTRAV_LOCAL_FACE_REPLAY runs a reported reproducer instead of the seeds,
// from the start ZELTRAV_LOCAL_FACE_START names by number (empty by default).
bool ReplayRequested() {
    const char* text = std::getenv("ZELTRAV_LOCAL_FACE_REPLAY");
    if (text == nullptr) return false;
    const char* start_text = std::getenv("ZELTRAV_LOCAL_FACE_START");
    const auto start = static_cast<Start>(start_text != nullptr ? std::atoi(start_text) : 0);
    const auto steps = step_shrinking::Parse<Step>(text, kKindNames);
    EXPECT_TRUE(steps.has_value()) << "unknown step in the replay";
    if (!steps) return true;
    const auto failure = Replay(*steps, start);
    EXPECT_FALSE(failure.has_value()) << "step " << failure->first << ": " << failure->second;
    return true;
}

// How often the production sessions' local phase finished and how often it
// handed its case to the whole-context rebuild (reported, not checked).
void ReportCounts(const model::detail::FacePhaseCounts& before) {
    const auto after = model::detail::FacePhaseCountsOfThread();
    ::testing::Test::RecordProperty("local_face_phases", std::to_string(after.local - before.local));
    ::testing::Test::RecordProperty("whole_context_face_phases", std::to_string(after.whole_context - before.whole_context));
    std::cout << "local face phases: " << after.local - before.local
              << ", handed to the whole-context rebuild: " << after.whole_context - before.whole_context
              << ", marks kept through moves: " << Session::KeptThroughMoves() << '\n';
}

TEST(LocalFacePhase, MatchesTheWholeContextRebuildAfterEveryStep) {
    if (ReplayRequested()) return;
    const auto before = model::detail::FacePhaseCountsOfThread();
    const std::uint32_t seeds = SeedCount(36);
    // The last third also moves and copies faces.
    CheckSeeds(Start::Empty, 1, seeds - seeds / 3, Sequences(false, false));
    CheckSeeds(Start::Empty, seeds - seeds / 3 + 1, seeds / 3, Sequences(true, false));
    ReportCounts(before);
}

// Networks larger than the loops and lines the local phase reads outright:
// strips of cells closing on their outside, drawn over and beside the rest.
TEST(LocalFacePhase, MatchesTheWholeContextRebuildOnLongNetworks) {
    if (ReplayRequested()) return;
    const std::uint32_t count = SeedCount(36) / 3;
    CheckSeeds(Start::Empty, 1001, count,
               [](std::uint32_t seed) { return Generate(seed, 40, seed % 4 == 0, false, 4); });
}

// Models the builder made (a loaded grid with a wall, nested squares, a face
// with holes, a face its own edge crosses), edited with moves, copies,
// grouping, drawing in the group and moved edges among the insertions and
// erasures: the contexts are checked before their first local face phase.
TEST(LocalFacePhase, MatchesTheWholeContextRebuildFromLoadedModels) {
    if (ReplayRequested()) return;
    const auto before = model::detail::FacePhaseCountsOfThread();
    const std::uint32_t seeds = SeedCount(36) / 6;
    for (const Start start :
         {Start::Grid, Start::Nested, Start::Holes, Start::Split, Start::Checker, Start::Touching, Start::StrayVertex}) {
        SCOPED_TRACE(kStartNames[static_cast<int>(start)]);
        CheckSeeds(start, 1, seeds, Sequences(false, false));
        CheckSeeds(start, 1001, seeds, Sequences(true, true));
    }
    ReportCounts(before);
}

// A loaded grid: the root is checked by its first face phase, so the first
// erase takes the local path, as does every later erase, also after undo; a
// move inside a group leaves the root local; undoing the move gives the group
// back its flag with the state it was set for.
using PhaseCounts = std::pair<std::uint64_t, std::uint64_t>;
constexpr PhaseCounts kOneLocal{1, 0};

class LoadedGridFlags : public ::testing::Test {
protected:
    LoadedGridFlags() : model_(BuildGrid()) {}

    static model::Model BuildGrid() {
        model::ModelBuilder builder;
        BuildStart(builder, Start::Grid);
        return fixtures::Finish(builder);
    }
    const model::detail::ModelState& State() const { return *model_.GetState(); }
    // Local and whole-context face phases that `edit` ran.
    template <typename Edit>
    PhaseCounts Phases(Edit&& edit) {
        const PathScope scope(FacePhasePath::Local);
        const auto before = model::detail::FacePhaseCountsOfThread();
        auto operation = model_.BeginOperation("Edit");
        EXPECT_TRUE(operation.has_value());
        EXPECT_TRUE(edit(*operation));
        EXPECT_TRUE(operation->Commit().has_value());
        const auto after = model::detail::FacePhaseCountsOfThread();
        return {after.local - before.local, after.whole_context - before.whole_context};
    }
    model::Edge EdgeAt(const model::Entities& context, Point a, Point b) const {
        for (const model::Edge& edge : context.GetEdges()) {
            const Point s = edge.GetStart().GetPosition(), e = edge.GetEnd().GetPosition();
            if ((s == a && e == b) || (s == b && e == a)) return edge;
        }
        ADD_FAILURE() << "no such edge";
        return {};
    }

    model::Model model_;
};

TEST_F(LoadedGridFlags, IsLocalFromTheFirstEditThroughUndo) {
    const model::Entities root = model_.GetEntities();
    // Opening checked nothing: the first erase checks the root before it writes.
    EXPECT_EQ(State().FollowValue(0), model::detail::ModelState::kFollowUnchecked);
    EXPECT_FALSE(State().topology.IsBuilt());
    const std::vector<model::Edge> middle{EdgeAt(root, {1, 0.5, 0}, {1, 1, 0})};
    EXPECT_EQ(Phases([&](auto& op) { return root.EraseEdges(op, middle).has_value(); }), kOneLocal);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    // The verdict was for the state the undo returns to: it stays.
    ASSERT_TRUE(model_.Undo());
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(Phases([&](auto& op) { return root.EraseEdges(op, middle).has_value(); }), kOneLocal);
    EXPECT_EQ(Phases([&](auto& op) { return root.InsertEdge(op, {0, 0, 0}, {0.5, 0.5, 0}, {}).has_value(); }),
              kOneLocal);
    EXPECT_EQ(root.GetFaces().size(), 18u);  // 16 cells, two merged, one split, and the wall's two
    EXPECT_EQ(fixtures::ValidationError(model_), "");
}

TEST_F(LoadedGridFlags, AMoveInAGroupLeavesTheRootLocal) {
    const model::Entities root = model_.GetEntities();
    const std::vector<model::DrawingElement> corner{root.GetFaces().front()};
    model::Group group;
    Phases([&](auto& op) {
        auto made = root.CreateGroup(op, corner);
        if (made) group = *made;
        return made.has_value();
    });
    const model::Entities inside = group.GetDefinition().GetEntities();
    const std::uint64_t group_context = inside.GetIndex();
    // Grouping moved geometry out of the root: its next edit checks it again.
    EXPECT_FALSE(State().FacesFollowRegions(0));
    EXPECT_EQ(Phases([&](auto& op) { return root.InsertEdge(op, {1, 1, 0}, {1.5, 1.5, 0}, {}).has_value(); }),
              kOneLocal);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    const bool grouped_follows = State().FacesFollowRegions(group_context);
    // The group's square moved by half its side within its plane: only the
    // group's context loses its flag.
    const std::vector<model::DrawingElement> square{inside.GetFaces().front()};
    Phases([&](auto& op) {
        return inside.TransformEntities(op, square, cgmath::Affine3<double>::Translation({0.25, 0, 0})).has_value();
    });
    EXPECT_FALSE(State().FacesFollowRegions(group_context));
    EXPECT_TRUE(State().FacesFollowRegions(0));
    const std::vector<model::Edge> middle{EdgeAt(root, {1, 0.5, 0}, {1, 1, 0})};
    EXPECT_EQ(Phases([&](auto& op) { return root.EraseEdges(op, middle).has_value(); }), kOneLocal);
    EXPECT_FALSE(State().FacesFollowRegions(group_context));
    // Undoing the erase and the move: the group is back as the insertion left it.
    ASSERT_TRUE(model_.Undo());
    ASSERT_TRUE(model_.Undo());
    EXPECT_EQ(State().FacesFollowRegions(group_context), grouped_follows);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(root.GetFaces().size(), 18u);  // 15 cells, one split in two, and the wall's two
    EXPECT_EQ(inside.GetFaces().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(model_), "");
}

// The flag follows the state through undo and redo: a move clears it, the
// next erase checks the moved state and sets it, and each undo or redo gives
// back the value its state had (the moved state redone is checked again).
TEST_F(LoadedGridFlags, UndoAndRedoGiveBackTheFlagOfTheirState) {
    const model::Entities root = model_.GetEntities();
    const std::vector<model::Edge> bottom{EdgeAt(root, {0.5, 0, 0}, {0.5, 0.5, 0})};
    ASSERT_EQ(Phases([&](auto& op) { return root.EraseEdges(op, bottom).has_value(); }), kOneLocal);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    // One cell moved by half its side.
    const std::vector<model::DrawingElement> far{root.GetFaces()[13]};
    Phases([&](auto& op) {
        return root.TransformEntities(op, far, cgmath::Affine3<double>::Translation({0, 0.25, 0})).has_value();
    });
    EXPECT_FALSE(State().FacesFollowRegions(0));
    const std::vector<model::Edge> middle{EdgeAt(root, {1, 0.5, 0}, {1, 1, 0})};
    // The moved state passes the check: the erase is local.
    EXPECT_EQ(Phases([&](auto& op) { return root.EraseEdges(op, middle).has_value(); }), kOneLocal);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(model_.Undo());  // the erase: the moved state, checked
    EXPECT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(model_.Undo());  // the move: the state after the first erase
    EXPECT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(model_.Redo());  // the move again: as it left the flag
    EXPECT_FALSE(State().FacesFollowRegions(0));
    ASSERT_TRUE(model_.Redo());
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(root.GetFaces().size(), 16u);  // two merges of two cells each, and the wall's two
    EXPECT_EQ(fixtures::ValidationError(model_), "");
}

// Revising the last commit (as a tool does when a length is typed) puts back
// the flag with the state: the revised insertion is local again.
TEST_F(LoadedGridFlags, RevisingTheLastCommitKeepsTheRootLocal) {
    const model::Entities root = model_.GetEntities();
    EXPECT_EQ(Phases([&](auto& op) { return root.InsertEdge(op, {0, 0, 0}, {0.5, 0.5, 0}, {}).has_value(); }),
              kOneLocal);
    const std::uint64_t revision = model_.GetRevision();
    const PathScope scope(FacePhasePath::Local);
    const auto before = model::detail::FacePhaseCountsOfThread();
    auto operation = model_.BeginOperation("Revise");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(operation->RestoreLast(revision).has_value());
    EXPECT_TRUE(State().FacesFollowRegions(0));
    ASSERT_TRUE(root.InsertEdge(*operation, {0.5, 0, 0}, {0, 0.5, 0}, {}).has_value());
    ASSERT_TRUE(operation->CommitAmend(revision).has_value());
    EXPECT_EQ(model::detail::FacePhaseCountsOfThread().local - before.local, 1u);
    EXPECT_EQ(model::detail::FacePhaseCountsOfThread().whole_context - before.whole_context, 0u);
    EXPECT_TRUE(State().FacesFollowRegions(0));
    EXPECT_EQ(root.GetFaces().size(), 19u);  // the corner cell split once, the wall's two
    EXPECT_EQ(fixtures::ValidationError(model_), "");
}

// Edges that touch or overlap away from a shared vertex, a vertex lying on an
// edge, and a face its own edge crosses: the check fails (the whole-context rebuild may re-form such
// faces from an edit far away), and an edit in them stays on the whole context.
// Each context of a made model is unchecked until its first face phase checks
// it, and then carries its own verdict: the root holds the case, a definition
// the opposite kind of start.
TEST(LocalFacePhaseCheck, TouchingEdgesAndCrossedFacesFailTheCheck) {
    const std::pair<Start, bool> cases[] = {{Start::Touching, false}, {Start::Split, false},  {Start::StrayVertex, false},
                                            {Start::Grid, true},      {Start::Nested, true}, {Start::Holes, true},
                                            {Start::Checker, true}};
    for (const auto& [start, passes] : cases) {
        SCOPED_TRACE(kStartNames[static_cast<int>(start)]);
        model::ModelBuilder builder;
        BuildStart(builder, start);
        const model::Entities part = builder.AddComponentDefinition("Part").GetEntities();
        BuildStart(builder, passes ? Start::Touching : Start::Grid, part);
        model::Model model = fixtures::Finish(builder);
        model::detail::ModelState& state = *model.GetState();
        for (const std::uint64_t context : {std::uint64_t{0}, part.GetIndex()}) {
            EXPECT_EQ(state.FollowValue(context), model::detail::ModelState::kFollowUnchecked);
            model::detail::CheckFacesFollowRegions(state, context);
        }
        EXPECT_EQ(state.FacesFollowRegions(0), passes);
        EXPECT_EQ(state.FacesFollowRegions(part.GetIndex()), !passes);
        EXPECT_EQ(model::detail::FacesAreTheirRegions(*model.GetState(), 0), passes);
        EXPECT_EQ(model::detail::FacesAreTheirRegions(*model.GetState(), part.GetIndex()), !passes);
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

// A context large enough that its check tests the edge meetings on a thread
// of its own beside the faces: each fault still fails it, once in the
// meetings (a vertex on an edge) and once in the faces (a face its own edge
// crosses), at its first check and when checked again.
TEST(LocalFacePhaseCheck, ALargeContextGetsTheSameVerdictFromEveryPart) {
    enum class Fault { None, VertexOnEdge, CrossedFace };
    const std::pair<Fault, const char*> cases[] = {
        {Fault::None, "none"}, {Fault::VertexOnEdge, "vertex on an edge"}, {Fault::CrossedFace, "crossed face"}};
    constexpr int kCells = 64;  // 8,320 edges
    for (const auto& [fault, name] : cases) {
        SCOPED_TRACE(name);
        model::ModelBuilder builder;
        SharedRings rings(builder, builder.GetEntities());
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) rings.AddFace({Square(0, 0.5 * i, 0.5 * j, 0.5 * i + 0.5, 0.5 * j + 0.5)});
        }
        if (fault == Fault::VertexOnEdge) rings.VertexAt(On(0, 0.25, 0));
        if (fault == Fault::CrossedFace) {
            rings.AddFace({{On(0, 40, 0), On(0, 40.5, 0), On(0, 41, 0), On(0, 41, 0.5), On(0, 40.5, 0.5), On(0, 40, 0.5)}});
            rings.EdgeBetween(On(0, 40.5, 0), On(0, 40.5, 0.5));
        }
        model::Model model = fixtures::Finish(builder);
        const bool passes = fault == Fault::None;
        model::detail::CheckFacesFollowRegions(*model.GetState(), 0);
        EXPECT_EQ(model.GetState()->FacesFollowRegions(0), passes);
        EXPECT_EQ(model::detail::FacesAreTheirRegions(*model.GetState(), 0), passes);
        EXPECT_EQ(model.GetEntities().GetFaces().size(), kCells * kCells + (fault == Fault::CrossedFace ? 1u : 0u));
        EXPECT_EQ(fixtures::ValidationError(model), "");
    }
}

// A vertex and an edge far out (a file may place them as far as the coordinate
// limit): the check numbers their cells without overflowing, and the far pieces,
// touching nothing, leave the verdict as it was.
TEST(LocalFacePhaseCheck, GeometryFarOutKeepsTheVerdict) {
    model::ModelBuilder builder;
    SharedRings rings(builder, builder.GetEntities());
    rings.AddFace({Square(0, 0, 0, 1, 1)});
    rings.VertexAt(On(0, cgmath::kCoordinateLimit, 0));
    rings.EdgeBetween(On(0, -cgmath::kCoordinateLimit, 5), On(0, -cgmath::kCoordinateLimit, 6));
    model::Model model = fixtures::Finish(builder);
    model::detail::CheckFacesFollowRegions(*model.GetState(), 0);
    EXPECT_TRUE(model.GetState()->FacesFollowRegions(0));
    EXPECT_TRUE(model::detail::FacesAreTheirRegions(*model.GetState(), 0));
    EXPECT_EQ(model.GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

// A face its own edge crosses is not what its regions make: the root fails the
// check and its face phases stay on the whole context.
TEST(LocalFacePhaseCheck, AFaceCrossedByItsOwnEdgeKeepsTheWholeContextPath) {
    model::ModelBuilder builder;
    BuildStart(builder, Start::Split);
    model::Model model = fixtures::Finish(builder);
    EXPECT_FALSE(model::detail::FacesAreTheirRegions(*model.GetState(), 0));
    const PathScope scope(FacePhasePath::Local);
    const auto before = model::detail::FacePhaseCountsOfThread();
    auto operation = model.BeginOperation("Draw");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(model.GetEntities().InsertEdge(*operation, {1.5, 0, 0}, {2, 0, 0}, {}).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    EXPECT_EQ(model::detail::FacePhaseCountsOfThread().whole_context - before.whole_context, 1u);
    EXPECT_FALSE(model.GetState()->FacesFollowRegions(0));
    // The edge touches the crossed face's network far from it, and the whole
    // context rebuild splits that face along its own edge.
    EXPECT_EQ(model.GetEntities().GetFaces().size(), 4u);
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

}  // namespace
