/*
 * Exercises Trim on a unit cube and variants of it: one face is moved along its normal, and the
 * shell that comes back is measured. The result arrives as remaining pieces per input face, a cap
 * at the moved position and extra sides; AllPieces joins them so that SignedVolume can weigh the
 * whole, while MinZ and MaxZ check where single pieces lie. Shells that are open, inconsistently
 * wound or without volume must be refused with their exact message, and T-junctions must still
 * count as closed.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PolygonShapes.h"
#include "model/Geometry.h"
#include "model/src/geometry/ShellTrimming.h"

namespace {

using polygon_shapes::Reversed;
using model::detail::extrusion::Shell;
using model::detail::extrusion::Trim;
using model::detail::extrusion::TrimmedShell;
using model::detail::extrusion::ValidateClosedShell;
using Polygon = model::detail::Polygon;
using Ring = model::detail::PolygonRing;
using P3 = cgmath::Point3<double>;

// Unit cube with outward-wound faces: bottom, top, front (y = 0), right (x = 1),
// back (y = 1), left (x = 0). The top is face 1.
Shell UnitCube() {
    // The order matters: the tests address the faces by position, with 0 the bottom, 1 the top and
    // 2 to 5 the walls.
    return {
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
        {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
        {{{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
        {{{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}},
    };
}
constexpr std::size_t kTop = 1;

// Works on its own copy of the shell. Reversing each ring keeps the points but turns the normals
// inward, so SignedVolume changes sign.
Shell Inverted(Shell shell) {
    for (Polygon& polygon : shell)
        for (Ring& ring : polygon) ring = Reversed(ring);
    return shell;
}

// Fans each ring into triangles from its first point and adds the signed tetrahedra they form with
// the origin. The sum is a volume only if the pieces together close. For the unit cube the faces
// at x = 1, y = 1 and z = 1 give 1/3 each, and the three through the origin give 0.
double SignedVolume(const std::vector<Polygon>& pieces) {
    double volume = 0;
    for (const Polygon& polygon : pieces)
        for (const Ring& ring : polygon)
            for (std::size_t k = 1; k + 1 < ring.size(); ++k)
                volume += Dot(ring[0], Cross(ring[k], ring[k + 1])) / 6.0;
    return volume;
}

std::vector<Polygon> AllPieces(const TrimmedShell& trimmed) {
    std::vector<Polygon> all;
    for (const auto& face : trimmed.faces) all.insert(all.end(), face.begin(), face.end());
    all.insert(all.end(), trimmed.cap.begin(), trimmed.cap.end());
    all.insert(all.end(), trimmed.sides.begin(), trimmed.sides.end());
    return all;
}

// Looks at the outer ring only, so the polygon must have at least one ring.
double MinZ(const Polygon& p) {
    double z = 1e300;
    for (const P3& q : p[0]) z = std::min(z, q.z);
    return z;
}
double MaxZ(const Polygon& p) {
    double z = -1e300;
    for (const P3& q : p[0]) z = std::max(z, q.z);
    return z;
}

TEST(ShellTrimming, CubeTopMovedOutOrInOrThrough) {
    struct Case {
        const char* name;
        Shell shell;
        double distance;
        bool empty;
        double wall_top;  // top of each side face's piece
        double cap_z;
        double volume;    // of the result, with the input's orientation
    };
    // The cube's height is 1 + distance, so 0.5 gives walls and volume of 1.5, and -1.5 passes the
    // bottom and leaves nothing. On the inward-wound cube the top's normal points down, so -0.5
    // raises it to z = 1.5 and the volume is -1.5.
    const Case cases[] = {
        {"pulled out 0.5 (union)", UnitCube(), 0.5, false, 1.5, 1.5, 1.5},
        {"pushed in 0.5 (difference)", UnitCube(), -0.5, false, 0.5, 0.5, 0.5},
        {"pushed through 1.5", UnitCube(), -1.5, true, 0, 0, 0},
        {"inward-wound, -0.5 along its inward normal is a union", Inverted(UnitCube()), -0.5, false, 1.5, 1.5, -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto trimmed = Trim(c.shell, kTop, c.distance);
        ASSERT_TRUE(trimmed.has_value()) << trimmed.error().message;
        ASSERT_EQ(trimmed->faces.size(), 6u);
        // The moved face keeps no piece of its own; its new position is reported as the cap.
        EXPECT_TRUE(trimmed->faces[kTop].empty());
        EXPECT_TRUE(trimmed->sides.empty());
        EXPECT_NEAR(SignedVolume(AllPieces(*trimmed)), c.volume, 1e-12);
        // Nothing may be left here, and the checks below index the first piece of each face, so
        // this case must stop early.
        if (c.empty) {
            for (const auto& face : trimmed->faces) EXPECT_TRUE(face.empty());
            EXPECT_TRUE(trimmed->cap.empty());
            continue;
        }
        ASSERT_EQ(trimmed->faces[0].size(), 1u);
        EXPECT_EQ(trimmed->faces[0][0][0].size(), 4u);
        EXPECT_EQ(MaxZ(trimmed->faces[0][0]), 0.0);
        // One four-cornered piece per wall means that a raised wall is a single rectangle from 0
        // to 1.5, not the old wall plus a strip.
        for (std::size_t side = 2; side < 6; ++side) {
            SCOPED_TRACE(side);
            ASSERT_EQ(trimmed->faces[side].size(), 1u);
            ASSERT_EQ(trimmed->faces[side][0].size(), 1u);
            EXPECT_EQ(trimmed->faces[side][0][0].size(), 4u);
            EXPECT_NEAR(MinZ(trimmed->faces[side][0]), 0.0, 1e-12);
            EXPECT_NEAR(MaxZ(trimmed->faces[side][0]), c.wall_top, 1e-12);
        }
        ASSERT_EQ(trimmed->cap.size(), 1u);
        ASSERT_EQ(trimmed->cap[0].size(), 1u);
        EXPECT_EQ(trimmed->cap[0][0].size(), 4u);
        EXPECT_NEAR(MinZ(trimmed->cap[0]), c.cap_z, 1e-12);
        EXPECT_NEAR(MaxZ(trimmed->cap[0]), c.cap_z, 1e-12);
        // The cap keeps the winding of the input: its normal is +z for the outward cube and -z for
        // the inward one.
        const auto normal = model::PolygonNormal(trimmed->cap[0][0]);
        ASSERT_TRUE(normal);
        EXPECT_NEAR(normal->z, c.volume > 0 ? 1.0 : -1.0, 1e-12);
    }
}

TEST(ShellTrimming, RefusesOpenMisorientedOrFlatShells) {
    Shell open = UnitCube();
    open.erase(open.begin());
    Shell flipped = UnitCube();
    flipped[3][0] = Reversed(flipped[3][0]);
    const Ring square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each edge is matched by its opposite, so this shell passes as closed and only the volume
    // check can refuse it.
    const Shell flat{{square}, {Reversed(square)}};
    struct Case {
        const char* name;
        Shell shell;
        std::size_t face;
        const char* message;
    };
    const Case cases[] = {
        {"open box", open, 0, "extrusion intersecting cuts require a closed, consistently oriented shell"},
        {"one face reversed", flipped, kTop, "extrusion intersecting cuts require a closed, consistently oriented shell"},
        {"two opposite copies of a square", flat, 0, "extrusion requires a shell with nonzero volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto trimmed = Trim(c.shell, c.face, 0.5);
        ASSERT_FALSE(trimmed.has_value());
        EXPECT_EQ(trimmed.error().code, 1);
        EXPECT_EQ(trimmed.error().message, c.message);
        EXPECT_TRUE(trimmed.error().ids.empty());
    }
}

// A unit cube whose front face is split into two halves (x 0..0.5 and 0.5..1): the bottom
// and top edges along y = 0 meet the vertices (0.5, 0, 0) and (0.5, 0, 1) only on the
// front's side. The closed-shell test must split those long edges at the T-junctions.
TEST(ShellTrimming, TJunctionShellIsClosed) {
    Shell cube = UnitCube();
    cube[2] = {{{0, 0, 0}, {0.5, 0, 0}, {0.5, 0, 1}, {0, 0, 1}}};
    cube.push_back({{{0.5, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0.5, 0, 1}}});
    EXPECT_TRUE(ValidateClosedShell(cube).has_value());
    // A shell without faces counts as closed.
    EXPECT_TRUE(ValidateClosedShell({}).has_value());

    const auto trimmed = Trim(cube, kTop, 0.5);
    ASSERT_TRUE(trimmed.has_value()) << trimmed.error().message;
    // Splitting the front face must not change the result: 1 x 1 x 1.5, as for the plain cube.
    EXPECT_NEAR(SignedVolume(AllPieces(*trimmed)), 1.5, 1e-12);
}

}  // namespace
