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
// Over the top right corner of `viewport` (the part of the window the panels leave to the
// 3D view, display units), where it covers no control: left = max(viewport left + 12,
// viewport right - 242), top = viewport top + 12, 230 x 76; the button from (left + 9,
// top + 39) to (left + 221, top + 67).
AgentBannerRects AgentBannerLayout(const ImRect& viewport);
// min <= p < max on both axes.
bool InsideHalfOpen(const ImRect& rect, ImVec2 point);

// Draws the banner in `rects` in a window of its own, which PlaceAgentBannerBelowPopups
// orders; `pointer_over_button` lights the button. The agent's pointer is drawn on the
// foreground layer, over everything; its label sits above and left of its arrow, away from
// the inference tooltip that follows the pointer below and right (below or right of the
// arrow instead where the window's top or left edge would cut it). Called before any popup
// of the frame begins (ImGui 1.86 aborts on a window first shown after a modal opened).
void DrawAgentBanner(const application::AgentBanner& agent, const AgentBannerRects& rects, bool pointer_over_button);

// Puts the banner's window over the other windows but under every open popup (menus,
// dialogs) and the dimming behind a modal: no popup is ever hidden under the banner.
// Called once the frame's popups have begun.
void PlaceAgentBannerBelowPopups();

// Whether a window of the last frame drawn over the banner's window holds `point` (display
// units): the banner's hit test leaves such points to that window.
bool AgentBannerCoveredAt(ImVec2 point);

}  // namespace gui
