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

enum class Kind { Insert, Curve, Rect, Erase, Paint, Hide, Move, Copy, Undo, Redo, Cells };
constexpr const char* kKindNames[] = {"Insert", "Curve", "Rect", "Erase", "Paint", "Hide",
                                      "Move",   "Copy",  "Undo", "Redo",  "Cells"};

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

bool SamePayload(const model::detail::EntityPayload& a, const model::detail::EntityPayload& b) {
    using namespace model::detail;
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b);
            if constexpr (std::is_same_v<T, VertexData>) {
                return left.position == right.position;
            } else if constexpr (std::is_same_v<T, EdgeData>) {
                return left.start == right.start && left.end == right.end && left.material == right.material &&
                       left.curve == right.curve && left.soft == right.soft && left.smooth == right.smooth &&
                       left.hidden == right.hidden;
            } else if constexpr (std::is_same_v<T, CurveData>) {
                return left.edges == right.edges;
            } else if constexpr (std::is_same_v<T, OutOfLine<ArcCurveData>>) {
                return left->edges == right->edges && left->center == right->center && left->radius == right->radius &&
                       left->start_angle == right->start_angle && left->end_angle == right->end_angle &&
                       left->full_circle == right->full_circle;
            } else if constexpr (std::is_same_v<T, EdgeUseData>) {
                return left.edge == right.edge && left.reversed == right.reversed && left.loop == right.loop &&
                       left.face == right.face;
            } else if constexpr (std::is_same_v<T, LoopData>) {
                return left.edge_uses == right.edge_uses && left.face == right.face;
            } else if constexpr (std::is_same_v<T, FaceData>) {
                return left.loops == right.loops && left.front_material == right.front_material &&
                       left.back_material == right.back_material && left.hidden == right.hidden;
            } else {
                return true;  // materials and definitions: made only by the builder here
            }
        },
        a);
}

// Empty when both models hold the same entities, lists and undo entries.
std::string Difference(const model::Model& local, const model::Model& reference) {
    const model::detail::ModelState& l = *local.GetState();
    const model::detail::ModelState& r = *reference.GetState();
    if (l.entities.size() != r.entities.size()) {
        return "entity count " + std::to_string(l.entities.size()) + " against " + std::to_string(r.entities.size());
    }
    for (std::uint64_t id = 0; id < l.entities.size(); ++id) {
        const model::detail::EntitySlot* a = l.FindSlot(model::EntityId{id});
        const model::detail::EntitySlot* b = r.FindSlot(model::EntityId{id});
        if ((a == nullptr) != (b == nullptr)) return "slot " + std::to_string(id) + " present in one model only";
        if (a == nullptr) continue;
        if (a->kind != b->kind || a->deleted != b->deleted || !SamePayload(a->payload, b->payload)) {
            return "slot " + std::to_string(id) + " (kind " + std::to_string(a->kind) + ") differs";
        }
    }
    if (l.contexts.size() != r.contexts.size()) return "context count differs";
    for (std::size_t c = 0; c < l.contexts.size(); ++c) {
        if (l.contexts[c].live != r.contexts[c].live || l.contexts[c].lists != r.contexts[c].lists) {
            return "lists of context " + std::to_string(c) + " differ";
        }
    }
    const auto& le = l.history->entries;
    const auto& re = r.history->entries;
    if (le.size() != re.size() || l.history->position != r.history->position) return "undo histories differ";
    for (std::size_t k = 0; k < le.size(); ++k) {
        if (le[k].change_flags != re[k].change_flags || le[k].context_flags != re[k].context_flags ||
            le[k].touched_contexts != re[k].touched_contexts) {
            return "change bits of undo entry " + std::to_string(k) + " differ";
        }
    }
    return {};
}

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
// on, only where `moves` asks for them; strips of cells with `cells_weight`.
std::vector<Step> Generate(std::uint32_t seed, std::size_t count, bool moves, double cells_weight = 0) {
    std::mt19937 random(seed);
    const double move_weight = moves ? 3 : 0;
    std::discrete_distribution<int> kind({40, 6, 10, 16, 3, 2, move_weight, move_weight, 6, 3, cells_weight});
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
    ::testing::Test::RecordProperty("local_face_phases", std::to_string(after.local - before.local));
    ::testing::Test::RecordProperty("whole_context_face_phases",
                                    std::to_string(after.whole_context - before.whole_context));
    std::cout << "local face phases: " << after.local - before.local
              << ", handed to the whole-context rebuild: " << after.whole_context - before.whole_context << '\n';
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
