// The zoom operations: the Zoom tool (vertical drag; with Shift on a
// perspective camera it changes the field of view), the wheel zoom towards the
// point under the pointer that every tool falls back to, and Zoom Extents,
// which fits a camera to a box. They change only the camera. The eye-target
// distance stays within [1e-6, 1e12] metres when scaled, the field of view
// within [1, 120] degrees.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "tools/Tool.h"

namespace tools {

// Scales eye and target about `anchor` by e^amount (the amount clamped so the
// distance stays within limits). False, camera unchanged, for non-finite input
// or a degenerate camera.
bool ZoomAboutAnchor(drawing::Camera& camera, const cgmath::Point3<double>& anchor, double amount);

// The wheel zoom: each unit of `delta` zooms in by 1.2 towards the point under
// `position` (logical pixels). Code 5 with the viewport's text for a failed pick
// ray, "camera direction is invalid", "pick ray is parallel to the zoom anchor
// plane". Unhandled for a zero or non-finite delta or a refused scaling.
ToolResult ZoomAtPointer(const ToolContext& context, cgmath::Point2<float> position, float delta);

// The part of the frame a fit is for, in normalised device units of the whole frame (x
// right, y up, the frame from -1 to 1): its centre and half extents. The default is the
// whole frame; the viewport that the interface's panels leave visible is less.
struct FrameWindow {
    double centre_x = 0;
    double centre_y = 0;
    double half_width = 1;
    double half_height = 1;

    // The window of `visible` (logical pixels, y down) in a frame of `size`; the whole
    // frame when `visible` is empty, not finite or lies outside the frame.
    static FrameWindow Of(cgmath::Point2<float> visible_min, cgmath::Point2<float> visible_max,
                          cgmath::Point2<float> size);
};

// Fits the camera to `bounds` keeping its view direction, up vector and field
// of view; `aspect` is width / height of the whole frame. The box fits `window` and its
// centre lands at the window's centre (the camera moves sideways for an off-centre
// window). Does nothing when it cannot fit.
void ZoomExtents(drawing::Camera& camera, const std::optional<cgmath::BBox3<double>>& bounds, double aspect,
                 const FrameWindow& window = {});

// Moves a camera that frames its target for the whole frame so that it frames the same
// view for `window`: back by 1 / (the window's smaller half extent) and sideways so that
// the target lands at the window's centre. Does nothing for a degenerate camera or window.
void FrameForWindow(drawing::Camera& camera, double aspect, const FrameWindow& window);

class ZoomTool final : public Tool {
public:
    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;

private:
    cgmath::Point2<float> last_position_;
    bool dragging_ = false;
};

}  // namespace tools
