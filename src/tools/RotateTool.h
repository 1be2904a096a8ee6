// The Rotate tool: rotates the selection of the editing context, or copies of
// it, about an axis through a picked centre, with a protractor in the view.
// The user clicks the centre (or presses there and drags to set the axis),
// clicks a reference point for angle zero and clicks the end angle or types
// degrees or a rise:run slope. After a commit a typed value revises it, and
// after a copy "xN" / "/N" makes an array. The Move tool embeds one for the
// rotate grips of a group.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "tools/Tool.h"
#include "tools/TransformSession.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"
#include "viewport/PickRay.h"

namespace tools {

class RotateTool final : public Tool {
public:
    using Point = cgmath::Point3<double>;

    enum class Stage : std::uint32_t {
        kChooseCenter = 0,
        kChooseReference = 1,
        kChooseAngle = 2,
        kCommitted = 3,
    };

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void OnResume(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    std::string_view ValueLabel() const override;
    std::string ValueText() const override;
    bool CapturesKeyboard() const override;
    ToolResult OnText(const ToolContext& context, std::uint32_t code_point) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) override;

    // Back to choosing a centre; forgets the capture, the copies and the typed text.
    void Reset(viewport::View& view);
    // Follows the pointer: picks the input point and, by stage, the axis, the
    // hover point and the angle. Nothing moves while text is typed or after a commit.
    std::expected<void, ToolError> UpdatePointer(const ToolContext& context, cgmath::Point2<float> position,
                                                 std::uint32_t modifiers);
    // Captures the selection (selecting the object under the pointer when it is
    // empty); false with a message when there is nothing to rotate.
    std::expected<bool, ToolError> CaptureTargets(const ToolContext& context);
    // Reads the typed text into the angle or the array count; false with a message.
    bool EvaluateValue();
    // Rotates (or copies) by the current angle, or revises the last commit.
    ToolResult Commit(const ToolContext& context);
    // World length that spans 60 logical pixels at the protractor's depth.
    double ProtractorRadius(const viewport::View& view) const;
    // The rotation by `degrees` about the axis through the centre, in the
    // captured context's own coordinates.
    cgmath::Affine3<double> RotationInContext(double degrees) const;
    // Starts a rotation dragged from a grip: about `axis` through `center`,
    // angle zero towards `reference`. False when nothing can rotate.
    std::expected<bool, ToolError> BeginGripRotation(const ToolContext& context, const Point& center,
                                                     const Point& axis, const Point& reference,
                                                     cgmath::Point2<float> position);
    bool IsEngaged() const { return stage_ != Stage::kChooseCenter || center_.has_value(); }
    bool IsFinished() const { return stage_ == Stage::kCommitted; }

    // The face normal under the point, else the context axis most facing the eye.
    static Point AxisFromInputPoint(const viewport::InputPoint& point, const ToolContext& context);
    // Where the ray meets the plane through `point` with normal `normal`, in front of the eye.
    static std::optional<Point> IntersectPickRay(const viewport::PickRay& ray, const Point& point,
                                                 const Point& normal);
    // Unit world direction of axis `index` (0 red, 1 green, 2 blue) of `path`.
    static Point ContextAxis(const model::InstancePath& path, int index);

    // --- state, read by tests and the Move tool
    Stage GetStage() const { return stage_; }
    double GetAngle() const { return angle_; }
    bool IsCopy() const { return copy_; }
    const std::optional<Point>& GetCenter() const { return center_; }
    const Point& GetAxis() const { return axis_; }
    const std::vector<model::DrawingElement>& GetCreatedCopies() const { return created_copies_; }

private:
    ToolResponse Respond() const;
    void RemeasureOrRestore(const ToolContext& context, std::uint32_t modifiers);

    Stage stage_ = Stage::kChooseCenter;
    viewport::InputPoint input_point_;
    std::vector<model::DrawingElement> created_copies_;
    std::optional<Point> center_;
    std::optional<Point> hover_;
    Point axis_{0, 0, 1};
    Point reference_{1, 0, 0};
    std::optional<Point> locked_axis_;
    std::optional<Point> plane_anchor_;
    ToolKey lock_key_ = ToolKey::kNone;
    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    bool pressed_ = false;
    bool grip_drag_ = false;
    bool plane_locked_ = false;
    bool copy_ = false;
    bool value_valid_ = true;
    double angle_ = 0;
    double committed_angle_ = 0;
    double typed_sign_ = 1.0;
    std::uint64_t count_ = 1;
    bool divide_ = false;
    std::uint64_t committed_count_ = 1;
    bool committed_divide_ = false;
    ValueEntry value_;
    std::string message_;
    TransformSession session_;
};

}  // namespace tools
