/*
 * Exercises BuildSweep, which turns a profile face and a path into a list of polygons, and
 * ApplySweep, which puts that result into the model inside an open operation. A test builds a
 * small profile mesh, reads the polygons where their layout matters, then goes through
 * SweepAndCommit and judges the model by its validation text, its face, edge and vertex counts and
 * the volume it encloses. The expected numbers follow from the profile and the path: four side
 * polygons per segment for a square, plus the caps. Refusal tests compare the error and then check
 * that the model still has its former counts.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtrusionFixtures.h"
#include "model/Sweep.h"

namespace {

using namespace extrusion_test;
using Path = std::vector<Point>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A free square of side 2h in the plane x = x0 centred on (x0, 0, 0), facing +x, plus
// optional extra points and faces.
struct Profile {
    model::Model model;
    // A handle into model. A successful sweep uses the face up, after which the handle reports
    // itself invalid.
    model::Face face;
};
// The corners take indices 0 to 3, so extra points start at index 4 and the rings in extra_faces
// must count from there. The ring runs counter-clockwise seen from +x, which makes the face look
// along +x.
Profile MakeSquareProfile(double h = 0.1, std::vector<Point> extra = {}, std::vector<Rings> extra_faces = {}) {
    std::vector<Point> points{{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
    points.insert(points.end(), extra.begin(), extra.end());
    // The faces come from one mesh, so rings naming the same two indices meet on one edge. The
    // tests with three faces on an edge depend on that.
    SharedEdgeMesh mesh(points);
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    for (const Rings& rings : extra_faces) mesh.Face(rings);
    return {mesh.Finish(), face};
}

// A profile given by its corners (one ring).
Profile MakeProfile(const std::vector<Point>& corners) {
    // The ring follows the order of the corners, so the caller's order decides which way the face
    // looks.
    SharedEdgeMesh mesh(corners);
    std::vector<int> ring;
    for (std::size_t i = 0; i < corners.size(); ++i) ring.push_back(static_cast<int>(i));
    const model::Face face = mesh.Face({ring});
    return {mesh.Finish(), face};
}

// Runs one sweep as a whole operation named "Sweep" and hands back the sweep's own result. A
// refusal is followed by Abort, so the caller can check the model as it was before and begin
// another operation; a success is committed, which is what makes it undoable.
std::expected<void, model::ModelError> SweepAndCommit(model::Model& model, const model::Face& face, const Path& path) {
    auto operation = model.BeginOperation("Sweep");
    EXPECT_TRUE(operation.has_value());
    auto result = model::ApplySweep(face, *operation, path);
    if (result) {
        EXPECT_TRUE(operation->Commit().has_value());
    } else {
        operation->Abort();
    }
    return result;
}

// Compares by distance with a tolerance of 1e-12, because swept corners are computed and may
// differ from the literal in the last bits.
bool HasPoint(const model::Model& model, const Point& p) {
    for (const model::Vertex& v : model.GetEntities().GetVertices())
        if (Distance(v.GetPosition(), p) < 1e-12) return true;
    return false;
}

// The square has area 0.2 * 0.2 = 0.04, and mitred bends keep the volume at area times centre line
// length: 0.04 for length 1, 0.16 for length 4, 0.32 for length 8. An open path of n segments
// gives 4n + 2 polygons and 4(n + 1) vertices; the closed one has no caps and one ring per corner,
// so 4 * 4 = 16 of both.
TEST(Sweep, ClosedSolidsFromFreeProfiles) {
    struct Case {
        const char* name;
        Path path;
        std::size_t polygons;
        Fev counts;
        double volume;
    };
    const Case cases[] = {
        {"one straight segment", {{0, 0, 0}, {1, 0, 0}}, 6, {6, 12, 8}, 0.04},
        {"right-angle bend", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 10, {10, 20, 12}, 0.16},
        {"closed square path", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}, 16, {16, 32, 16}, 0.32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = MakeSquareProfile();
        const std::vector<model::Vertex> corners = profile.model.GetEntities().GetVertices();
        const auto built = model::BuildSweep(profile.face, c.path);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        EXPECT_EQ(built->size(), c.polygons);
        const auto applied = SweepAndCommit(profile.model, profile.face, c.path);
        ASSERT_TRUE(applied.has_value()) << applied.error().message;
        EXPECT_EQ(ValidationError(profile.model), "");
        EXPECT_EQ(FevOf(profile.model), c.counts);
        // The absolute value leaves the sign, which depends on the orientation of the faces, out
        // of the comparison.
        EXPECT_NEAR(std::abs(EnclosedVolume(profile.model)), c.volume, 1e-12);
        // The start cap has to look against the path while the profile looks along it, and the
        // closed path has no cap at all, so the original face does not survive in any of the
        // cases.
        EXPECT_FALSE(profile.face.IsValid());
        EXPECT_EQ(profile.model.GetUndoName(), std::optional<std::string>("Sweep"));
    }
}

// The polygon order matters here: the start cap is first, polygons 1 to 4 are the sides of the
// first segment, and the end cap is last.
TEST(Sweep, OpenPathsCapBothEndsAndMitreBends) {
    Profile profile = MakeSquareProfile();
    const auto built = model::BuildSweep(profile.face, Path{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    ASSERT_TRUE(built.has_value()) << built.error().message;
    // The start cap faces back along the path, the end cap along it.
    EXPECT_LT((*model::PolygonNormal(built->front()[0])).x, -0.999);
    EXPECT_GT((*model::PolygonNormal(built->back()[0])).y, 0.999);
    // The end cap is square to the last segment, which runs along +y to (2, 2, 0), so its corners
    // share y = 2.
    for (const Point& p : built->back()[0]) EXPECT_NEAR(p.y, 2.0, 1e-15);
    // The side faces of the first segment end on the bend's mitre ring.
    for (std::size_t i = 1; i <= 4; ++i)
        for (const Point& p : (*built)[i][0]) EXPECT_TRUE(p.x == 0 || std::abs(p.x + p.y - 2) < 1e-12);
    // The check above would also pass if no polygon reached the bend, so the four mitre corners
    // are looked up one by one. On the plane x + y = 2 the outer corners at y = -0.1 lie at x =
    // 2.1 and the inner ones at y = 0.1 at x = 1.9.
    bool joint[4] = {};
    for (std::size_t i = 1; i <= 4; ++i)
        for (const Point& p : (*built)[i][0]) {
            joint[0] = joint[0] || Distance(p, Point{2.1, -0.1, 0.1}) < 1e-12;
            joint[1] = joint[1] || Distance(p, Point{2.1, -0.1, -0.1}) < 1e-12;
            joint[2] = joint[2] || Distance(p, Point{1.9, 0.1, 0.1}) < 1e-12;
            joint[3] = joint[3] || Distance(p, Point{1.9, 0.1, -0.1}) < 1e-12;
        }
    for (bool found : joint) EXPECT_TRUE(found);
}

// The bend's mitre plane is x + y = 2, so a profile corner at y = inner travels to x = 2 - inner.
// At 2.0 that is x = 0 and the corner stays where it started; at 2.01 it would be x = -0.01,
// behind the start plane, and the sweep is refused.
TEST(Sweep, ProfileReachingTheInsideOfABend) {
    struct Case {
        const char* name;
        double inner;  // how far the profile reaches towards the inside of the bend
        std::string error;
    };
    const Case cases[] = {
        {"exactly to the mitre plane", 2.0, ""},
        {"past the mitre plane", 2.01, "Profile crosses the inside of this bend or the rotation axis."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = MakeProfile({{0, -0.1, -0.1}, {0, c.inner, -0.1}, {0, c.inner, 0.1}, {0, -0.1, 0.1}});
        const auto built = model::BuildSweep(profile.face, Path{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
        if (!c.error.empty()) {
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error(), (model::ModelError{model::ModelError::kGeometry, c.error}));
            continue;
        }
        ASSERT_TRUE(built.has_value()) << built.error().message;
        // With the inner edge standing still, the side along it vanishes in both segments and the
        // two sides next to it shrink to triangles, giving 2 * 2 = 4.
        std::size_t triangles = 0;
        for (const auto& polygon : *built) triangles += polygon[0].size() == 3 ? 1 : 0;
        EXPECT_EQ(triangles, 4u);
        const auto applied = SweepAndCommit(profile.model, profile.face, Path{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
        ASSERT_TRUE(applied.has_value()) << applied.error().message;
        EXPECT_EQ(ValidationError(profile.model), "");
        EXPECT_TRUE(HasPoint(profile.model, {0, 2, 0.1}));
        EXPECT_TRUE(HasPoint(profile.model, {0, 2, -0.1}));
        // Two caps, four triangles and two outer quads make 8 faces. The vertices are the 2 fixed
        // inner ones and 2 outer ones on each of the three rings, also 8.
        EXPECT_EQ(FevOf(profile.model), (Fev{8, 14, 8}));
    }
}

// The start cap is square to the path at x = 0, so the two corners at x = 0.1 are replaced by
// projected ones at (0, 0.1, -0.1) and (0, 0.1, 0.1). The edge from corner 3 to corner 0 already
// lies at x = 0 and is used again.
TEST(Sweep, TiltedProfileLeavesNoUnusedCorners) {
    // The profile's last two edges form a curve; the first of them is not reused.
    SharedEdgeMesh mesh({{0, -0.1, -0.1}, {0.1, 0.1, -0.1}, {0.1, 0.1, 0.1}, {0, -0.1, 0.1}});
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    const model::Edge kept = mesh.Edge(3, 0);
    const std::vector<model::Edge> curve{mesh.Edge(2, 3), kept};
    mesh.Builder().AddCurve(mesh.Builder().GetEntities(), curve);
    Profile profile{mesh.Finish(), face};
    // Guards the setup: without a curve on the kept edge, the later check that no edge has one
    // would prove nothing.
    ASSERT_TRUE(kept.GetCurve().has_value());
    const auto applied = SweepAndCommit(profile.model, profile.face, Path{{0, 0, 0}, {1, 0, 0}});
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    EXPECT_EQ(ValidationError(profile.model), "");
    EXPECT_EQ(FevOf(profile.model), (Fev{6, 12, 8}));
    EXPECT_FALSE(HasPoint(profile.model, {0.1, 0.1, -0.1}));
    EXPECT_FALSE(HasPoint(profile.model, {0.1, 0.1, 0.1}));
    EXPECT_NEAR(std::abs(EnclosedVolume(profile.model)), 0.04, 1e-12);
    // The same edge handle survives, so the edge was taken over and not replaced by an equal one,
    // yet it has lost its curve.
    EXPECT_TRUE(kept.IsValid());
    for (const model::Edge& edge : profile.model.GetEntities().GetEdges()) EXPECT_FALSE(edge.GetCurve().has_value());
    ASSERT_TRUE(profile.model.Undo().has_value());
    EXPECT_EQ(ValidationError(profile.model), "");
    // One undo brings back the single face with its 4 edges and 4 vertices.
    EXPECT_EQ(FevOf(profile.model), (Fev{1, 4, 4}));
}

// The neighbour already uses the edge x = 1, and the new side there is its second face, so the
// profile face has to go and leaves an opening.
TEST(Sweep, AttachedProfileKeepsItsSideAndGetsNoStartCap) {
    // Profile (0..1)^2 at z = 0 sharing the edge x = 1 with a neighbour; swept downwards.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    const model::Face face = mesh.Face({{0, 1, 2, 3}});
    mesh.Face({{1, 4, 5, 2}});
    model::Model model = mesh.Finish();
    const Path path{{0.5, 0.5, 0}, {0.5, 0.5, -1}};
    const auto built = model::BuildSweep(face, path);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    // Four sides and the end cap at z = -1.
    EXPECT_EQ(built->size(), 5u);
    const auto applied = SweepAndCommit(model, face, path);
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    EXPECT_EQ(ValidationError(model), "");
    // The neighbour and 5 new faces make 6. The 7 old edges gain 4 vertical and 4 bottom ones, and
    // the 6 old vertices gain 4.
    EXPECT_EQ(FevOf(model), (Fev{6, 15, 10}));
}

// The bounds are tried from both sides: 2 and 4096 points are accepted, 1 and 4097 are not. The
// points lie on one line, and the expected count shows that straight joints are not merged: 4096
// points give 4 * 4095 + 2 = 16382 polygons.
TEST(Sweep, PathLengthLimits) {
    struct Case {
        std::size_t points;
        bool accepted;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{4096, true}, Case{4097, false}}) {
        SCOPED_TRACE(c.points);
        Profile profile = MakeSquareProfile(0.001);
        Path path;
        for (std::size_t i = 0; i < c.points; ++i) path.push_back({0.01 * static_cast<double>(i), 0, 0});
        const auto built = model::BuildSweep(profile.face, path);
        EXPECT_EQ(built.has_value(), c.accepted);
        if (!c.accepted)
            EXPECT_EQ(built.error().message, "Choose a connected path with 1 to 4095 segments.");
        else
            EXPECT_EQ(built->size(), 4 * (c.points - 1) + 2);
    }
}

// The non-finite path also ends in a repeated point, so its message pins down that the finite
// check wins over the zero-length one. A path counts as closed when its last point equals its
// first.
TEST(Sweep, Refusals) {
    struct Case {
        const char* name;
        Path path;
        std::string message;
    };
    const Case cases[] = {
        {"closed path of two segments", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, "A closed path needs at least three segments."},
        {"segment back along the previous", {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}}, "Path reverses direction."},
        {"first segment in the profile plane", {{0, 0, 0}, {0, 1, 0}},
         "The starting path edge is parallel to the profile plane."},
        {"non-finite point", {{0, 0, 0}, {kNaN, 0, 0}, {1, 0, 0}, {1, 0, 0}}, "Path coordinates must be finite."},
        {"zero-length segment", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, "Path contains a zero-length segment."},
        {"closed path returning rotated", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}},
         "This closed path twists the profile."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = MakeSquareProfile(0.01);
        const auto built = model::BuildSweep(profile.face, c.path);
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error(), (model::ModelError{model::ModelError::kGeometry, c.message}));
        // ApplySweep must give the same message as BuildSweep and leave the lone profile as it
        // was.
        const auto applied = SweepAndCommit(profile.model, profile.face, c.path);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error().message, c.message);
        EXPECT_EQ(ValidationError(profile.model), "");
        EXPECT_EQ(FevOf(profile.model), (Fev{1, 4, 4}));
    }
}

TEST(Sweep, ModelStateRefusals) {
    const Path path{{0, 0, 0}, {1, 0, 0}};
    {
        SCOPED_TRACE("profile already swept");
        // The first sweep consumes the face, so the second call gets a handle that is no longer
        // live.
        Profile profile = MakeSquareProfile();
        ASSERT_TRUE(SweepAndCommit(profile.model, profile.face, path).has_value());
        const auto built = model::BuildSweep(profile.face, path);
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error(), (model::ModelError{1, "Sweep requires a live profile face."}));
        EXPECT_EQ(FevOf(profile.model), (Fev{6, 12, 8}));
    }
    {
        SCOPED_TRACE("profile edge with three faces");
        // Edge 0-1 carries the profile and two extra triangles before the sweep starts, so
        // BuildSweep alone can refuse it.
        Profile profile = MakeSquareProfile(0.1, {{0.1, 0, -0.3}, {-0.1, 0, -0.3}}, {{{1, 0, 4}}, {{0, 1, 5}}});
        const auto built = model::BuildSweep(profile.face, path);
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().message, "The profile already has a nonmanifold boundary.");
    }
    {
        SCOPED_TRACE("an edge would carry three faces");
        // Two faces already meet on the edge the sweep's bottom front corner runs along.
        Profile profile = MakeSquareProfile(0.1, {{1, -0.1, -0.1}, {0.5, -0.5, -0.5}, {0.5, -0.6, 0.2}},
                                            {{{0, 4, 5}}, {{4, 0, 6}}});
        // Point 4 is where corner 0 arrives after moving by 1 along x, so the swept edge coincides
        // with edge 0-4, which two triangles already share.
        const auto applied = SweepAndCommit(profile.model, profile.face, path);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(), (model::ModelError{1, "The sweep would create a nonmanifold boundary."}));
        EXPECT_EQ(ValidationError(profile.model), "");
        EXPECT_EQ(FevOf(profile.model), (Fev{3, 9, 7}));
        EXPECT_TRUE(profile.face.IsValid());
    }
    {
        SCOPED_TRACE("operation of another model, then a closed one");
        Profile profile = MakeSquareProfile();
        Profile other = MakeSquareProfile();
        // The foreign operation is still open when it is passed, so the refusal is about which
        // model it belongs to; the aborted one belongs to the right model but is no longer active.
        // Both give code 4.
        auto foreign = other.model.BeginOperation("Sweep");
        ASSERT_TRUE(foreign.has_value());
        auto refused = model::ApplySweep(profile.face, *foreign, path);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), (model::ModelError{4, "Sweep requires the active model operation."}));
        foreign->Abort();
        auto own = profile.model.BeginOperation("Sweep");
        ASSERT_TRUE(own.has_value());
        own->Abort();
        refused = model::ApplySweep(profile.face, *own, path);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, 4);
        EXPECT_EQ(ValidationError(profile.model), "");
        EXPECT_EQ(FevOf(profile.model), (Fev{1, 4, 4}));
    }
}

// The 16 faces are the 4 sides of each of 4 segments; a surviving square would make 17 and put
// three faces on its edges.
TEST(Sweep, ClosedPathRemovesTheFaceItEncloses) {
    // A 2 m square face at z = 0 whose corner (0,0,0) is also a corner of the profile, so
    // the swept corner runs along the square's edges and both neighbouring side faces use
    // each of them: the square face goes.
    SharedEdgeMesh mesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, -0.2, 0}, {0, -0.2, 0.2}, {0, 0, 0.2}});
    mesh.Face({{0, 1, 2, 3}});
    const model::Face face = mesh.Face({{0, 4, 5, 6}});
    model::Model model = mesh.Finish();
    const Path path{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const auto applied = SweepAndCommit(model, face, path);
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_EQ(FevOf(model), (Fev{16, 32, 16}));
    // No side face comes near the square's area of 4, as they are 0.2 wide and at most 2.4 long,
    // so a face of that area could only be the square itself.
    for (const model::Face& left : model.GetEntities().GetFaces())
        EXPECT_GT(std::abs(left.GetArea(kIdentity) - 4.0), 1e-6);
}

}  // namespace
