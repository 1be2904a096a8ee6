// Seeded random edit steps on a half-metre lattice over three planes that share the axes,
// for the differential tests that run two models (a local edit path and the whole-context
// reference) through the same steps: the lattice, the common steps, how a step's answer is
// written, and the step-by-step comparison of the two models.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ModelDifference.h"
#include "StepShrinking.h"
#include "cgmath/Point.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/ModelValidation.h"

namespace lattice_steps {

using Point = cgmath::Point3<double>;
using Arguments = std::array<int, 6>;

// Lattice coordinates: half metres from 0 to 4.
inline double Grid(int i) { return 0.5 * (i % 9); }

// Point (u, v) of plane `plane`: z = 0, x = 0 and y = 0, which meet along the axes.
inline Point On(int plane, double u, double v) {
    switch (plane % 3) {
        case 0: return {u, v, 0};
        case 1: return {0, u, v};
        default: return {u, 0, v};
    }
}

// "refused <code> <message> <ids> / <related ids>".
inline std::string Refusal(const model::ModelError& error) {
    std::ostringstream out;
    out << "refused " << error.code << ' ' << error.message;
    for (const model::EntityId id : error.ids) out << ' ' << id.value;
    out << " /";
    for (const model::EntityId id : error.related_ids) out << ' ' << id.value;
    return out.str();
}

template <typename T>
std::string Answer(const std::expected<T, model::ModelError>& result) {
    return result ? "ok" : Refusal(result.error());
}

// Undo and redo answer "ok" or "nothing"; any other step runs `apply(operation)` in an
// operation named `name` that is committed when the answer starts with "ok".
template <typename Apply>
std::string RunStep(model::Model& model, const char* name, bool undo, bool redo, Apply&& apply) {
    if (undo) return model.CanUndo() && model.Undo() ? "ok" : "nothing";
    if (redo) return model.CanRedo() && model.Redo() ? "ok" : "nothing";
    auto operation = model.BeginOperation(name);
    if (!operation) return "no operation";
    std::string answer = apply(*operation);
    if (answer.starts_with("ok")) {
        if (!operation->Commit()) return "commit failed";
    } else {
        operation->Abort();
    }
    return answer;
}

// An edge between lattice points (a1, a2) and (a3, a4) of plane a0.
inline std::string InsertEdge(model::ModelOperation& operation, const model::Entities& root, const Arguments& a) {
    return Answer(root.InsertEdge(operation, On(a[0], Grid(a[1]), Grid(a[2])), On(a[0], Grid(a[3]), Grid(a[4])), {}));
}

// A rectangle of plane a0 from lattice point (a1, a2), 1 to 4 half metres each way, its
// four edges inserted one by one.
inline std::string DrawRectangle(model::ModelOperation& operation, const model::Entities& root, const Arguments& a) {
    const double u0 = Grid(a[1]), v0 = Grid(a[2]);
    const double u1 = u0 + 0.5 * (1 + a[3] % 4), v1 = v0 + 0.5 * (1 + a[4] % 4);
    const Point corners[] = {On(a[0], u0, v0), On(a[0], u1, v0), On(a[0], u1, v1), On(a[0], u0, v1)};
    for (int k = 0; k < 4; ++k) {
        const auto inserted = root.InsertEdge(operation, corners[k], corners[(k + 1) % 4], {});
        if (!inserted) return Answer(inserted);
    }
    return "ok";
}

// A closed curve of 5 to 10 edges round lattice point (a1, a2) of plane a0, radius 0.5 to
// 1.25 m, turned by 0.3 a5 radians.
inline std::string InsertCircle(model::ModelOperation& operation, const model::Entities& root, const Arguments& a) {
    std::vector<Point> points;
    const int segments = 5 + a[3] % 6;
    const double radius = 0.5 + 0.25 * (a[4] % 4);
    for (int k = 0; k <= segments; ++k) {
        const double angle = 0.3 * a[5] + 2 * std::numbers::pi * (k % segments) / segments;
        points.push_back(On(a[0], Grid(a[1]) + radius * std::cos(angle), Grid(a[2]) + radius * std::sin(angle)));
    }
    return Answer(root.InsertCurve(operation, points, true));
}

// Erases edge number a0 (modulo the count).
inline std::string EraseEdge(model::ModelOperation& operation, const model::Entities& root, const Arguments& a) {
    const std::vector<model::Edge> edges = root.GetEdges();
    if (edges.empty()) return "nothing";
    const std::vector<model::Edge> chosen{edges[static_cast<std::size_t>(a[0]) % edges.size()]};
    return Answer(root.EraseEdges(operation, chosen));
}

// Paints face number a0 with `material` or nothing (a1), on its front or back (a2).
inline std::string PaintFace(model::ModelOperation& operation, const model::Entities& root, const Arguments& a,
                             const model::Material& material) {
    const std::vector<model::Face> faces = root.GetFaces();
    if (faces.empty()) return "nothing";
    std::optional<model::Material> paint;
    if (a[1] % 2 == 0) paint = material;
    const model::DrawingElement face = faces[static_cast<std::size_t>(a[0]) % faces.size()];
    return Answer(face.PaintMaterial(operation, paint, a[2] % 2 == 0));
}

// The first step after which the two sessions answered differently, hold different models
// or the first one fails the strict check. `Session::Run(step)` answers a step.
template <typename Session, typename Step>
std::optional<std::pair<std::size_t, std::string>> FirstParting(
    Session& local, Session& reference, const std::vector<Step>& steps,
    model_test::Leniency leniency = model_test::Leniency::None) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string local_answer = local.Run(steps[i]);
        const std::string reference_answer = reference.Run(steps[i]);
        if (local_answer != reference_answer)
            return std::pair{i, "answers differ: '" + local_answer + "' against '" + reference_answer + "'"};
        if (std::string difference = model_test::Difference(local.GetModel(), reference.GetModel(), leniency);
            !difference.empty())
            return std::pair{i, difference};
        if (const auto error = model::detail::ValidateModel(*local.GetModel().GetState(), true))
            return std::pair{i, "strict check: " + error->message};
    }
    return std::nullopt;
}

// A step of a kind drawn by `kind` with lattice arguments, a0 a plane (mostly the first);
// for kinds that pick an element by number (`picks(kind)`), a0 a number up to 96.
template <typename Step, typename Picks>
Step RandomStep(std::mt19937& random, std::discrete_distribution<int>& kind, Picks&& picks) {
    std::discrete_distribution<int> plane({6, 1, 1});
    std::uniform_int_distribution<int> value(0, 8);
    Step step{static_cast<decltype(Step::kind)>(kind(random))};
    for (int& v : step.a) v = value(random);
    step.a[0] = plane(random);
    if (picks(step.kind)) step.a[0] = value(random) * 11 + value(random);
    return step;
}

// With the environment variable set, replays the steps it lists (as step_shrinking::Describe
// writes them), expects no failure and answers true.
template <typename Step, std::size_t N, typename Replay>
bool ReplayedFromEnvironment(const char* variable, const char* const (&names)[N], Replay&& replay) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return false;
    const auto steps = step_shrinking::Parse<Step>(text, names);
    EXPECT_TRUE(steps.has_value()) << "unknown step in the replay";
    if (!steps) return true;
    const auto failure = replay(*steps);
    EXPECT_FALSE(failure.has_value()) << "step " << failure->first << ": " << failure->second;
    return true;
}

// Fails the test with the seed, the failure and the failing prefix shrunk to a reproducer.
template <typename Step, std::size_t N, typename Replay>
void ReportFailure(std::uint32_t seed, const std::vector<Step>& steps,
                   const std::pair<std::size_t, std::string>& failure, const char* const (&names)[N], Replay&& replay) {
    std::vector<Step> failing(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(failure.first + 1));
    const std::vector<Step> reproducer = step_shrinking::Shrink(failing, replay);
    const auto again = replay(reproducer);
    ADD_FAILURE() << "seed " << seed << ", step " << failure.first << ": " << failure.second << "\nreproducer ("
                  << (again ? again->second : std::string("?")) << "):\n"
                  << step_shrinking::Describe(reproducer, names);
}

}  // namespace lattice_steps
