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
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "LatticeSteps.h"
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
using lattice_steps::Answer;
using lattice_steps::Grid;
using lattice_steps::On;
using model::detail::FacePhasePath;

enum class Kind { Insert, Curve, Rect, Erase, Paint, Hide, Move, Copy, Undo, Redo, Cells };
constexpr const char* kKindNames[] = {"Insert", "Curve", "Rect", "Erase", "Paint", "Hide",
                                      "Move",   "Copy",  "Undo", "Redo",  "Cells"};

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

// One model and the path its face phases take.
class Session {
public:
    explicit Session(FacePhasePath path) : path_(path), model_(Build()) {}

    // What the step answered: "ok", "refused <code> <message> <ids>" or "nothing".
    std::string Run(const Step& step) {
        const PathScope scope(path_);
        const model::Entities root = model_.GetEntities();
        return lattice_steps::RunStep(model_, kKindNames[static_cast<int>(step.kind)], step.kind == Kind::Undo,
                                      step.kind == Kind::Redo,
                                      [&](model::ModelOperation& operation) { return Apply(operation, root, step); });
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
                const std::vector<model::Face> faces = root.GetFaces();
                if (faces.empty()) return "nothing";
                const std::vector<model::DrawingElement> chosen{faces[static_cast<std::size_t>(a[0]) % faces.size()]};
                const auto shift =
                    cgmath::Affine3<double>::Translation(On(a[3], 0.5 * (a[1] % 5) - 1.0, 0.5 * (a[2] % 5) - 1.0));
                if (step.kind == Kind::Copy) return Answer(root.CopyEntities(operation, chosen, shift));
                return Answer(root.TransformEntities(operation, chosen, shift));
            }
            case Kind::Cells: return DrawCells(operation, root, a);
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
    return lattice_steps::FirstParting(local, reference, steps);
}

// Mostly drawing on the first plane, the other two sharing its axes. Moves
// and copies, which leave the faces to the whole-context rebuild from then
// on, only where `moves` asks for them; strips of cells with `cells_weight`.
std::vector<Step> Generate(std::uint32_t seed, std::size_t count, bool moves, double cells_weight = 0) {
    std::mt19937 random(seed);
    const double move_weight = moves ? 3 : 0;
    std::discrete_distribution<int> kind({40, 6, 10, 16, 3, 2, move_weight, move_weight, 6, 3, cells_weight});
    const auto picks = [](Kind k) {
        return k == Kind::Erase || k == Kind::Paint || k == Kind::Hide || k == Kind::Move || k == Kind::Copy;
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) steps.push_back(lattice_steps::RandomStep<Step>(random, kind, picks));
    return steps;
}

// The number of seeds of a run: `fallback`, or ZELTRAV_LOCAL_FACE_SEEDS for a soak.
std::uint32_t SeedCount(std::uint32_t fallback) {
    const char* text = std::getenv("ZELTRAV_LOCAL_FACE_SEEDS");
    if (text == nullptr) return fallback;
    const long count = std::strtol(text, nullptr, 10);
    return count > 0 ? static_cast<std::uint32_t>(count) : fallback;
}

// Replays the seeds' step lists; a failing one is shrunk and reported.
void CheckSeeds(std::uint32_t first, std::uint32_t count, const std::function<std::vector<Step>(std::uint32_t)>& generate) {
    const auto before = model::detail::FacePhaseCountsOfThread();
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
        const std::vector<Step> steps = generate(seed);
        if (const auto failure = Replay(steps)) lattice_steps::ReportFailure(seed, steps, *failure, kKindNames, Replay);
    }
    // How often the production sessions' local phase finished and how often
    // it handed its case to the whole-context rebuild (reported, not checked).
    const auto after = model::detail::FacePhaseCountsOfThread();
    ::testing::Test::RecordProperty("local_face_phases", std::to_string(after.local - before.local));
    ::testing::Test::RecordProperty("whole_context_face_phases",
                                    std::to_string(after.whole_context - before.whole_context));
    std::cout << "local face phases: " << after.local - before.local
              << ", handed to the whole-context rebuild: " << after.whole_context - before.whole_context << '\n';
}

// ZELTRAV_LOCAL_FACE_REPLAY runs a reported reproducer instead of the seeds.
TEST(LocalFacePhase, MatchesTheWholeContextRebuildAfterEveryStep) {
    if (lattice_steps::ReplayedFromEnvironment<Step>("ZELTRAV_LOCAL_FACE_REPLAY", kKindNames, Replay)) return;
    const std::uint32_t count = SeedCount(36);
    CheckSeeds(1, count, [&](std::uint32_t seed) { return Generate(seed, 120, seed > count * 2 / 3); });
}

// Networks larger than the loops and lines the local phase reads outright:
// strips of cells closing on their outside, drawn over and beside the rest.
TEST(LocalFacePhase, MatchesTheWholeContextRebuildOnLongNetworks) {
    if (std::getenv("ZELTRAV_LOCAL_FACE_REPLAY") != nullptr) GTEST_SKIP() << "replaying a reproducer";
    const std::uint32_t count = SeedCount(36) / 3;
    CheckSeeds(1001, count, [&](std::uint32_t seed) { return Generate(seed, 40, seed % 4 == 0, 4); });
}

}  // namespace
