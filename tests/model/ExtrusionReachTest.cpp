// Push/pull reading only around the pushed face against the same push/pull reading its
// whole drawing context: two models take the same seeded random edits (rectangles and
// circles drawn on three planes that share lines, push/pulls of random faces by lattice
// distances, so boxes touch, stack, merge with neighbours, reach opposite faces, cut through
// and get refused; plans through translated, quarter-turned and obliquely turned frames;
// edges drawn and erased; paint and hide; undo and redo). After every step both must hold
// the same entity table slot for slot (but for the curve deleted edges name), the same
// lists and undo entries with their change bits, and must have answered alike (result face,
// removed cap, travel limits, refusal code and text); the local model must pass the strict
// check. A failing sequence is shrunk and printed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ExtrusionFixtures.h"
#include "LatticeSteps.h"
#include "StepShrinking.h"
#include "cgmath/Affine3.h"
#include "fixtures/ModelFixtures.h"
#include "model/Entities.h"
#include "model/Extrusion.h"
#include "model/ExtrusionPlan.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/extrusion/ContextReach.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;
using extrusion_test::EnclosedVolume;
using extrusion_test::Fev;
using extrusion_test::FevOf;
using extrusion_test::ValidationError;
using lattice_steps::Arguments;
using lattice_steps::Refusal;
using model::detail::extrusion::Reach;

enum class Kind { Rect, Pull, Insert, Erase, Paint, Hide, Undo, Redo, Curve };
constexpr const char* kKindNames[] = {"Rect", "Pull", "Insert", "Erase", "Paint", "Hide", "Undo", "Redo", "Curve"};

struct Step {
    Kind kind;
    Arguments a{};
};

constexpr std::array<double, 10> kDistances{0.5, 1, -0.5, -1, 1.5, -1.5, 0.25, 2, -2, 0};

// The frame a push/pull is planned in: identity, shifted, a quarter turn about z (axes onto
// axes) or an oblique turn (boxes do not map onto boxes).
Affine Frame(int choice) {
    switch (choice % 4) {
        case 1: return Affine::Translation({3, -2, 1});
        case 2: {
            Affine turn;
            turn.m = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 0};
            return turn;
        }
        case 3: {
            const double c = std::cos(0.5);
            const double s = std::sin(0.5);
            Affine turn;
            turn.m = {c, 0, -s, 0, 1, 0, s, 0, c, 0.5, 0, 0};
            return turn;
        }
        default: return Affine::Identity();
    }
}

// Sets the push/pull reach of this thread for one scope.
class ReachScope {
public:
    explicit ReachScope(Reach reach) : saved_(model::detail::extrusion::CurrentReach()) {
        model::detail::extrusion::CurrentReach() = reach;
    }
    ~ReachScope() { model::detail::extrusion::CurrentReach() = saved_; }
    ReachScope(const ReachScope&) = delete;
    ReachScope& operator=(const ReachScope&) = delete;

private:
    Reach saved_;
};

std::string Limit(const std::optional<double>& limit) {
    if (!limit) return "-";
    std::ostringstream out;
    out.precision(17);
    out << *limit;
    return out.str();
}

class Session {
public:
    explicit Session(Reach reach) : reach_(reach), model_(Build()) {}
    // Starting from the squares with edges ending inside their edges (see BuildWithInnerEnds).
    Session(Reach reach, std::uint32_t start) : reach_(reach), model_(BuildWithInnerEnds(start)) {}

    std::string Run(const Step& step) {
        const ReachScope scope(reach_);
        const model::Entities root = model_.GetEntities();
        return lattice_steps::RunStep(model_, kKindNames[static_cast<int>(step.kind)], step.kind == Kind::Undo,
                                      step.kind == Kind::Redo,
                                      [&](model::ModelOperation& operation) { return Apply(operation, root, step); });
    }

    const model::Model& GetModel() const { return model_; }
    int Pulls() const { return pulls_; }
    int RefusedPulls() const { return refused_pulls_; }

private:
    std::string Apply(model::ModelOperation& operation, const model::Entities& root, const Step& step) {
        const auto& a = step.a;
        switch (step.kind) {
            case Kind::Rect: return lattice_steps::DrawRectangle(operation, root, a);
            case Kind::Pull: {
                std::string answer = Pull(operation, root, a);
                ++pulls_;
                if (answer.starts_with("refused")) ++refused_pulls_;
                return answer;
            }
            case Kind::Insert: return lattice_steps::InsertEdge(operation, root, a);
            case Kind::Curve: return lattice_steps::InsertCircle(operation, root, a);
            case Kind::Erase: return lattice_steps::EraseEdge(operation, root, a);
            case Kind::Paint: return lattice_steps::PaintFace(operation, root, a, red_);
            case Kind::Hide: {
                const std::vector<model::Face> faces = root.GetFaces();
                if (faces.empty()) return "nothing";
                const model::DrawingElement face = faces[static_cast<std::size_t>(a[0]) % faces.size()];
                return lattice_steps::Answer(face.SetHidden(operation, a[1] % 2 == 0));
            }
            case Kind::Undo:
            case Kind::Redo: break;
        }
        return "nothing";
    }

    // Face a0 pulled by distance a1 in frame a2; the answer names the result face, a removed
    // cap and the travel limits the tool would clamp to.
    static std::string Pull(model::ModelOperation& operation, const model::Entities& root, const Arguments& a) {
        const std::vector<model::Face> faces = root.GetFaces();
        if (faces.empty()) return "nothing";
        const model::Face face = faces[static_cast<std::size_t>(a[0]) % faces.size()];
        const Affine frame = Frame(a[2]);
        const auto preview = model::detail::PreviewExtrusion(face, 0, frame);
        const std::string limits =
            preview ? " limits " + Limit(preview->limit_behind) + " " + Limit(preview->limit_ahead)
                    : " " + Refusal(preview.error());
        const auto pulled =
            face.Extrude(operation, kDistances[static_cast<std::size_t>(a[1]) % kDistances.size()], frame);
        if (!pulled) return Refusal(pulled.error()) + limits;
        const std::string result = pulled->face ? std::to_string(pulled->face->GetId().value) : std::string("none");
        return "ok " + result + (pulled->cap_removed ? " cap removed" : "") + limits;
    }

    model::Model Build() {
        model::ModelBuilder builder;
        red_ = builder.AddMaterial("Red", {1, 0, 0, 1});
        return fixtures::Finish(builder);
    }

    // Four unit squares of z = 0 at (0, 0), (2, 0), (0, 2) and (2, 2), and from the middle of
    // some of their edges (chosen by `start`) a half-metre loose edge outwards or upwards:
    // vertices lying inside face boundary edges, which no edit of the model's own makes.
    model::Model BuildWithInnerEnds(std::uint32_t start) {
        model::ModelBuilder builder;
        red_ = builder.AddMaterial("Red", {1, 0, 0, 1});
        const model::Entities root = builder.GetEntities();
        std::mt19937 random(start);
        for (const Point corner : {Point{0, 0, 0}, Point{2, 0, 0}, Point{0, 2, 0}, Point{2, 2, 0}}) {
            fixtures::AddSquare(builder, root, corner);
            const std::array<std::pair<Point, Point>, 4> middles{{{{0.5, 0, 0}, {0, -0.5, 0}},
                                                                  {{1, 0.5, 0}, {0.5, 0, 0}},
                                                                  {{0.5, 1, 0}, {0, 0.5, 0}},
                                                                  {{0, 0.5, 0}, {-0.5, 0, 0}}}};
            for (const auto& [middle, outwards] : middles) {
                const unsigned choice = random() % 3;
                if (choice == 0) continue;
                const Point from = corner + middle;
                const Point to = from + (choice == 1 ? outwards : Point{0, 0, 0.5});
                const auto ends = fixtures::AddVertices(builder, root, {from, to});
                builder.AddEdge(root, ends[0], ends[1]);
            }
        }
        return fixtures::Finish(builder);
    }

    Reach reach_;
    model::Material red_;
    model::Model model_;
    int pulls_ = 0;
    int refused_pulls_ = 0;
};

struct Counts {
    int pulls = 0;
    int refused = 0;
};

// The first step where the two reaches part or the local model breaks.
std::optional<std::pair<std::size_t, std::string>> Replay(const std::vector<Step>& steps, Counts* counts = nullptr) {
    Session local(Reach::Local);
    Session whole(Reach::WholeContext);
    // Dissolving a curve, the whole-context read also clears the curve of deleted edges that
    // once belonged to it; the local read clears only the edges the curve lists.
    auto failure = lattice_steps::FirstParting(local, whole, steps, model_test::Leniency::CurveOfDeletedEdges);
    if (counts != nullptr) {
        counts->pulls += local.Pulls();
        counts->refused += local.RefusedPulls();
    }
    return failure;
}

// Mostly rectangles and push/pulls on the first plane, the other two sharing its axes.
std::vector<Step> Generate(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::discrete_distribution<int> kind({14, 40, 8, 8, 4, 2, 8, 4, 4});
    const auto picks = [](Kind k) {
        return k == Kind::Pull || k == Kind::Erase || k == Kind::Paint || k == Kind::Hide;
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) steps.push_back(lattice_steps::RandomStep<Step>(random, kind, picks));
    return steps;
}

// The first edge of the root holding a vertex of the root inside it (LiesInsideSegment) that
// the topology index does not name as holding one; empty when it names all.
std::string UnnamedEdgeHoldingVertex(const model::Model& model) {
    model::detail::ModelState& state = *model.GetState();
    state.topology.Update(state);
    std::set<std::uint64_t> named;
    state.topology.ForEachEdgeHoldingVertex(state, [&](std::uint64_t id) { named.insert(id); });
    const std::vector<model::Edge> edges = model.GetEntities().GetEdges();
    std::vector<model::Vertex> vertices;
    for (const model::Edge& edge : edges) {
        vertices.push_back(edge.GetStart());
        vertices.push_back(edge.GetEnd());
    }
    for (const model::Edge& edge : edges) {
        const Point a = edge.GetStart().GetPosition();
        const Point b = edge.GetEnd().GetPosition();
        for (const model::Vertex& vertex : vertices) {
            if (vertex.GetId() == edge.GetStart().GetId() || vertex.GetId() == edge.GetEnd().GetId()) continue;
            if (model::detail::LiesInsideSegment(vertex.GetPosition(), a, b) && !named.contains(edge.GetId().value))
                return "edge " + std::to_string(edge.GetId().value) + " holds vertex " +
                       std::to_string(vertex.GetId().value) + " but the index does not name it";
        }
    }
    return "";
}

// The first step where the two reaches part, the local model breaks or its index misses an
// edge holding a vertex, both starting from the squares with edges ending inside their edges.
std::optional<std::pair<std::size_t, std::string>> ReplayWithInnerEnds(std::uint32_t start,
                                                                       const std::vector<Step>& steps) {
    Session local(Reach::Local, start);
    Session whole(Reach::WholeContext, start);
    if (std::string missed = UnnamedEdgeHoldingVertex(local.GetModel()); !missed.empty()) return std::pair{0, missed};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (const auto failure = lattice_steps::FirstParting(local, whole, std::vector<Step>{steps[i]},
                                                             model_test::Leniency::CurveOfDeletedEdges))
            return std::pair{i, failure->second};
        if (std::string missed = UnnamedEdgeHoldingVertex(local.GetModel()); !missed.empty())
            return std::pair{i, missed};
    }
    return std::nullopt;
}

// A unit cube in the root, the same cube two metres higher inside a group (its own context,
// in the prism above the cube's top), and away at x = 10 a square whose edge y = 0 passes
// through the end of a loose edge: a vertex lying inside a face's boundary edge.
struct Neighbours {
    model::Model model;
    model::Face top;
    model::Face square;
};

Neighbours MakeNeighbours() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const fixtures::Cube cube = fixtures::AddCube(builder, root, {0, 0, 0}, 1);
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Above");
    fixtures::AddCube(builder, definition.GetEntities(), {0, 0, 2}, 1);
    builder.AddGroup(root, "", definition, Affine::Identity());
    const model::Face square = fixtures::AddSquare(builder, root, {10, 0, 0});
    const auto loose = fixtures::AddVertices(builder, root, {{10.5, 0, 0}, {10.5, -1, 0}});
    builder.AddEdge(root, loose[0], loose[1]);
    return {fixtures::Finish(builder), cube.faces[fixtures::Cube::kTop], square};
}

// Faces of other contexts do not limit the pull, and the far square stays as it is although
// a vertex lies inside its edge: a push/pull re-creates only faces around it.
TEST(ExtrusionReach, OtherContextsAndFarFacesStayOutOfAPushPull) {
    for (const Reach reach : {Reach::Local, Reach::WholeContext}) {
        SCOPED_TRACE(reach == Reach::Local ? "local" : "whole context");
        const ReachScope scope(reach);
        Neighbours neighbours = MakeNeighbours();
        const auto preview = model::detail::PreviewExtrusion(neighbours.top, 0, Affine::Identity());
        ASSERT_TRUE(preview.has_value());
        EXPECT_FALSE(preview->limit_ahead.has_value());
        auto operation = neighbours.model.BeginOperation("Extrude");
        ASSERT_TRUE(operation.has_value());
        const auto pulled = neighbours.top.Extrude(*operation, 3, Affine::Identity());
        ASSERT_TRUE(pulled.has_value()) << pulled.error().message;
        ASSERT_TRUE(operation->Commit().has_value());
        EXPECT_TRUE(neighbours.square.IsValid());
        // The cube grew to 4 m (6 faces, 12 edges, 8 vertices) beside the square and the loose
        // edge (5 edges, 6 vertices).
        EXPECT_EQ(FevOf(neighbours.model), (Fev{7, 17, 14}));
        EXPECT_NEAR(EnclosedVolume(neighbours.model), 4, 1e-12);
        EXPECT_EQ(ValidationError(neighbours.model), "");
    }
}

// ZELTRAV_EXTRUSION_REACH_REPLAY runs a reported reproducer instead of the seeds.
TEST(ExtrusionReach, MatchesTheWholeContextReadAfterEveryStep) {
    const auto replay = [](const std::vector<Step>& steps) { return Replay(steps); };
    if (lattice_steps::ReplayedFromEnvironment<Step>("ZELTRAV_EXTRUSION_REACH_REPLAY", kKindNames, replay)) return;
    Counts counts;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const std::vector<Step> steps = Generate(seed, 80);
        if (const auto failure = Replay(steps, &counts))
            lattice_steps::ReportFailure(seed, steps, *failure, kKindNames, replay);
    }
    // The sequences must reach push/pulls that succeed and ones that are refused.
    EXPECT_GT(counts.pulls - counts.refused, 200);
    EXPECT_GT(counts.refused, 50);
}

// Where vertices lie inside the faces' edges (made by the builder), a push/pull tests only
// the faces and free edges with an edge some planned point or some vertex lies inside; it
// must re-create and split exactly what testing every face and free edge does, and the
// topology index must name every edge holding a vertex after every step.
TEST(ExtrusionReach, MatchesTheWholeContextReadWhereVerticesLieInsideEdges) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const auto replay = [&](const std::vector<Step>& steps) { return ReplayWithInnerEnds(seed, steps); };
        const std::vector<Step> steps = Generate(1000 + seed, 60);
        if (const auto failure = replay(steps)) lattice_steps::ReportFailure(seed, steps, *failure, kKindNames, replay);
    }
}

}  // namespace
