// Paint and Pick material, one class serving two registered tools. Paint: a
// click on a face paints its visible side, a click on a group or component
// instance of the edited context paints that object, with the colour or
// material of the paint source; Alt turns a click into a material pick. Pick
// material: every click picks the material under the pointer and then hands
// over to Paint. Painting is one model operation "Paint"; a pick changes
// nothing and answers the material for the session's paint settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cgmath/Point.h"
#include "tools/PaintSource.h"
#include "tools/Tool.h"

namespace tools {

class PaintTool final : public Tool {
public:
    // `source` is not owned and must outlive the tool; `picker` makes this the
    // Pick material tool.
    PaintTool(const PaintSource& source, bool picker);

    // Each forgets a pending press and the Alt state.
    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;

    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    // Picker mode, or Alt held: the viewport shows the sampling cursor.
    bool IsSampling() const override;
    // The Pick material tool returns to Paint on Escape.
    std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override;

    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    // Paints or picks at a click; a drag beyond 4 pixels does neither. Code 5
    // with the viewport's text for a failed pick or pick ray; code 6 with the
    // model's text when "Paint" is refused (the model as before). Painting
    // what is already painted so answers handled without change set.
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    // Follow the Alt key; only the Alt key itself is handled.
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) override;

private:
    void Reset();

    const PaintSource* source_;
    bool picker_;
    cgmath::Point2<float> press_position_;
    bool pressed_ = false;
    bool alt_held_ = false;
    bool sample_click_ = false;  // the pending click picks instead of painting
};

}  // namespace tools
