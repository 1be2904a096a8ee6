// The viewport's context menu: the session's request (made by a secondary click) shown
// as a popup at the click with only the entries that apply, in five groups. A chosen
// entry becomes its command; a menu closed without one reports the close, so the
// session ends the request.
#pragma once

#include <cstdint>
#include <vector>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"

namespace gui {

class ContextMenu {
public:
    // Opens the popup for a request it has not shown yet; draws it while open.
    // "Properties" sets `properties_open` and asks for the panel's tab (TakePropertiesRequest).
    void Draw(const InterfaceState& state, bool& properties_open, std::vector<UiCommand>& commands);
    // True once after "Properties" was chosen: the panel's tab should be selected and focused.
    bool TakePropertiesRequest();

    std::uint64_t last_request_id = 0;  // the last request the menu opened for; only grows
    bool open = false;                  // opened here and not yet seen closed

private:
    bool properties_requested_ = false;
};

}  // namespace gui
