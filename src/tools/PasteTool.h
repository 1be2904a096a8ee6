// The placement tool: carries a clipboard snapshot (or an imported component)
// under the pointer as a dashed preview, snaps the carried point with the
// inference engine, and on a click pastes the snapshot there as one model
// operation; the pasted elements become the selection and Select takes over.
// Escape, a change of the edited context or any outside model change end the
// placement and also hand over to Select. Placement is started through
// BeginPlacement of the built-in registration, which calls Begin.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/EntitySnapshot.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

// What a workflow hands over when placement begins.
struct PlacementOptions {
    // The point of the snapshot (snapshot coordinates) that the pointer
    // carries; empty: the minimum corner of the preview's box.
    std::optional<cgmath::Point3<double>> anchor;
    std::string operation_name;  // names the undo step
    std::string status_text;     // the instruction sentence while placing
};

class PasteTool final : public Tool {
public:
    PasteTool() = default;

    // Starts placing `snapshot`, whose coordinates `source_transform` maps to
    // the world, with the preview under `pointer` at once. A context that is
    // not ready starts nothing (IsPlacing stays false).
    void Begin(const ToolContext& context, std::shared_ptr<const model::EntitySnapshot> snapshot,
               const cgmath::Affine3<double>& source_transform, cgmath::Point2<float> pointer,
               PlacementOptions options);
    // A snapshot is held.
    bool IsPlacing() const { return snapshot_ != nullptr; }

    void OnDeactivate(const ToolContext& context) override;  // reset
    void Cancel(const ToolContext& context, CancelReason reason) override;  // reset

    // The preview moved to the current point, and its inference marker.
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    // Select, whatever ended the placement.
    std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override;
    // False: the viewport keeps the interface's cursor.
    bool ShowsToolCursor(const ToolContext& context, cgmath::Point2<float> position) const override;

    // Not placing, or the context changed under the placement (which resets
    // it): not handled, with Select as next tool.
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    // Pastes at the current point after an accepted press; code 6 with the
    // model's text when the paste is refused, and the placement goes on.
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;
    // Arrow keys and Shift lock the inference; the preview follows at once.
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) override;

    const viewport::InputPoint& GetCurrentPoint() const { return current_point_; }
    const viewport::InputPoint& GetReferencePoint() const { return reference_point_; }

private:
    // Ends placing; keeps anchor, names and source transform until the next Begin.
    void Reset(const ToolContext& context);
    // The pointer-move step shared by moves, presses, releases and lock keys.
    ToolResult Follow(const ToolContext& context, cgmath::Point2<float> position);

    std::optional<cgmath::Point3<double>> anchor_;
    std::string operation_name_ = "Paste";
    std::string status_text_ = "Click to place.";
    std::shared_ptr<const model::EntitySnapshot> snapshot_;
    cgmath::Affine3<double> source_transform_;
    std::vector<cgmath::Point3<double>> preview_;  // world segments placed by the source transform
    viewport::InputPoint reference_point_;         // carried to the pointer
    viewport::InputPoint current_point_;
    cgmath::Point2<float> last_pointer_;
    bool press_accepted_ = false;
    bool shift_lock_ = false;
    CapturedContext captured_;
};

}  // namespace tools
