// The banner shown while an agent is connected: who has control, a button to take or
// return it, and the agent's pointer with its label while the agent drives. The same
// rectangles serve the event hit test (in the event's pixels) and the drawing.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "application/UserInterface.h"

namespace gui {

struct AgentBannerRects {
    ImRect banner;
    ImRect button;
};
// For a window `width` wide: left = max(12, width - 242), top 12, 230 x 76; the button
// from (left + 9, 51) to (left + 221, 79).
AgentBannerRects AgentBannerLayout(float width);
// min <= p < max on both axes.
bool InsideHalfOpen(const ImRect& rect, ImVec2 point);

// Draws the banner on the foreground layer; `pointer_over_button` lights the button.
void DrawAgentBanner(const application::AgentBanner& agent, bool pointer_over_button);

}  // namespace gui
