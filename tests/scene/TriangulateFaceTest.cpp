// Display triangulation of model faces: vertex order, winding about the face
// normal, holes, and the error for each kind of face that cannot be triangulated.
// Triangles are checked by invariants (winding, area, hole coverage), never by
// exact index lists.
#include "scene/TriangulateFace.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace {

using Point = cgmath::Point3<double>;
using fixtures::Finish;
using fixtures::HoleWinding;

// A model kept alive together with the face under test.
struct FaceCase {
    // Members are destroyed in reverse order, so the face goes before the model it belongs to.
    // Done fills the pair in this order too.
    model::Model model;
    model::Face face;
};

// A built model whose face can still be bent into shapes the model validator
// refuses (so that the triangulation's own checks can be reached).
struct EditableFace {
    model::Model model;
    fixtures::PolygonFace polygon;

    // Bends come first and Done last: a row edits the face through Move or PinchToTwoVertices,
    // then hands this pair to the check.
    FaceCase Done() const { return {model, polygon.face}; }
    // Test-only writes straight into the state, outside any operation.
    void Move(std::size_t ring, std::size_t vertex, Point position) {
        // The id's value doubles as the index into the state's entity list. Only the stored
        // position changes, so the edges go on naming the same vertex. std::get throws if the
        // entity is not a vertex.
        const auto id = polygon.vertices[ring][vertex].GetId().value;
        std::get<model::detail::VertexData>(model.GetState()->entities[id]->payload).position = position;
    }
    // Makes ring `ring` (four edges) run A-B-A-B through its first two vertices.
    void PinchToTwoVertices(std::size_t ring) {
        const model::EntityId a = polygon.vertices[ring][0].GetId();
        const model::EntityId b = polygon.vertices[ring][1].GetId();
        // Four edges become a-b, b-a, a-b, b-a: each still starts where the one before it ended,
        // and the ring closes because the edge count is even. With an odd count the last edge
        // would end at b while the first starts at a.
        for (std::size_t i = 0; i < polygon.edges[ring].size(); ++i) {
            auto& edge = std::get<model::detail::EdgeData>(
                model.GetState()->entities[polygon.edges[ring][i].GetId().value]->payload);
            edge.start = i % 2 == 0 ? a : b;
            edge.end = i % 2 == 0 ? b : a;
        }
    }
};

// Finishes the model while the shape is still valid, since the bends have to come after the
// validator has passed it. The padding materials are added before the polygon, so they shift the
// ids of the polygon's entities.
EditableFace MakeEditable(const std::vector<std::vector<Point>>& rings, int padding_entities = 0) {
    model::ModelBuilder builder;
    for (int i = 0; i < padding_entities; ++i) builder.AddMaterial("padding", {});
    fixtures::PolygonFace polygon = fixtures::AddPolygonFace(builder, builder.GetEntities(), rings);
    return {Finish(builder), std::move(polygon)};
}

FaceCase PolygonCase(const std::vector<std::vector<Point>>& rings, int padding_entities = 0) {
    return MakeEditable(rings, padding_entities).Done();
}

// A counter-clockwise unit square about `normal` (unit, perpendicular to +Z).
std::vector<Point> SquareFacing(const Point& normal) {
    // Uses e1 x (normal x e1) = normal, which holds for perpendicular unit vectors. For (-1, 0,
    // 0), e2 is (0, 1, 0) and e1 x e2 gives (-1, 0, 0) back. A normal with a z part would make e2
    // shorter than 1, and the rows' area of 1 would no longer fit.
    const Point e1{0, 0, 1};
    const Point e2 = cgmath::Cross(normal, e1);
    return {{0, 0, 0}, e1, e1 + e2, e2};
}

const std::vector<Point> kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// The same corners walked the other way, which turns the expected normal to (0, 0, -1).
const std::vector<Point> kSquareClockwise{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
// Counter-clockwise like kSquare and 0.5 on a side, so it takes 0.25 from the square's area and
// leaves 0.75.
const std::vector<Point> kHole{{0.25, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 0.75, 0}, {0.25, 0.75, 0}};

// The square with hole kHole, its outer ring then bent onto the x axis.
EditableFace CollinearOuterWithHole() {
    // The hole keeps its area, so a row built on this shows that a good hole normal does not stand
    // in for the outer ring's.
    EditableFace bent = MakeEditable({kSquare, kHole});
    // The corners go to x = 0, 1, 2, 3: four distinct points, enough to pass a count of vertices,
    // but they enclose no area.
    for (std::size_t i = 0; i < 4; ++i) bent.Move(0, i, {static_cast<double>(i), 0, 0});
    return bent;
}

// The bounds are strict, so a point on the hole's border does not count as covered.
bool InHole(const Point& p) { return p.x > 0.25 && p.x < 0.75 && p.y > 0.25 && p.y < 0.75; }

struct Success {
    // Counts the points of all rings together: 8 for a square with a square hole.
    std::size_t vertices;
    std::size_t triangles;  // 0: not fixed, only the area is
    double area;
    Point normal;
    bool has_square_hole = false;
};
struct Failure {
    int code;
    std::string message;  // "{id}" stands for the face's id
};

struct Row {
    const char* what;
    // Called inside the loop, so a model is built only when its row runs. Lambdas that capture by
    // reference read locals declared before the table, which outlive it.
    std::function<FaceCase()> make;
    // Each row sets exactly one of success and failure. The loop tests only success and otherwise
    // dereferences failure, so a row with neither would read an empty optional.
    std::optional<Success> success;
    std::optional<Failure> failure;
};

std::string WithId(std::string text, const model::Face& face) {
    // Replaces the first marker only; 4 is the length of "{id}". Texts without a marker, such as
    // the one about distinct render vertices, come back unchanged.
    const auto at = text.find("{id}");
    if (at != std::string::npos) text.replace(at, 4, std::to_string(face.GetId().value));
    return text;
}

void CheckTriangles(const model::detail::TriangulatedPolygon& polygon, const FaceCase& face_case,
                    const Success& expected, const char* what) {
    SCOPED_TRACE(what);
    // Outer ring first, each ring in loop order: exactly the face's loop points.
    std::vector<Point> rings_in_order;
    // The identity transform leaves the points in the face's own coordinates, so the comparison
    // below can be exact: triangulation may neither move, merge nor reorder a vertex.
    for (const auto& ring : model::FaceLoopPoints(face_case.face, cgmath::Affine3<double>::Identity())) {
        rings_in_order.insert(rings_in_order.end(), ring.begin(), ring.end());
    }
    EXPECT_EQ(polygon.vertices, rings_in_order);
    ASSERT_EQ(polygon.vertices.size(), expected.vertices);
    EXPECT_NEAR(cgmath::Distance(polygon.normal, expected.normal), 0.0, 1e-12);
    // A fatal check, because the loop reads three indices at a time and would run past the end on
    // a leftover one or two.
    ASSERT_EQ(polygon.indices.size() % 3, 0u);
    if (expected.triangles != 0) {
        EXPECT_EQ(polygon.indices.size() / 3, expected.triangles);
    }
    double area = 0;
    for (std::size_t i = 0; i < polygon.indices.size(); i += 3) {
        ASSERT_LT(polygon.indices[i], polygon.vertices.size());
        ASSERT_LT(polygon.indices[i + 1], polygon.vertices.size());
        ASSERT_LT(polygon.indices[i + 2], polygon.vertices.size());
        const Point& a = polygon.vertices[polygon.indices[i]];
        const Point& b = polygon.vertices[polygon.indices[i + 1]];
        const Point& c = polygon.vertices[polygon.indices[i + 2]];
        // With a unit normal this is twice the triangle's area, positive when it turns
        // counter-clockwise about the normal. For (0,0,0), (1,0,0), (1,1,0) and +Z it is 1, which
        // adds 0.5 to the sum.
        const double signed_double_area = cgmath::Dot(cgmath::Cross(b - a, c - a), polygon.normal);
        EXPECT_GT(signed_double_area, 0) << "triangle " << i / 3 << " is not counter-clockwise about the normal";
        area += signed_double_area / 2;
        if (expected.has_square_hole) {
            // Samples the centroid. A triangle drawn straight across the square, (0,0), (1,0),
            // (1,1), has it at (0.667, 0.333), inside the hole. This is one point per triangle, so
            // the area sum below is needed as well.
            EXPECT_FALSE(InHole((a + b + c) / 3.0)) << "triangle " << i / 3 << " covers the hole";
        }
    }
    EXPECT_NEAR(area, expected.area, 1e-12);
}

TEST(FaceTriangulation, ResultsAndErrorsTable) {
    // Two unit normals on either side of x = 0.9, 1e-6 away from it, so that each choice of
    // auxiliary axis is exercised right at the switch.
    const double near_x = 0.9 + 1e-6;
    const double below_x = 0.9 - 1e-6;
    const Point tilted_near_x{near_x, std::sqrt(1 - near_x * near_x), 0};
    const Point tilted_below_x{below_x, std::sqrt(1 - below_x * below_x), 0};
    // Five points of a pentagram, visited every second point: the ring crosses itself.
    std::vector<Point> pentagram;
    for (int i = 0; i < 5; ++i) {
        // Each step is 144 degrees, two fifths of a turn, so five points go round the centre
        // twice.
        const double angle = 4 * std::numbers::pi * i / 5;
        pentagram.push_back({std::cos(angle), std::sin(angle), 0});
    }

    const Row rows[] = {
        {"square counter-clockwise", [] { return PolygonCase({kSquare}); }, Success{4, 2, 1.0, {0, 0, 1}}, {}},
        {"square clockwise", [] { return PolygonCase({kSquareClockwise}); }, Success{4, 2, 1.0, {0, 0, -1}}, {}},
        {"square with an opposite hole",
         [] {
             // kHole runs counter-clockwise, so reading it backwards gives a clockwise hole. The
             // next row passes it unreversed and expects the same result.
             std::vector<Point> hole(kHole.rbegin(), kHole.rend());
             return PolygonCase({kSquare, hole});
         },
         Success{8, 8, 0.75, {0, 0, 1}, true}, {}},
        {"square with a hole of the same winding", [] { return PolygonCase({kSquare, kHole}); },
         Success{8, 8, 0.75, {0, 0, 1}, true}, {}},
        {"normal at |n.x| >= 0.9 (auxiliary axis Y)", [&] { return PolygonCase({SquareFacing(tilted_near_x)}); },
         Success{4, 2, 1.0, tilted_near_x}, {}},
        {"normal at |n.x| just below 0.9 (auxiliary axis X)",
         [&] { return PolygonCase({SquareFacing(tilted_below_x)}); }, Success{4, 2, 1.0, tilted_below_x}, {}},
        {"normal exactly -X", [] { return PolygonCase({SquareFacing({-1, 0, 0})}); },
         Success{4, 2, 1.0, {-1, 0, 0}}, {}},
        {"collinear outer ring with a fine hole", [] { return CollinearOuterWithHole().Done(); }, {},
         Failure{0, "face {id} has a degenerate normal"}},
        // Triangles and quads take a shorter way; what it cannot take goes the long way.
        {"triangle", [] { return PolygonCase({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}); }, Success{3, 1, 0.5, {0, 0, 1}},
         {}},
        {"quad with a reflex corner", [] { return PolygonCase({{{0, 0, 0}, {1, 0.5, 0}, {0, 1, 0}, {0.4, 0.5, 0}}}); },
         Success{4, 2, 0.3, {0, 0, 1}}, {}},
        {"collinear quad without holes",
         [] {
             EditableFace bent = MakeEditable({kSquare});
             for (std::size_t i = 0; i < 4; ++i) bent.Move(0, i, {static_cast<double>(i), 0, 0});
             return bent.Done();
         },
         {}, Failure{0, "face {id} has a degenerate normal"}},
        {"outer ring of two distinct vertices",
         [] {
             EditableFace pinched = MakeEditable({kSquare});
             pinched.PinchToTwoVertices(0);
             return pinched.Done();
         },
         {}, Failure{0, "face has fewer than three distinct render vertices"}},
        {"two-point hole is reported before a collinear outer ring",
         [] {
             // Both defects are present at once. The expected text is the one about vertices,
             // which fixes the order of the checks: distinct vertices of every ring before the
             // outer normal.
             EditableFace bent = CollinearOuterWithHole();
             bent.PinchToTwoVertices(1);
             return bent.Done();
         },
         {}, Failure{0, "face has fewer than three distinct render vertices"}},
        {"self-overlapping outer ring of face 17", [&] { return PolygonCase({pentagram}, 1); }, {},
         Failure{1, "failed to triangulate face 17 with loop sizes [5]"}},
        {"hole outside the outline lists every ring size",
         [] {
             // The hole starts inside the outline so that the model can be built, and is moved out
             // afterwards. It stays a proper triangle with three distinct vertices, so only the
             // triangulation itself can fail, which is code 1 rather than 0.
             EditableFace moved = MakeEditable({kSquare, {{0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.4, 0.4, 0}}});
             moved.Move(1, 0, {5, 5, 0});
             moved.Move(1, 1, {6, 5, 0});
             moved.Move(1, 2, {6, 6, 0});
             return moved.Done();
         },
         {}, Failure{1, "failed to triangulate face {id} with loop sizes [4,3]"}},
        {"erased face",
         [] {
             FaceCase erased = PolygonCase({kSquare});
             // Marks the face deleted behind the model's back. The expected result is the ordinary
             // degenerate-normal error, as there is no separate one for erased faces.
             erased.model.GetState()->entities[erased.face.GetId().value]->deleted = 1;
             return erased;
         },
         {}, Failure{0, "face {id} has a degenerate normal"}},
    };

    for (const Row& row : rows) {
        const FaceCase face_case = row.make();
        const auto result = scene::TriangulateFace(face_case.face);
        if (row.success) {
            // A fatal failure here ends the whole test and skips the remaining rows, whereas one
            // inside CheckTriangles only leaves that function and the loop goes on.
            ASSERT_TRUE(result.has_value()) << row.what << ": " << result.error().message;
            CheckTriangles(*result, face_case, *row.success, row.what);
        } else {
            ASSERT_FALSE(result.has_value()) << row.what;
            EXPECT_EQ(result.error().code, row.failure->code) << row.what;
            EXPECT_EQ(result.error().message, WithId(row.failure->message, face_case.face)) << row.what;
        }
    }
}

}  // namespace
