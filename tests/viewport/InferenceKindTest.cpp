/*
 * Pins down the fixed table behind the inference kinds and the two functions that combine several
 * kinds. One table lists the expected identifier, display name, degrees of freedom and marker flag
 * for each number, and a loop compares the lookups with it. The second test joins lists of kinds
 * into a label and reduces their freedoms to one number.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewport/InferenceKind.h"

namespace {

using namespace viewport::detail;

// One row of expected lookups. Empty strings mean that the kind has no such text, as 31 has an
// identifier but no display name.
struct KindCase {
    std::uint32_t kind;
    const char* identifier;
    const char* name;
    // 0 for a fixed point, 1 for a line, 2 for a surface, 3 for no restriction at all.
    int degrees_of_freedom;
    bool marker;
};

// Every kind, plus the two neighbours that are not kinds.
constexpr KindCase kKinds[] = {
    {0, "", "", 3, false},
    {1, "origin", "Origin", 0, true},
    {2, "component_origin", "Component Origin Point", 0, false},
    {3, "endpoint", "Endpoint", 0, true},
    {4, "intersection", "Intersection", 0, true},
    {5, "midpoint", "Midpoint", 0, true},
    {6, "arc_midpoint", "Arc Midpoint", 0, false},
    {7, "on_edge", "On Edge", 1, true},
    {8, "on_face", "On Face", 2, true},
    {9, "center", "Center", 0, false},
    {10, "guide_point", "Guide Point", 0, true},
    {11, "on_line", "On Line", 1, false},
    {12, "on_section", "On Section", 2, false},
    {13, "intersection_with_hidden_section", "Intersection with Hidden Section", 0, false},
    {14, "red_axis", "On Red Axis", 1, false},
    {15, "green_axis", "On Green Axis", 1, false},
    {16, "blue_axis", "On Blue Axis", 1, false},
    {17, "from_point", "From Point", 1, false},
    {18, "through_point", "Through Point", 1, false},
    {19, "parallel", "Parallel", 1, false},
    {20, "extend_edge", "Extend Edge", 1, false},
    {21, "perpendicular", "Perpendicular", 1, false},
    {22, "perpendicular_to_face", "Perpendicular to Face", 1, false},
    {23, "tangent_at_vertex", "Tangent at Vertex", 1, false},
    {24, "square", "Square", 1, false},
    {25, "golden_section", "Golden Section", 1, false},
    {26, "half_circle", "Half Circle", 1, false},
    {27, "quarter_circle", "Quarter Circle", 1, false},
    {28, "three_quarter_circle", "Three-Quarter Circle", 1, false},
    {29, "arc_side_and_center", "Arc Side and Center", 0, false},
    {30, "circle_polygon_center", "Circle/Polygon Center", 0, false},
    {31, "free", "", 2, false},
    {32, "", "", 3, false},
};

TEST(InferenceKind, EachKindHasItsIdentifierNameFreedomAndMarker) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(InferenceKindIdentifier(c.kind), c.identifier);
        EXPECT_EQ(InferenceKindDisplayName(c.kind), c.name);
        EXPECT_EQ(InferenceKindDegreesOfFreedom(c.kind), c.degrees_of_freedom);
        EXPECT_EQ(IsMarkerInferenceKind(c.kind), c.marker);
        // A list of one kind must agree with the single lookup, including 3 for the numbers that
        // are not kinds.
        EXPECT_EQ(InferenceDegreesOfFreedom({c.kind}), c.degrees_of_freedom);
    }
    // The largest unsigned value must give false just as 0 and 32 do, so the range has to be
    // tested before any lookup by number.
    EXPECT_FALSE(IsMarkerInferenceKind(0xFFFFFFFFu));
}

TEST(InferenceKind, LabelsJoinNonEmptyNamesWithOneMiddleDot) {
    struct Case {
        std::vector<std::uint32_t> kinds;
        std::string label;
        int degrees_of_freedom;
    };
    // The combined freedom is the smallest in the list, starting from 3 when it is empty: {8, 31,
    // 3} has 2, 2 and 0 and gives 0. Nameless kinds add neither text nor separator, so that list
    // has one dot, not two. Duplicates are not merged, and the order of the list is kept.
    const Case cases[] = {
        {{3}, "Endpoint", 0},
        {{7, 14}, "On Edge \xC2\xB7 On Red Axis", 1},
        {{31}, "", 2},
        {{}, "", 3},
        {{31, 8}, "On Face", 2},
        {{8, 31, 3}, "On Face \xC2\xB7 Endpoint", 0},
        {{0, 32, 31}, "", 2},
        {{14, 14}, "On Red Axis \xC2\xB7 On Red Axis", 1},
        {{17, 15}, "From Point \xC2\xB7 On Green Axis", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BuildInferenceLabel(c.kinds), c.label);
        EXPECT_EQ(InferenceDegreesOfFreedom(c.kinds), c.degrees_of_freedom);
    }
    // The separator is exactly space, C2 B7, space.
    const std::string label = BuildInferenceLabel({7, 14});
    // "On Edge" takes bytes 0 to 6, so the four bytes from 7 are the separator, whose dot is two
    // bytes long.
    EXPECT_EQ(label.substr(7, 4), std::string("\x20\xC2\xB7\x20"));
}

}  // namespace
