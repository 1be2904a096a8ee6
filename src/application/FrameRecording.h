// Once per frame the live viewport state (camera, sizes, display flags, the
// overlay that guides and the active tool draw, the selection highlight and the
// editing context) becomes one self-contained frame snapshot that the renderer
// draws without looking back at the model, the view or the tools.
#pragma once

#include <optional>
#include <vector>

#include "application/SelectionOverlay.h"
#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/ToolContext.h"

namespace tools {
class Tools;
}
namespace viewport {
class View;
}

namespace application {

// The box of the context being edited, kept by the document session.
struct EditingContextBox {
    std::optional<cgmath::BBox3<double>> bounds;  // in the context's own coordinates
    cgmath::Affine3<double> transform;            // context to world

    // The box's 12 edges in world coordinates (24 points, the order of
    // detail::AppendBoxOutline); empty without bounds.
    std::vector<cgmath::Point3<double>> GetOutlineSegments() const;
};

// Clears the view's overlay and redraws it: with the context's document, its
// guides (dashed grey lines 2000 m long through each guide line, 7-pixel
// markers at guide points; only with "Guides" on, guides of hidden groups only
// with "Hidden Objects"), then the active tool's preview (also without a
// document). The snapshot gets the view's part and the selection highlight,
// recorded through `overlay` (a temporary one when null: nothing is cached).
drawing::FrameSnapshot RecordViewportFrame(const tools::Tools& tools, const tools::ToolContext& context,
                                           const SelectionOverlay* overlay);

// Fills the snapshot's editing context: the path's world transform (identity for
// an invalid path), the ids of its containers outermost first, and the box's
// dashed dark-grey outline (no primitive without bounds).
void RecordEditingContext(drawing::FrameSnapshot& snapshot, const model::InstancePath& editing_path,
                          const EditingContextBox& box);

// Sizes the view from the framebuffer: the pixel scale is max(0.01, scale) and
// the logical size the framebuffer size divided by it (truncated). Returns the scale.
float ResizeView(viewport::View& view, cgmath::Size<int> framebuffer_size, float pixel_scale);

}  // namespace application
