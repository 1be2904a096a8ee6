// The viewport context menu while it is open: when and where it was asked for,
// and, in the copy the interface reads each frame, which entries apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cgmath/Point.h"
#include "model/InstancePath.h"

namespace application {

struct ContextMenuState {
    std::uint64_t serial = 0;        // a new number for every secondary click that opened it
    cgmath::Point2<float> position;  // logical pixels of the secondary click
    // Filled per frame for the interface:
    std::optional<model::InstancePath> edit_target;  // the one selected group or instance, when visible
    std::string edit_label;                          // "Edit Group" or "Edit Component"
    std::string close_label;                         // "Close Group" or "Close Component" inside a container
    bool can_hide = false;                           // some selected element is visible
    bool can_unhide_selected = false;                // some selected element is hidden
    bool can_unhide_last = false;                    // a recent Hide can be undone by showing
    bool can_unhide_all = false;                     // something in the editing context is hidden
};

}  // namespace application
