// The Select tool: a click selects what lies under the pointer, a drag selects
// by a screen rectangle (a window when it runs right, a crossing when it runs
// left), and Shift, Ctrl and Super (Cmd) decide how the picked elements join
// the current selection. It changes the selection only, never the model; a
// plain click also hands the clicked element to the session for its click
// navigation between editing contexts.
#pragma once

#include <cstdint>
#include <string_view>

#include "cgmath/Point.h"
#include "tools/Tool.h"

namespace tools {

class SelectTool final : public Tool {
public:
    SelectTool() = default;

    // Each abandons a press or drag in progress and clears the view's overlay.
    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;

    // The drag rectangle: dashed while it runs left (crossing), solid otherwise.
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;

    // Starts a click or drag (handled).
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    // Follows a held button; the press becomes a drag beyond 4 pixels.
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    // Picks and applies the selection. Code 5 with the viewport's text when the
    // pick fails; code 6 with the model's text when the selection refuses the
    // elements (then it is unchanged). Without a ready context a handled no-op.
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;

private:
    void Reset(const ToolContext& context);

    cgmath::Point2<float> press_position_;
    cgmath::Point2<float> current_position_;
    bool pressed_ = false;
    bool plain_press_ = false;  // no modifier at the press
    bool dragging_ = false;     // moved more than 4 pixels since the press
};

}  // namespace tools
