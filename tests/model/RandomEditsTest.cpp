// Seeded random sequences of mixed edits on a small grid, each edit its own
// operation (committed when it succeeds, aborted when it is refused): after
// every step the model passes the strict check and every face of every
// context triangulates to its own area. A failing sequence is shrunk to a
// short list of steps that still fails, printed as the reproducer.
//
// The mix: drawing (segments, polygons, small squares that leave holes),
// erasing, grouping and exploding, copies, moves, mirrors and turns in and out
// of the plane, vertex lifts and vertex nudges that come to rest next to other
// vertices or edges (on them, inside the coincidence tolerance, just outside it
// and farther), paint, hiding, undo and redo.
//
// ZELTRAV_RANDOM_EDIT_SEEDS, ZELTRAV_RANDOM_EDIT_FIRST_SEED and
// ZELTRAV_RANDOM_EDIT_STEPS widen the run for a longer soak (how many seeds,
// from which seed, steps per seed), so that a long run can be split over
// processes; such runs report their progress on stderr.
// ZELTRAV_RANDOM_EDIT_REPLAY runs a reported reproducer instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FaceChecks.h"
#include "PolygonShapes.h"
#include "StepShrinking.h"
#include "cgmath/Affine3.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"

namespace {

using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

enum class Kind { Insert, Curve, Erase, Group, Explode, Copy, Move, Mirror, Lift, Paint, Hide, Undo, Redo, Turn, Nudge, Hole };
constexpr const char* kKindNames[] = {"Insert", "Curve", "Erase", "Group", "Explode", "Copy",  "Move",  "Mirror",
                                      "Lift",   "Paint", "Hide",  "Undo",  "Redo",    "Turn",  "Nudge", "Hole"};

// One edit: its kind and small integers that choose points, elements and
// transforms, so that a step means the same thing when replayed after others
// were left out.
struct Step {
    Kind kind;
    std::array<int, 5> a{};
};

// One step per line, as ZELTRAV_RANDOM_EDIT_REPLAY reads them.
std::string Describe(const std::vector<Step>& steps) { return step_shrinking::Describe(steps, kKindNames); }

// The steps of a description; nothing when a name is unknown.
std::optional<std::vector<Step>> Parse(const std::string& text) { return step_shrinking::Parse<Step>(text, kKindNames); }

// Grid coordinates: half metres from 0 to 6.
double Grid(int i) { return 0.5 * i; }

Transform Placement(int choice, int dx, int dy) {
    const Point shift{Grid(dx) - 1.5, Grid(dy) - 1.5, 0};
    if (choice % 3 != 2) return Transform::Translation(shift);
    // A quarter turn about the grid point (dx, dy).
    const Point centre{Grid(dx), Grid(dy), 0};
    return Transform::Translation(centre) *
           Transform::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}) * Transform::Translation(-centre);
}

// A turn by a multiple of 30 degrees about the x, y or z axis through the grid point (dx, dy, 0).
Transform Turn(int axis, int dx, int dy, int steps) {
    const double angle = std::numbers::pi / 6 * (1 + steps % 6);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Transform rotation = Transform::FromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0});
    if (axis == 1) rotation = Transform::FromColumns({1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0});
    if (axis == 2) rotation = Transform::FromColumns({c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0});
    const Point pivot{Grid(dx), Grid(dy), 0};
    return Transform::Translation(pivot) * rotation * Transform::Translation(-pivot);
}

// Distances from a vertex or an edge at which a nudged vertex comes to rest:
// on it, inside the coincidence tolerance, just outside it and well outside.
constexpr double kNudgeGaps[] = {0, 4e-10, 9e-10, 1.1e-9, 1.6e-9, 3e-9, 8e-9, 2e-8, 6e-8, 1e-7, 3e-7, 1e-6, 1e-5};

// Unit directions of a nudge, along the axes and between them.
Point NudgeDirection(int choice) {
    constexpr double h = 0.7071067811865476;
    constexpr Point kDirections[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {h, h, 0}, {-h, h, 0}, {0, -h, h}, {-1, 0, 0}};
    return kDirections[choice % 7];
}

template <typename T>
std::optional<T> Pick(const std::vector<T>& items, int choice) {
    if (items.empty()) return std::nullopt;
    return items[static_cast<std::size_t>(choice) % items.size()];
}

class Session {
public:
    Session() : model_(Build()) {}

    // Runs one step; the message of the first broken invariant, else empty.
    std::string Run(const Step& step) {
        if (step.kind == Kind::Undo || step.kind == Kind::Redo) {
            if (step.kind == Kind::Undo && model_.CanUndo()) (void)model_.Undo();
            if (step.kind == Kind::Redo && model_.CanRedo()) (void)model_.Redo();
            return Check();
        }
        auto operation = model_.BeginOperation(kKindNames[static_cast<int>(step.kind)]);
        if (!operation) return "cannot begin an operation: " + operation.error().message;
        if (Apply(*operation, step)) {
            if (!operation->Commit()) return "commit failed";
        } else {
            operation->Abort();
        }
        return Check();
    }

    // What the root holds, written out in id order: each vertex with its
    // position, each edge with its ends, each face with its area to the bit.
    std::string Fingerprint() const {
        std::ostringstream out;
        out.precision(17);
        for (const model::Vertex& vertex : Root().GetVertices()) {
            const Point p = vertex.GetPosition();
            out << "v" << vertex.GetId().value << " " << p.x << " " << p.y << " " << p.z << "\n";
        }
        for (const model::Edge& edge : Root().GetEdges()) {
            out << "e" << edge.GetId().value << " " << edge.GetStart().GetId().value << " "
                << edge.GetEnd().GetId().value << "\n";
        }
        for (const model::Face& face : Root().GetFaces()) {
            out << "f" << face.GetId().value << " " << face.GetArea(Transform::Identity()) << "\n";
        }
        return out.str();
    }

private:
    model::Entities Root() const { return model_.GetEntities(); }

    // True when the edit succeeded.
    bool Apply(model::ModelOperation& operation, const Step& step) {
        const model::Entities root = Root();
        const auto& a = step.a;
        switch (step.kind) {
            case Kind::Insert:
                return root.InsertEdge(operation, {Grid(a[0]), Grid(a[1]), 0}, {Grid(a[2]), Grid(a[3]), 0}, {})
                    .has_value();
            case Kind::Curve: {
                const std::vector<Point> points =
                    polygon_shapes::ClosedPolygon(Grid(a[0]), Grid(a[1]), 0.5 + 0.25 * (a[2] % 6), 5 + a[3] % 8, 0.1 * a[4]);
                return root.InsertCurve(operation, points, true).has_value();
            }
            case Kind::Erase: {
                const auto edge = Pick(root.GetEdges(), a[0]);
                if (!edge) return false;
                const std::vector<model::Edge> edges{*edge};
                return root.EraseEdges(operation, edges).has_value();
            }
            case Kind::Group: {
                const std::vector<model::DrawingElement> elements = Loose();
                std::vector<model::DrawingElement> chosen;
                for (int k = 0; k < 1 + a[3] % 3; ++k) {
                    if (const auto element = Pick(elements, a[k])) chosen.push_back(*element);
                }
                return !chosen.empty() && root.CreateGroup(operation, chosen).has_value();
            }
            case Kind::Explode: {
                const auto group = Pick(root.GetGroups(), a[0]);
                if (!group) return false;
                const std::vector<model::DrawingElement> containers{*group};
                return root.Explode(operation, containers).has_value();
            }
            case Kind::Copy:
            case Kind::Move:
            case Kind::Mirror: {
                std::vector<model::DrawingElement> chosen;
                if (const auto element = Pick(Movable(), a[0])) chosen.push_back(*element);
                if (chosen.empty()) return false;
                Transform transform = Placement(a[1], a[2], a[3]);
                if (step.kind == Kind::Mirror) {
                    const double x = Grid(a[2]);
                    transform = Transform::Translation({x, 0, 0}) * Transform::Scaling(-1, 1, 1) *
                                Transform::Translation({-x, 0, 0});
                }
                const bool copy = step.kind == Kind::Copy || (step.kind == Kind::Mirror && a[4] % 2 == 0);
                if (copy) return root.CopyEntities(operation, chosen, transform).has_value();
                return root.TransformEntities(operation, chosen, transform).has_value();
            }
            case Kind::Lift: {
                const auto vertex = Pick(root.GetVertices(), a[0]);
                if (!vertex) return false;
                const std::vector<model::Entity> moving{*vertex};
                return root.ApplyTransformation(operation, moving, Transform::Translation({0, 0, 0.5 * (1 + a[1] % 3)}))
                    .has_value();
            }
            case Kind::Paint: {
                const auto face = Pick(root.GetFaces(), a[0]);
                if (!face) return false;
                std::optional<model::Material> material;
                if (a[1] % 2 == 0) material = red_;
                return model::DrawingElement(*face).PaintMaterial(operation, material, a[2] % 2 == 0).has_value();
            }
            case Kind::Hide: {
                const auto element = Pick(root.GetElements(), a[0]);
                return element && element->SetHidden(operation, a[1] % 2 == 0).has_value();
            }
            case Kind::Turn: {
                // Up to three consecutive elements, turned in or out of their plane.
                const std::vector<model::DrawingElement> movable = Movable();
                std::vector<model::DrawingElement> chosen;
                for (int k = 0; k < 1 + a[1] % 3; ++k) {
                    if (const auto element = Pick(movable, a[0] + k)) chosen.push_back(*element);
                }
                if (chosen.empty()) return false;
                return root.TransformEntities(operation, chosen, Turn(a[1] / 3 % 3, a[2], a[3], a[4])).has_value();
            }
            case Kind::Nudge: {
                // A vertex moved next to another vertex or to the midpoint of an
                // edge, a small gap away from it.
                const std::vector<model::Vertex> vertices = root.GetVertices();
                const auto vertex = Pick(vertices, a[0]);
                if (!vertex) return false;
                std::optional<Point> target;
                if (a[2] % 2 == 0) {
                    if (const auto other = Pick(vertices, a[1] * 7 + a[2])) target = other->GetPosition();
                } else if (const auto edge = Pick(root.GetEdges(), a[1] * 7 + a[2])) {
                    target = (edge->GetStart().GetPosition() + edge->GetEnd().GetPosition()) * 0.5;
                }
                if (!target) return false;
                const Point goal = *target + NudgeDirection(a[4]) * kNudgeGaps[a[3] % std::size(kNudgeGaps)];
                const std::vector<model::Entity> moving{*vertex};
                return root.ApplyTransformation(operation, moving, Transform::Translation(goal - vertex->GetPosition()))
                    .has_value();
            }
            case Kind::Hole: {
                // A small square off the grid lines, mostly inside a face; with
                // an odd last choice its own face is erased, leaving a hole.
                const std::vector<Point> points = polygon_shapes::ClosedPolygon(
                    Grid(a[0]) + 0.25, Grid(a[1]) + 0.25, 0.1 + 0.05 * (a[2] % 4), 4, 0.2 * a[3]);
                const auto inserted = root.InsertCurve(operation, points, true);
                if (!inserted) return false;
                if (a[4] % 2 == 0 || inserted->edges.empty()) return true;
                std::vector<model::DrawingElement> inner;
                for (const model::Face& face : inserted->edges.front().GetFaces()) {
                    if (face.GetInnerLoops().empty() && face.GetArea(Transform::Identity()) < 0.3) inner.push_back(face);
                }
                return inner.empty() || root.EraseElements(operation, inner).has_value();
            }
            case Kind::Undo:
            case Kind::Redo: break;
        }
        return false;
    }

    // Loose faces and edges of the root.
    std::vector<model::DrawingElement> Loose() const {
        std::vector<model::DrawingElement> elements;
        for (const model::Face& face : Root().GetFaces()) elements.push_back(face);
        for (const model::Edge& edge : Root().GetEdges()) elements.push_back(edge);
        return elements;
    }

    // What copies and moves take: faces first (the usual selection), then groups, then edges.
    std::vector<model::DrawingElement> Movable() const {
        std::vector<model::DrawingElement> elements;
        for (const model::Face& face : Root().GetFaces()) elements.push_back(face);
        for (const model::Group& group : Root().GetGroups()) elements.push_back(group);
        for (const model::Edge& edge : Root().GetEdges()) elements.push_back(edge);
        return elements;
    }

    std::string Check() const {
        if (const auto error = model::detail::ValidateModel(*model_.GetState(), true)) {
            return "strict check: " + error->message;
        }
        const auto& contexts = model_.GetState()->contexts;
        for (std::uint64_t index = 0; index < contexts.size(); ++index) {
            if (!contexts[index].live) continue;
            const model::Entities context(model_.GetState(), index);
            if (std::string problem = face_checks::FirstTriangulationProblem(context); !problem.empty()) {
                return "context " + std::to_string(index) + ": " + problem;
            }
        }
        return {};
    }

    model::Model Build() {
        model::ModelBuilder builder;
        red_ = builder.AddMaterial("Red", {1, 0, 0, 1});
        return fixtures::Finish(builder);
    }

    model::Material red_;
    model::Model model_;
};

// The index of the first failing step and its message, when any fails.
std::optional<std::pair<std::size_t, std::string>> Replay(const std::vector<Step>& steps) {
    Session session;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (std::string problem = session.Run(steps[i]); !problem.empty()) return std::pair{i, problem};
    }
    return std::nullopt;
}

std::vector<Step> Shrink(std::vector<Step> steps) { return step_shrinking::Shrink(std::move(steps), Replay); }

std::vector<Step> Generate(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    // Weights of the kinds, in Kind order: mostly drawing, then the edits that move geometry.
    std::discrete_distribution<int> kind({30, 8, 12, 4, 4, 8, 8, 4, 3, 3, 3, 4, 2, 6, 6, 5});
    std::uniform_int_distribution<int> value(0, 12);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        Step step{static_cast<Kind>(kind(random))};
        for (int& v : step.a) v = value(random);
        // Wider choices where many edges and faces are there to choose from.
        if (step.kind == Kind::Erase || step.kind == Kind::Copy || step.kind == Kind::Move || step.kind == Kind::Turn ||
            step.kind == Kind::Nudge) {
            step.a[0] = value(random) * 7;
        }
        steps.push_back(step);
    }
    return steps;
}

// Seeds between two progress lines of a long run.
constexpr std::size_t kProgressEvery = 100;

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const long long value = std::atoll(text);
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

TEST(RandomEdits, EverySuccessfulStepLeavesAConsistentDrawableModel) {
    if (const char* text = std::getenv("ZELTRAV_RANDOM_EDIT_REPLAY")) {
        const auto steps = Parse(text);
        ASSERT_TRUE(steps.has_value()) << "unknown step in the replay";
        const auto failure = Replay(*steps);
        EXPECT_FALSE(failure.has_value()) << "step " << failure->first << ": " << failure->second;
        return;
    }
    const std::size_t seeds = FromEnvironment("ZELTRAV_RANDOM_EDIT_SEEDS", 10);
    const std::size_t count = FromEnvironment("ZELTRAV_RANDOM_EDIT_STEPS", 100);
    const std::size_t first = FromEnvironment("ZELTRAV_RANDOM_EDIT_FIRST_SEED", 1);
    // Long runs say how far they are, so that a run split over processes can be followed.
    const bool report = seeds > 10;
    const auto started = std::chrono::steady_clock::now();
    std::size_t failed = 0;
    for (std::size_t seed = first; seed < first + seeds; ++seed) {
        if (report && (seed - first) % kProgressEvery == 0 && seed != first) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            std::fprintf(stderr, "random edits: seeds %zu..%zu done, %zu failed, %.0f s\n", first, seed - 1, failed,
                         elapsed.count());
        }
        const std::vector<Step> steps = Generate(static_cast<std::uint32_t>(seed), count);
        const auto failure = Replay(steps);
        if (!failure) continue;
        ++failed;
        std::vector<Step> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure->first + 1));
        const std::vector<Step> reproducer = Shrink(failing);
        const auto again = Replay(reproducer);
        ADD_FAILURE() << "seed " << seed << ", step " << failure->first << ": " << failure->second
                      << "\nreproducer (" << (again ? again->second : std::string("?")) << "):\n"
                      << Describe(reproducer);
    }
    if (report) std::fprintf(stderr, "random edits: %zu seeds from %zu, %zu failed\n", seeds, first, failed);
}

// A sequence gives the same model however often and after whatever else it
// runs in one process: a shrunk reproducer must fail in a fresh process as it
// failed in the long run that found it.
TEST(RandomEdits, ASequenceGivesTheSameModelEveryTime) {
    const auto final_model = [](std::uint32_t seed) {
        Session session;
        for (const Step& step : Generate(seed, 50)) (void)session.Run(step);
        return session.Fingerprint();
    };
    const std::string first = final_model(7);
    (void)final_model(8);
    EXPECT_EQ(final_model(7), first);
}

// Sequences the random runs found, shrunk, each kept as it failed.
struct Reproducer {
    const char* name;
    const char* steps;
};

constexpr Reproducer kReproducers[] = {
    // A polygon mirrored across itself becomes a chain of faces touching at
    // crossings; a larger polygon drawn around it takes them as holes. The
    // triangulator lost a hole whose edge midpoints round off the edges in the
    // face's frame: "face 363 does not triangulate" at the last step.
    {"holes of a mirrored polygon",
     "Insert 6 8 7 1 8\nCurve 9 3 2 11 2\nMirror 9 3 9 0 5\nCurve 8 0 2 9 2\nInsert 0 2 12 6 0\n"
     "Undo 2 1 3 9 10\nUndo 4 0 5 10 5\nCurve 9 5 9 4 10\nCurve 9 1 5 11 11\n"},
    // A moved face lands an edge nearly parallel to a resting one, one end
    // 2e-12 m beside it: the lines' crossing came out 3e-8 m from that end, a
    // second vertex there made a face whose outline crossed itself.
    {"nearly parallel landing",
     "Insert 10 7 9 8 7\nCopy 70 8 1 1 9\nMirror 2 11 4 0 8\nMirror 1 12 9 0 2\nInsert 8 4 2 10 3\n"
     "Insert 5 0 10 11 9\nInsert 8 9 3 5 2\nErase 7 3 7 2 12\nErase 14 2 2 1 0\nErase 77 10 10 10 0\n"
     "Curve 9 7 6 0 3\nInsert 1 2 6 8 5\nCurve 3 6 2 6 0\nMove 28 7 3 10 0\nCurve 6 9 0 5 2\n"
     "Curve 3 12 9 5 9\nMove 14 4 8 5 1\nUndo 1 2 1 6 5\nInsert 9 8 0 8 7\nInsert 8 3 3 8 9\n"
     "Insert 10 12 2 2 8\nMirror 12 5 2 3 2\nMove 56 12 5 7 5\n"},
    // A twelve-sided polygon's vertex nudged onto the middle of an edge two
    // corners on, 1e-9 m off it and partly out of the plane: the landing
    // split that edge there and the face's loop ran out and back along the
    // piece, "face 42 triangulates to 4.582832 instead of 4.439854".
    {"vertex nudged onto an edge of its own face", "Curve 5 12 3 7 0\nNudge 42 11 11 3 5\n"},
    // A small face turned out of its plane and moved onto a face with a hole:
    // the rebuild left a face whose loop walked a tree of edges there and
    // back, "face 92 triangulates to 0.032459 instead of 0.000000".
    {"turned face moved onto a face with a hole",
     "Hole 5 0 12 0 12\nTurn 42 10 4 8 10\nMirror 12 8 9 3 8\nNudge 7 10 3 3 4\nCopy 35 7 3 6 5\n"
     "Hole 9 8 6 7 2\nMove 35 5 9 9 8\n"},
    // A vertex nudged to 4e-10 m above another, inside the coincidence
    // tolerance, where edges drawn over holes meet: faces whose vertices all
    // lie on one line were left, "face 848 has no normal".
    {"nudge leaving faces on a line",
     "Insert 7 4 8 7 6\nInsert 2 5 2 4 4\nCopy 7 11 6 8 8\nErase 35 8 6 4 5\nInsert 0 10 0 12 2\n"
     "Insert 8 5 11 3 6\nCopy 42 7 9 7 0\nHole 3 0 12 8 9\nInsert 5 9 11 3 8\nHole 1 4 9 11 12\n"
     "Mirror 1 8 9 3 9\nCurve 9 4 3 4 6\nInsert 2 5 9 10 5\nTurn 0 2 12 4 2\nInsert 3 8 7 12 0\n"
     "Undo 2 10 4 8 3\nHole 9 0 9 1 6\nCurve 10 5 4 11 9\nMove 7 12 5 4 4\nGroup 0 1 11 1 11\n"
     "Nudge 21 6 2 1 2\n"},
    // A turn out of the plane, then a vertex nudged 9e-10 m off the middle
    // of an edge, partly out of the plane: "face 488 does not triangulate".
    {"nudge beside a turned face",
     "Hole 11 1 1 8 12\nInsert 10 6 8 11 9\nCopy 0 12 12 11 2\nInsert 11 3 10 6 1\nHole 12 7 6 3 6\n"
     "Copy 21 7 8 11 0\nInsert 4 6 12 9 4\nInsert 11 9 2 6 0\nCurve 6 9 4 6 4\nInsert 7 5 1 6 7\n"
     "Insert 8 11 6 9 1\nInsert 11 3 6 1 2\nInsert 10 2 6 9 4\nTurn 35 8 8 9 11\nNudge 56 1 7 2 5\n"},
    // After a turn, moves and a mirror, a vertex nudged 9e-10 m straight up
    // from the middle of an edge: "face 77 does not triangulate".
    {"nudge above the middle of an edge",
     "Insert 0 3 9 6 9\nTurn 77 12 7 7 12\nInsert 12 12 12 6 9\nCurve 10 1 4 3 0\nMove 49 9 0 9 2\n"
     "Insert 1 8 7 5 6\nCopy 63 10 5 3 3\nUndo 6 10 3 12 8\nErase 0 2 7 6 1\nMirror 9 5 2 3 0\n"
     "Nudge 63 9 5 2 2\n"},
};

TEST(RandomEdits, FoundSequencesLeaveDrawableFaces) {
    for (const Reproducer& reproducer : kReproducers) {
        SCOPED_TRACE(reproducer.name);
        const auto steps = Parse(reproducer.steps);
        ASSERT_TRUE(steps.has_value());
        const auto failure = Replay(*steps);
        EXPECT_FALSE(failure.has_value()) << "step " << failure->first << ": " << failure->second;
    }
}

}  // namespace
