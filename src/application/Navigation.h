// Moving between editing contexts: the click tracker that recognises a double click
// on a group or component (open it) and a click on empty space outside the opened
// context's box (leave it), and the steps that open or select the object at a path.
// Every group on the way into an opened context first gets a definition of its own,
// in one model operation "Make group unique"; component instances are entered as
// they are, so editing a component edits all its instances.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "application/OpenDocument.h"
#include "application/OutlinerTarget.h"
#include "application/UiCommand.h"
#include "application/ViewportInput.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/Selection.h"
#include "viewport/PickRay.h"
#include "viewport/View.h"

namespace application {

// Two primary clicks on the same container count as a double click within this
// time and within tools::kClickDistance; a press that moves farther is a drag.
inline constexpr std::int64_t kDoubleClickNanoseconds = 500'000'000;

class ClickNavigation {
public:
    // Follows one viewport event (position in logical pixels). True when the event
    // broke a pending press: the pointer left, focus was lost, a drag, or the
    // interface took the input (then always).
    bool Observe(const InputEvent& event, InterfaceCapture capture, cgmath::Point2<float> position);
    // Completes a double click on the same group or component; otherwise the click
    // becomes the first of a pair. `time` is steady-clock nanoseconds.
    bool IsDoubleClick(const std::optional<model::DrawingElement>& element, cgmath::Point2<float> position,
                       std::int64_t time);
    void Reset();

    bool IsArmed() const { return armed_; }
    void Disarm() {
        armed_ = false;
        last_clicked_.reset();
        pressed_ = false;
    }

private:
    bool armed_ = false;
    std::optional<model::DrawingElement> last_clicked_;
    cgmath::Point2<float> press_position_;
    bool pressed_ = false;
    cgmath::Point2<float> last_click_position_;
    std::int64_t last_click_time_ = 0;
};

enum class ClickNavigationKind : std::uint8_t {
    kNothing = 0,
    kLeave = 1,
    kOpen = 2,
};

struct ClickNavigationResult {
    model::InstancePath target;
    ClickNavigationKind kind = ClickNavigationKind::kNothing;
};


ClickNavigationResult DecideClickNavigation(ClickNavigation& tracker, const model::InstancePath& editing_path,
                                            const viewport::View& view, const EditingContextState& state,
                                            const std::optional<model::DrawingElement>& clicked,
                                            cgmath::Point2<float> position, std::int64_t now);

// The ray meets the opened context's box (in the context's own coordinates).
bool RayHitsContextBounds(const EditingContextState& state, const viewport::PickRay& ray);

struct NavigationPlan {
    std::vector<std::uint64_t> positions;  // per container: its place among the live containers
    bool select = false;                   // select the target rather than open it
    bool unchanged = false;
};

std::optional<NavigationPlan> MakeNavigationPlan(const model::Model& model, const model::InstancePath& target,
                                                 bool select);
std::expected<NavigationPlan, document::DocumentError> PlanNavigation(const model::Model& model,
                                                                      const model::InstancePath& editing_path,
                                                                      const model::Selection& selection,
                                                                      const viewport::View& view,
                                                                      const model::InstancePath& target, bool select,
                                                                      SelectPathMode mode);
// Walks the plan, giving each group on the way its own definition; returns the path
// walked (the target for an open, its parent for a select).
std::expected<model::InstancePath, model::ModelError> MakePathGroupsUnique(model::Model& model,
                                                                           const NavigationPlan& plan);
std::expected<void, document::DocumentError> ApplyNavigation(EditingContextState& state,
                                                             model::InstancePath& editing_path,
                                                             model::Selection& selection, const model::Model& model,
                                                             const viewport::View& view,
                                                             const model::InstancePath& walked,
                                                             const NavigationPlan& plan, SelectPathMode mode);

}  // namespace application
