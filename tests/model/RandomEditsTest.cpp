// Seeded random sequences of mixed edits on a small grid, each edit its own
// operation (committed when it succeeds, aborted when it is refused): after
// every step the model passes the strict check and every face of every
// context triangulates to its own area. A failing sequence is shrunk to a
// short list of steps that still fails, printed as the reproducer.
//
// ZELTRAV_RANDOM_EDIT_SEEDS and ZELTRAV_RANDOM_EDIT_STEPS widen the run for a
// longer soak (seeds from 1, steps per seed); ZELTRAV_RANDOM_EDIT_REPLAY runs
// a reported reproducer instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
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

enum class Kind { Insert, Curve, Erase, Group, Explode, Copy, Move, Mirror, Lift, Paint, Hide, Undo, Redo };
constexpr const char* kKindNames[] = {"Insert", "Curve", "Erase", "Group", "Explode", "Copy", "Move",
                                      "Mirror", "Lift",  "Paint", "Hide",  "Undo",    "Redo"};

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
    std::discrete_distribution<int> kind({30, 8, 12, 4, 4, 8, 8, 4, 3, 3, 3, 4, 2});
    std::uniform_int_distribution<int> value(0, 12);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        Step step{static_cast<Kind>(kind(random))};
        for (int& v : step.a) v = value(random);
        // Wider choices where many edges and faces are there to choose from.
        if (step.kind == Kind::Erase || step.kind == Kind::Copy || step.kind == Kind::Move) {
            step.a[0] = value(random) * 7;
        }
        steps.push_back(step);
    }
    return steps;
}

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
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        const std::vector<Step> steps = Generate(seed, count);
        const auto failure = Replay(steps);
        if (!failure) continue;
        std::vector<Step> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure->first + 1));
        const std::vector<Step> reproducer = Shrink(failing);
        const auto again = Replay(reproducer);
        ADD_FAILURE() << "seed " << seed << ", step " << failure->first << ": " << failure->second
                      << "\nreproducer (" << (again ? again->second : std::string("?")) << "):\n"
                      << Describe(reproducer);
    }
}

}  // namespace
