/*
 * Maps axis numbers 0 to 2 to preview colors and line widths, and finds such a number among
 * inference kinds.
 */
#include "tools/PreviewStyle.h"

#include "viewport/InferenceKind.h"
#include "viewport/View.h"

namespace tools {

drawing::Color AxisPreviewColor(int axis) {
    switch (axis) {
    case 0: return kRedAxisColor;
    case 1: return kGreenAxisColor;
    case 2: return kBlueAxisColor;
    default: return kDarkPreviewColor;
    }
}

void SetPreviewStyle(viewport::View& view, const drawing::Color& color, float width) {
    view.SetOverlayColor(color);
    view.SetOverlayLineWidth(width);
    view.SetOverlayLinePattern(drawing::kSolid);
}

void SetAxisPreviewStyle(viewport::View& view, int axis) {
    const bool on_axis = axis >= 0 && axis <= 2;
    SetPreviewStyle(view, AxisPreviewColor(axis), on_axis ? kAxisPreviewWidth : kPreviewWidth);
}

// Red wins over green and green over blue, whatever their order in the list. The subtraction
// relies on the three constants being consecutive; no match gives -1, which AxisPreviewColor draws
// in the dark color.
int AxisOfInferenceKinds(const std::vector<std::uint32_t>& kinds) {
    namespace kind = viewport::inference_kind;
    for (const viewport::InferenceKind axis_kind : {kind::kRedAxis, kind::kGreenAxis, kind::kBlueAxis}) {
        for (const std::uint32_t k : kinds) {
            if (k == axis_kind) return static_cast<int>(axis_kind - kind::kRedAxis);
        }
    }
    return -1;
}

}  // namespace tools
