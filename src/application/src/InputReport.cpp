#include "application/InputReport.h"

#include <array>

namespace application {
namespace {

constexpr std::array<std::string_view, 31> kInferenceNames = {
    "origin",       "component_origin", "endpoint",
    "intersection", "midpoint",         "arc_midpoint",
    "on_edge",      "on_face",          "center",
    "guide_point",  "on_line",          "on_section",
    "intersection_with_hidden_section", "red_axis", "green_axis",
    "blue_axis",    "from_point",       "through_point",
    "parallel",     "extend_edge",      "perpendicular",
    "perpendicular_to_face", "tangent_at_vertex", "square",
    "golden_section", "half_circle",    "quarter_circle",
    "three_quarter_circle", "arc_side_and_center", "circle_polygon_center",
    "free",
};

}  // namespace

std::string_view InferenceKindName(std::uint32_t kind) {
    if (kind == 0) return {};
    if (kind > kInferenceNames.size()) return "none";
    return kInferenceNames[kind - 1];
}

InputReport MakeInputReport(const tools::ToolResponse& response) {
    InputReport report;
    report.handled = response.handled;
    report.committed = response.changes.has_value();
    if (response.point) {
        for (const std::uint32_t kind : response.point->inferences) {
            if (kind != 0) report.inferences.push_back(InferenceKindName(kind));
        }
        report.model_point = response.point->model_point;
        report.has_point = true;
    }
    return report;
}

std::expected<model::Selection, document::DocumentError> SelectForContextMenu(
    const model::InstancePath& editing_path, const model::Selection& selection,
    const std::optional<model::InstancePath>& picked) {
    std::optional<model::DrawingElement> target;
    if (picked) {
        const std::size_t depth = editing_path.GetContainers().size();
        if (depth < picked->GetContainers().size()) {
            target = picked->GetContainers()[depth];
        } else if (picked->GetLeaf()) {
            target = model::DrawingElement::FromEntity(*picked->GetLeaf());
        }
    }
    model::Selection result = selection;
    if (target && result.Contains(*target)) return result;
    result.Clear();
    if (target) {
        for (const model::DrawingElement& element : model::ExpandToCurve(*target)) {
            if (auto added = result.Add(element); !added) {
                return std::unexpected(document::DocumentError{5, added.error().message});
            }
        }
    }
    return result;
}

}  // namespace application
