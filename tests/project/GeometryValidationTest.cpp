// The per-context rules: one valid context and, per case, one change to it
// with the message it must give (or none). Each change breaks one rule only,
// so a case also proves that the rules before it pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "ProjectBuffers.h"

namespace project_test {
namespace {

// NaN compares false with everything, so a rule written as a plain "too large" or "too small" test
// lets it through. The cases feed it to vertices, arcs, transforms and guides to show that each is
// checked for being finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Root context: the unit square (vertices 0-3, edges 0-3, loop 0, face 0), a
// circle of radius 1 in 24 edges (vertices 4-27, edges 4-27, loop 1, face 1,
// the arc curve 0), an instance of the empty definition 0, a guide line; one
// material.
std::unique_ptr<schema::ProjectT> ValidContext() {
    // The order of these calls fixes the indices used in the cases below: the square must come
    // before the circle. With 4 + 24 vertices and 4 + 24 edges, 28 is the first index past either
    // list. With one definition and one material, index 1 is the first past those lists.
    auto project = EmptyProject();
    AddMaterial(*project, "Paint");
    AddDefinition(*project, "Part");
    schema::EntitiesT& root = *project->entities;
    AddPolygon(root, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    AddCircle(root, 1, 24);
    AddPlacement(root, 0);
    auto guide = std::make_unique<schema::GuideT>();
    guide->position = std::make_unique<schema::Vec3>(0, 0, 0);
    guide->direction = std::make_unique<schema::Vec3>(1, 0, 0);
    root.guides.push_back(std::move(guide));
    return project;
}

// Looks up curve 0 on each call, so it stays right after ReplaceByCircle has swapped the whole
// context. A reference kept from before such a swap would dangle.
schema::CurveT& Arc(schema::ProjectT& p) { return *p.entities->curves[0]; }
// Needs a context that still has its placement. After ReplaceByCircle the list is empty and this
// must not be called.
schema::PlacementT& Placement(schema::ProjectT& p) { return *p.entities->placements[0]; }

// Moves vertex `index` of the root by `offset` along its direction from the origin.
void PushOutwards(schema::ProjectT& p, std::size_t index, double offset) {
    // A reference into the vertex list, so the assignment below changes the project itself.
    schema::Vec3& v = p.entities->vertices[index];
    const double length = std::hypot(v.x(), v.y(), v.z());
    // With length 1 and offset 1.5e-6 the factor is 1.0000015; with length 2 it is 1.00000075. The
    // vertex must not be the origin, such as vertex 0 of the square, because the length is the
    // divisor.
    const double scale = (length + offset) / length;
    v = schema::Vec3(v.x() * scale, v.y() * scale, v.z() * scale);
}

void ReplaceByCircle(schema::ProjectT& p, double radius) {
    // The square, the placement and the guide go too, and the circle's vertices, edges, loop and
    // curve now count from 0 instead of following the square's. The project's material and
    // definition stay.
    p.entities = EmptyEntities();
    AddCircle(*p.entities, radius, 24);
}

// The first 12 circle edges as a half arc from angle 0 to pi.
void MakeHalfArc(schema::ProjectT& p) {
    schema::CurveT& arc = Arc(p);
    // Each edge covers 2 pi / 24, so 12 edges span pi: the arc runs from vertex 4 at angle 0 to
    // vertex 16 at angle pi. The other 12 edges remain in the loop and simply belong to no curve.
    arc.edges.resize(12);
    // The ends of the half arc lie on opposite sides of the circle, so it may not claim to be
    // closed. One case below sets the flag again to show that this is refused.
    arc.is_circle = false;
    arc.end_angle = kPi;
}

// Takes a vector rather than a fixed array so that cases can store 11 or 13 values. In a proper
// list of 12 the last three values are the placement's origin.
void SetTransform(schema::ProjectT& p, std::vector<double> values) { Placement(p).transform = std::move(values); }

// The change edits a freshly built context in place, before it is packed. It may replace the whole
// root, provided that whatever it touches afterwards is looked up again.
struct Case {
    const char* name;
    std::function<void(schema::ProjectT&)> change;
    const char* message;  // "" when the context must pass
};

// Runs the geometry rules alone on the root context, without the other checks of decoding. Limits
// are mostly pinned from both sides, for example a coordinate of exactly 1e15 passes while
// -1.000001e15 is refused, so moving a limit or a tolerance in the rules can fail a case here.
TEST(ProjectGeometryValidation, EachRuleGivesItsMessage) {
    // Several conditions share each of these messages. An edge with a bad end vertex and one with
    // a bad material read the same, so the case name is what tells them apart when a test fails.
    const char* const kBadEdge = "Project contains an invalid edge reference";
    const char* const kShared = "Project contains invalid or shared curve membership";
    const char* const kArcGeometry = "Project contains invalid arc geometry";
    const char* const kArcRange = "Project contains an invalid analytic arc frame or angle range";
    const char* const kOffCircle = "Project arc vertices do not match its analytic circle";
    const char* const kEnds = "Project arc endpoints do not match its analytic angles";
    const char* const kFace = "Project contains invalid face data";
    const char* const kUnowned = "Project contains unowned loops";
    const char* const kPlacement = "Project contains an invalid placement reference or transform";
    const char* const kGuide = "Project contains invalid guide geometry";
    const std::vector<Case> cases = {
        {"valid as built", [](auto&) {}, ""},
        {"nonfinite coordinate", [](auto& p) { p.entities->vertices[2] = schema::Vec3(0, kNaN, 0); },
         "Project contains a nonfinite vertex"},
        {"infinite coordinate",
         [](auto& p) { p.entities->vertices[5] = schema::Vec3(std::numeric_limits<double>::infinity(), 0, 0); },
         "Project contains a nonfinite vertex"},
        // A coordinate past the limit blanked the viewport once drawn in single precision.
        {"vertex coordinate just beyond 1e15", [](auto& p) { p.entities->vertices[2] = schema::Vec3(0, -1.000001e15, 0); },
         "Coordinates must be within ±1e15 m"},
        {"vertex coordinate of exactly 1e15", [](auto& p) { p.entities->vertices[2] = schema::Vec3(0, 0, 1e15); }, ""},
        {"placement origin at 1e39",
         [](auto& p) { SetTransform(p, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1e39, 0, 0}); },
         "Coordinates must be within ±1e15 m"},
        {"guide position at 1e16",
         [](auto& p) { p.entities->guides[0]->position = std::make_unique<schema::Vec3>(0, 1e16, 0); },
         "Coordinates must be within ±1e15 m"},
        {"edge start absent in a context without vertices",
         [](auto& p) {
             // The new edge keeps its default start and end of 0. In a context without vertices
             // even index 0 is out of range, so an unset field must not pass as a valid reference.
             p.entities = EmptyEntities();
             p.entities->edges.push_back(std::make_unique<schema::EdgeT>());
         },
         kBadEdge},
        {"edge end past the vertices", [](auto& p) { p.entities->edges[3]->end = 28; }, kBadEdge},
        {"edge material -1 means none", [](auto& p) { p.entities->edges[0]->material = -1; }, ""},
        {"edge material 0 is the first", [](auto& p) { p.entities->edges[0]->material = 0; }, ""},
        {"edge material -2", [](auto& p) { p.entities->edges[0]->material = -2; }, kBadEdge},
        {"edge material past the list", [](auto& p) { p.entities->edges[0]->material = 1; }, kBadEdge},
        {"edge in two curves",
         [](auto& p) {
             auto curve = std::make_unique<schema::CurveT>();
             // Edge 4 already belongs to the circle's curve 0, while edge 0 belongs to none. The
             // overlap on edge 4 alone must be enough to refuse the context.
             curve->edges = {0, 4};
             p.entities->curves.push_back(std::move(curve));
         },
         kShared},
        {"edge twice in one curve",
         [](auto& p) {
             auto curve = std::make_unique<schema::CurveT>();
             // Edge 1 is a side of the square and lies in no other curve, so only its repetition
             // within this curve can trigger the message.
             curve->edges = {1, 1};
             p.entities->curves.push_back(std::move(curve));
         },
         kShared},
        {"curve edge past the edges", [](auto& p) { Arc(p).edges[3] = 28; }, kShared},
        {"empty curve",
         [](auto& p) { p.entities->curves.push_back(std::make_unique<schema::CurveT>()); },
         "Project contains an empty curve"},
        {"arc radius 0", [](auto& p) { Arc(p).radius = 0; }, kArcGeometry},
        {"arc normal absent", [](auto& p) { Arc(p).normal.reset(); }, kArcGeometry},
        {"arc centre not finite", [](auto& p) { Arc(p).center = std::make_unique<schema::Vec3>(kNaN, 0, 0); },
         kArcGeometry},
        {"arc angle not finite", [](auto& p) { Arc(p).start_angle = kNaN; }, kArcGeometry},
        {"full circle of radius 2", [](auto& p) { ReplaceByCircle(p, 2); }, ""},
        {"sweep 2 pi + 1e-5",
         [](auto& p) {
             // The circle is replaced first so that Arc(p) on the next line reaches the new curve.
             // The case before this one shows that the same circle passes with its sweep of 2 pi,
             // which leaves the extra 1e-5 as the only cause of refusal.
             ReplaceByCircle(p, 2);
             Arc(p).end_angle = 2 * kPi + 1e-5;
         },
         kArcRange},
        {"start angle equal to end angle", [](auto& p) { Arc(p).start_angle = Arc(p).end_angle; }, kArcRange},
        {"normal not of unit length", [](auto& p) { Arc(p).normal = std::make_unique<schema::Vec3>(0, 0, 1.01); },
         kArcRange},
        {"x axis not in the plane", [](auto& p) { Arc(p).x_axis = std::make_unique<schema::Vec3>(0.6, 0, 0.8); },
         kArcRange},
        {"middle vertex 1.5e-6 off radius 1", [](auto& p) { PushOutwards(p, 4 + 6, 1.5e-6); }, kOffCircle},
        {"middle vertex 1.5e-6 off radius 2",
         [](auto& p) {
             // The same 1.5e-6 that is refused at radius 1 passes at radius 2, so the tolerance
             // grows with the radius. Index 6 here is the same point of the circle as 4 + 6 above,
             // because no square precedes it.
             ReplaceByCircle(p, 2);
             PushOutwards(p, 6, 1.5e-6);
         },
         ""},
        {"vertex off the circle's plane",
         [](auto& p) {
             // Vertex 10 sits at angle 6 * 2 pi / 24 = pi / 2, about (0, 1, 0). Lifting it by 1e-5
             // lengthens its distance from the centre by only about 5e-11, so the case needs a
             // rule that looks at the height above the plane and not just at that distance.
             schema::Vec3& v = p.entities->vertices[4 + 6];
             v = schema::Vec3(v.x(), v.y(), 1e-5);
         },
         kOffCircle},
        {"half arc from 0 to pi", [](auto& p) { MakeHalfArc(p); }, ""},
        {"half arc running from its end angle back to its start",
         [](auto& p) {
             MakeHalfArc(p);
             // Reversing the list alone would leave edges that no longer join end to start.
             // Together with the swap below, the curve is a proper chain from vertex 16 back to
             // vertex 4, on the same points, and only its direction disagrees with the angles 0 to
             // pi.
             std::reverse(Arc(p).edges.begin(), Arc(p).edges.end());
             for (std::uint32_t edge : Arc(p).edges) {
                 // The swap also leaves the loop's uses of these edges pointing the wrong way.
                 // That does not disturb the case, since the geometry rules do not judge the
                 // reversed flags.
                 auto& e = *p.entities->edges[edge];
                 std::swap(e.start, e.end);
             }
         },
         kEnds},
        {"circle whose ends do not meet",
         [](auto& p) {
             // The chain still ends at (-1, 0, 0) while it starts at (1, 0, 0), so marking it as a
             // full circle contradicts its own vertices.
             MakeHalfArc(p);
             Arc(p).is_circle = true;
         },
         kEnds},
        {"empty loop", [](auto& p) { p.entities->loops[0]->edge_uses.clear(); }, "Project contains an empty loop"},
        {"loop edge past the edges", [](auto& p) { p.entities->loops[0]->edge_uses[1] = schema::EdgeUse(28, false); },
         "Project contains an invalid loop edge"},
        {"reversed flags are not judged",
         [](auto& p) { p.entities->loops[0]->edge_uses[1] = schema::EdgeUse(1, true); }, ""},
        {"face without loops", [](auto& p) { p.entities->faces[0]->loops.clear(); }, kFace},
        {"face front material -2", [](auto& p) { p.entities->faces[0]->front_material = -2; }, kFace},
        {"face back material past the list", [](auto& p) { p.entities->faces[0]->back_material = 1; }, kFace},
        {"face listing its loop twice", [](auto& p) { p.entities->faces[0]->loops = {0, 0}; },
         "Project contains invalid or shared face loops"},
        {"face loop past the loops", [](auto& p) { p.entities->faces[0]->loops = {2}; },
         "Project contains invalid or shared face loops"},
        {"loop owned by no face",
         [](auto& p) { p.entities->loops.push_back(Clone(*p.entities->loops[0])); }, kUnowned},
        {"loops without faces", [](auto& p) { p.entities->faces.clear(); }, kUnowned},
        {"11 transform values", [](auto& p) { SetTransform(p, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}); }, kPlacement},
        {"13 transform values", [](auto& p) { SetTransform(p, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}); },
         kPlacement},
        {"NaN transform value", [](auto& p) { SetTransform(p, {1, 0, 0, 0, 1, 0, 0, 0, 1, kNaN, 0, 0}); },
         kPlacement},
        {"definition past the list", [](auto& p) { Placement(p).definition = 1; }, kPlacement},
        {"placement material -2", [](auto& p) { Placement(p).material = -2; }, kPlacement},
        {"placement name C0 80", [](auto& p) { Placement(p).name = "\xC0\x80"; },
         "Project contains a placement name with invalid UTF-8"},
        {"scale 1e-6 on every axis",
         [](auto& p) { SetTransform(p, {1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6, 0, 0, 0}); },
         "Project contains a singular placement transform"},
        {"mirror, determinant -1", [](auto& p) { SetTransform(p, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0}); }, ""},
        {"NaN guide direction",
         [](auto& p) { p.entities->guides[0]->direction = std::make_unique<schema::Vec3>(kNaN, 0, 0); }, kGuide},
        {"zero guide direction (a guide point)",
         [](auto& p) { p.entities->guides[0]->direction = std::make_unique<schema::Vec3>(0, 0, 0); }, ""},
        {"bad vertex and bad edge: the vertex rule comes first",
         [](auto& p) {
             p.entities->vertices[0] = schema::Vec3(kNaN, 0, 0);
             p.entities->edges[0]->material = -2;
         },
         "Project contains a nonfinite vertex"},
        {"bad loop and bad placement: the loop rule comes first",
         [](auto& p) {
             // Loop 1 is the circle's. The context holds one definition, so index 7 on the next
             // line is a second fault that would be reported if placements were checked first.
             p.entities->loops[1]->edge_uses.clear();
             Placement(p).definition = 7;
         },
         "Project contains an empty loop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over into the next one.
        auto project = ValidContext();
        c.change(*project);
        // The project is packed before it is checked, so a table that a case has reset, such as
        // the arc normal, reaches the rules as an absent field.
        EXPECT_EQ(GeometryError(*project), c.message);
    }
}

}  // namespace
}  // namespace project_test
