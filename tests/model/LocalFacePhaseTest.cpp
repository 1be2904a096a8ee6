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

#include <array>
#include <iostream>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "ModelDifference.h"
#include "StepShrinking.h"
#include "cgmath/Affine3.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/OperationHistory.h"
#include "model/src/edit/FacePhase.h"

namespace {

using Point = cgmath::Point3<double>;
using model::detail::FacePhasePath;
using model_difference::Difference;

enum class Kind { Insert, Curve, Rect, Erase, Paint, Hide, Move, Copy, Undo, Redo };
constexpr const char* kKindNames[] = {"Insert", "Curve", "Rect", "Erase", "Paint",
                                      "Hide",   "Move",  "Copy", "Undo",  "Redo"};

struct Step {
    Kind kind;
    std::array<int, 6> a{};
};

std::string Describe(const std::vector<Step>& steps) { return step_shrinking::Describe(steps, kKindNames); }

// Lattice coordinates: half metres from 0 to 4.
double Grid(int i) { return 0.5 * (i % 9); }

// Point (u, v) of plane `plane`: z = 0, x = 0 and y = 0, which meet along the axes.
Point On(int plane, double u, double v) {
    switch (plane % 3) {
        case 0: return {u, v, 0};
        case 1: return {0, u, v};
        default: return {u, 0, v};
    }
}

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

// One model and the path its face phases take.
class Session {
public:
    explicit Session(FacePhasePath path) : path_(path), model_(Build()) {}

    // What the step answered: "ok", "refused <code> <message> <ids>" or "nothing".
    std::string Run(const Step& step) {
        const PathScope scope(path_);
        const model::Entities root = model_.GetEntities();
        if (step.kind == Kind::Undo) return model_.CanUndo() && model_.Undo() ? "ok" : "nothing";
        if (step.kind == Kind::Redo) return model_.CanRedo() && model_.Redo() ? "ok" : "nothing";
        auto operation = model_.BeginOperation(kKindNames[static_cast<int>(step.kind)]);
        if (!operation) return "no operation";
        std::string answer = Apply(*operation, root, step);
        if (answer == "ok") {
            if (!operation->Commit()) return "commit failed";
        } else {
            operation->Abort();
        }
        return answer;
    }

    const model::Model& GetModel() const { return model_; }

private:
    static std::string Answer(const std::optional<model::ModelError>& error) {
        if (!error) return "ok";
        std::ostringstream out;
        out << "refused " << error->code << ' ' << error->message;
        for (const model::EntityId id : error->ids) out << ' ' << id.value;
        out << " /";
        for (const model::EntityId id : error->related_ids) out << ' ' << id.value;
        return out.str();
    }
    template <typename T>
    static std::string Answer(const std::expected<T, model::ModelError>& result) {
        return Answer(result ? std::nullopt : std::optional<model::ModelError>(result.error()));
    }

    std::string Apply(model::ModelOperation& operation, const model::Entities& root, const Step& step) {
        const auto& a = step.a;
        switch (step.kind) {
            case Kind::Insert:
                return Answer(root.InsertEdge(operation, On(a[0], Grid(a[1]), Grid(a[2])),
                                              On(a[0], Grid(a[3]), Grid(a[4])), {}));
            case Kind::Curve: {
                std::vector<Point> points;
                const int segments = 5 + a[3] % 6;
                const double radius = 0.5 + 0.25 * (a[4] % 4);
                for (int k = 0; k <= segments; ++k) {
                    const double angle = 0.3 * a[5] + 2 * std::numbers::pi * (k % segments) / segments;
                    points.push_back(On(a[0], Grid(a[1]) + radius * std::cos(angle), Grid(a[2]) + radius * std::sin(angle)));
                }
                return Answer(root.InsertCurve(operation, points, true));
            }
            case Kind::Rect: {
                const double u0 = Grid(a[1]), v0 = Grid(a[2]);
                const double u1 = u0 + 0.5 * (1 + a[3] % 4), v1 = v0 + 0.5 * (1 + a[4] % 4);
                const Point corners[] = {On(a[0], u0, v0), On(a[0], u1, v0), On(a[0], u1, v1), On(a[0], u0, v1)};
                for (int k = 0; k < 4; ++k) {
                    const auto inserted = root.InsertEdge(operation, corners[k], corners[(k + 1) % 4], {});
                    if (!inserted) return Answer(inserted);
                }
                return "ok";
            }
            case Kind::Erase: {
                const std::vector<model::Edge> edges = root.GetEdges();
                if (edges.empty()) return "nothing";
                const std::vector<model::Edge> chosen{edges[static_cast<std::size_t>(a[0]) % edges.size()]};
                return Answer(root.EraseEdges(operation, chosen));
            }
            case Kind::Paint: {
                const std::vector<model::Face> faces = root.GetFaces();
                if (faces.empty()) return "nothing";
                std::optional<model::Material> material;
                if (a[1] % 2 == 0) material = red_;
                const model::DrawingElement face = faces[static_cast<std::size_t>(a[0]) % faces.size()];
                return Answer(face.PaintMaterial(operation, material, a[2] % 2 == 0));
            }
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
                const std::vector<model::Face> faces = root.GetFaces();
                if (faces.empty()) return "nothing";
                const std::vector<model::DrawingElement> chosen{faces[static_cast<std::size_t>(a[0]) % faces.size()]};
                const auto shift =
                    cgmath::Affine3<double>::Translation(On(a[3], 0.5 * (a[1] % 5) - 1.0, 0.5 * (a[2] % 5) - 1.0));
                if (step.kind == Kind::Copy) return Answer(root.CopyEntities(operation, chosen, shift));
                return Answer(root.TransformEntities(operation, chosen, shift));
            }
            case Kind::Undo:
            case Kind::Redo: break;
        }
        return "nothing";
    }

    model::Model Build() {
        model::ModelBuilder builder;
        red_ = builder.AddMaterial("Red", {1, 0, 0, 1});
        return fixtures::Finish(builder);
    }

    FacePhasePath path_;
    model::Material red_;
    model::Model model_;
};

// The first step where the two paths part or the production model breaks.
std::optional<std::pair<std::size_t, std::string>> Replay(const std::vector<Step>& steps) {
    Session local(FacePhasePath::Local);
    Session reference(FacePhasePath::WholeContext);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string local_answer = local.Run(steps[i]);
        const std::string reference_answer = reference.Run(steps[i]);
        if (local_answer != reference_answer) {
            return std::pair{i, "answers differ: '" + local_answer + "' against '" + reference_answer + "'"};
        }
        if (std::string difference = Difference(local.GetModel(), reference.GetModel()); !difference.empty()) {
            return std::pair{i, difference};
        }
        if (const auto error = model::detail::ValidateModel(*local.GetModel().GetState(), true)) {
            return std::pair{i, "strict check: " + error->message};
        }
    }
    return std::nullopt;
}

std::vector<Step> Shrink(std::vector<Step> steps) { return step_shrinking::Shrink(std::move(steps), Replay); }

// Mostly drawing on the first plane, the other two sharing its axes. Moves
// and copies, which leave the faces to the whole-context rebuild from then
// on, only where `moves` asks for them.
std::vector<Step> Generate(std::uint32_t seed, std::size_t count, bool moves) {
    std::mt19937 random(seed);
    const double move_weight = moves ? 3 : 0;
    std::discrete_distribution<int> kind({40, 6, 10, 16, 3, 2, move_weight, move_weight, 6, 3});
    std::discrete_distribution<int> plane({6, 1, 1});
    std::uniform_int_distribution<int> value(0, 8);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        Step step{static_cast<Kind>(kind(random))};
        for (int& v : step.a) v = value(random);
        step.a[0] = plane(random);
        if (step.kind == Kind::Erase || step.kind == Kind::Paint || step.kind == Kind::Hide ||
            step.kind == Kind::Move || step.kind == Kind::Copy) {
            step.a[0] = value(random) * 11 + value(random);
        }
        steps.push_back(step);
    }
    return steps;
}

// ZELTRAV_LOCAL_FACE_REPLAY runs a reported reproducer instead of the seeds.
TEST(LocalFacePhase, MatchesTheWholeContextRebuildAfterEveryStep) {
    if (const char* text = std::getenv("ZELTRAV_LOCAL_FACE_REPLAY")) {
        const auto steps = step_shrinking::Parse<Step>(text, kKindNames);
        ASSERT_TRUE(steps.has_value()) << "unknown step in the replay";
        const auto failure = Replay(*steps);
        EXPECT_FALSE(failure.has_value()) << "step " << failure->first << ": " << failure->second;
        return;
    }
    const auto before = model::detail::FacePhaseCountsOfThread();
    for (std::uint32_t seed = 1; seed <= 36; ++seed) {
        const std::vector<Step> steps = Generate(seed, 120, seed > 24);
        const auto failure = Replay(steps);
        if (!failure) continue;
        std::vector<Step> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure->first + 1));
        const std::vector<Step> reproducer = Shrink(failing);
        const auto again = Replay(reproducer);
        ADD_FAILURE() << "seed " << seed << ", step " << failure->first << ": " << failure->second << "\nreproducer ("
                      << (again ? again->second : std::string("?")) << "):\n"
                      << Describe(reproducer);
    }
    // How often the production sessions' local phase finished and how often
    // it handed its case to the whole-context rebuild (reported, not checked).
    const auto after = model::detail::FacePhaseCountsOfThread();
    RecordProperty("local_face_phases", std::to_string(after.local - before.local));
    RecordProperty("whole_context_face_phases", std::to_string(after.whole_context - before.whole_context));
    std::cout << "local face phases: " << after.local - before.local
              << ", handed to the whole-context rebuild: " << after.whole_context - before.whole_context << '\n';
}

}  // namespace
