/*
 * Condenses tool responses into small reports, merges those into the result returned to the agent,
 * and works out what a context menu click should select. A report is made from one response and
 * then folded into a result that may span several events.
 */
#include "application/InputReport.h"

#include "viewport/InferenceKind.h"

namespace application {

// Zero gives an empty name, while a value above the known range gives "none" instead of reaching
// the lookup.
std::string_view InferenceKindName(std::uint32_t kind) {
    if (kind == 0) return {};
    if (kind > viewport::inference_kind::kCount) return "none";
    return viewport::detail::InferenceKindIdentifier(kind);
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

// The flags accumulate over several reports, but the point and its inferences are replaced
// together by the latest report that has a point.
void AddInputReport(AgentInputResult& result, const InputReport& report) {
    result.handled = result.handled || report.handled;
    result.committed = result.committed || report.committed;
    if (report.has_point) {
        result.inference_names.assign(report.inferences.begin(), report.inferences.end());
        result.model_point = report.model_point;
    }
}

std::expected<model::Selection, document::DocumentError> SelectForContextMenu(
    const model::InstancePath& editing_path, const model::Selection& selection,
    const std::optional<model::InstancePath>& picked) {
    std::optional<model::DrawingElement> target;
    if (picked) {
        // The target is the picked path's element directly inside the editing context. When
        // editing one container deep, a pick through three containers selects the second; a pick
        // with no deeper container selects the leaf.
        const std::size_t depth = editing_path.GetContainers().size();
        if (depth < picked->GetContainers().size()) {
            target = picked->GetContainers()[depth];
        } else if (picked->GetLeaf()) {
            target = model::DrawingElement::FromEntity(*picked->GetLeaf());
        }
    }
    model::Selection result = selection;
    // Clicking on something already selected keeps the whole selection, so the menu acts on all of
    // it; clicking on nothing clears it.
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
