/*
 * Answers questions about inference kinds from one constant table and combines the answers for a
 * list of kinds. Lookups go through FindRow, which holds the only range check, so an unknown kind
 * yields empty text, three degrees of freedom or no marker instead of a read outside the table.
 * Row position is the kind's number, so rows cannot be reordered or inserted without renumbering
 * the kinds.
 */
#include "viewport/InferenceKind.h"

#include <algorithm>
#include <array>

namespace viewport::detail {
namespace {

// The views point at string literals, which live as long as the program, so they can be handed out
// without copying.
struct KindRow {
    std::string_view identifier;
    std::string_view display_name;
    int degrees_of_freedom;
    bool marker;  // drawn with the point marker
};

// Row k - 1 describes kind k.
constexpr std::array<KindRow, inference_kind::kCount> kKinds{{
    {"origin", "Origin", 0, true},
    {"component_origin", "Component Origin Point", 0, false},
    {"endpoint", "Endpoint", 0, true},
    {"intersection", "Intersection", 0, true},
    {"midpoint", "Midpoint", 0, true},
    {"arc_midpoint", "Arc Midpoint", 0, false},
    {"on_edge", "On Edge", 1, true},
    {"on_face", "On Face", 2, true},
    {"center", "Center", 0, false},
    {"guide_point", "Guide Point", 0, true},
    {"on_line", "On Line", 1, false},
    {"on_section", "On Section", 2, false},
    {"intersection_with_hidden_section", "Intersection with Hidden Section", 0, false},
    {"red_axis", "On Red Axis", 1, false},
    {"green_axis", "On Green Axis", 1, false},
    {"blue_axis", "On Blue Axis", 1, false},
    {"from_point", "From Point", 1, false},
    {"through_point", "Through Point", 1, false},
    {"parallel", "Parallel", 1, false},
    {"extend_edge", "Extend Edge", 1, false},
    {"perpendicular", "Perpendicular", 1, false},
    {"perpendicular_to_face", "Perpendicular to Face", 1, false},
    {"tangent_at_vertex", "Tangent at Vertex", 1, false},
    {"square", "Square", 1, false},
    {"golden_section", "Golden Section", 1, false},
    {"half_circle", "Half Circle", 1, false},
    {"quarter_circle", "Quarter Circle", 1, false},
    {"three_quarter_circle", "Three-Quarter Circle", 1, false},
    {"arc_side_and_center", "Arc Side and Center", 0, false},
    {"circle_polygon_center", "Circle/Polygon Center", 0, false},
    {"free", "", 2, false},
}};

const KindRow* FindRow(InferenceKind kind) {
    // Kinds start at 1; without the zero test, kind - 1 would index outside the table.
    if (kind == 0 || kind > inference_kind::kCount) return nullptr;
    return &kKinds[kind - 1];
}

}  // namespace

std::string_view InferenceKindIdentifier(InferenceKind kind) {
    const KindRow* row = FindRow(kind);
    return row ? row->identifier : std::string_view{};
}

std::string InferenceKindDisplayName(InferenceKind kind) {
    const KindRow* row = FindRow(kind);
    return row ? std::string(row->display_name) : std::string();
}

int InferenceKindDegreesOfFreedom(InferenceKind kind) {
    const KindRow* row = FindRow(kind);
    // Three means unconstrained, so an unknown kind never lowers the minimum taken by
    // InferenceDegreesOfFreedom.
    return row ? row->degrees_of_freedom : 3;
}

bool IsMarkerInferenceKind(InferenceKind kind) {
    const KindRow* row = FindRow(kind);
    return row != nullptr && row->marker;
}

std::string BuildInferenceLabel(const std::vector<std::uint32_t>& kinds) {
    std::string label;
    for (std::uint32_t kind : kinds) {
        const KindRow* row = FindRow(kind);
        // Skipping nameless kinds such as Free before the separator is added keeps stray
        // separators out of the label.
        if (row == nullptr || row->display_name.empty()) continue;
        // Kinds 3 and 14 give "Endpoint", the separator, then "On Red Axis", in the order of the
        // list.
        if (!label.empty()) label += kInferenceLabelSeparator;
        label += row->display_name;
    }
    return label;
}

int InferenceDegreesOfFreedom(const std::vector<std::uint32_t>& kinds) {
    // The most restrictive kind decides: On Face (2) with On Red Axis (1) gives 1, and an empty
    // list gives 3. This is no geometric intersection; an axis piercing a face really leaves 0,
    // which AxisDegreesOfFreedom works out afterwards.
    int degrees = 3;
    for (std::uint32_t kind : kinds) degrees = std::min(degrees, InferenceKindDegreesOfFreedom(kind));
    return degrees;
}

}  // namespace viewport::detail
