/*
 * Computes where the script console and the editor first appear: the console at the bottom left,
 * the editor to its right at the top, with a margin around both. Without a usable area, the main
 * viewport's work area serves instead.
 */
#include "gui/ScriptWindowPlaces.h"

#include <algorithm>

namespace gui {
namespace {

constexpr float kMargin = 12.0f;
const ImVec2 kConsoleSize{700, 350};
const ImVec2 kEditorSize{700, 500};
// Neither window gets smaller than this, even over a tiny viewport.
const ImVec2 kSmallest{200, 120};

}  // namespace

ScriptWindowPlaces PlaceScriptWindows(const ImRect& area) {
    // The floor is two smallest windows and three margins, 2 * 200 + 36 = 436, which leaves each
    // exactly 200. At 1600 the console's share is 782, capped to 700, so the editor starts at 12 +
    // 700 + 12 = 724.
    const float width = std::max(area.GetWidth(), 2 * kSmallest.x + 3 * kMargin);
    const float height = std::max(area.GetHeight(), kSmallest.y + 2 * kMargin);
    // The console takes at most half the width, the editor the rest.
    const ImVec2 console_size(std::clamp((width - 3 * kMargin) / 2, kSmallest.x, kConsoleSize.x),
                              std::clamp(height * 0.45f, kSmallest.y, kConsoleSize.y));
    const ImVec2 console_min(area.Min.x + kMargin, area.Min.y + height - kMargin - console_size.y);
    const float editor_left = console_min.x + console_size.x + kMargin;
    const ImVec2 editor_size(std::clamp(area.Min.x + width - kMargin - editor_left, kSmallest.x, kEditorSize.x),
                             std::clamp(height - 2 * kMargin, kSmallest.y, kEditorSize.y));
    const ImVec2 editor_min(editor_left, area.Min.y + kMargin);
    return {ImRect(console_min, ImVec2(console_min.x + console_size.x, console_min.y + console_size.y)),
            ImRect(editor_min, ImVec2(editor_min.x + editor_size.x, editor_min.y + editor_size.y))};
}

ImRect FirstUseArea(const ImRect& area) {
    if (area.GetWidth() > 0 && area.GetHeight() > 0) return area;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return ImRect(viewport->WorkPos,
                  ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y));
}

}  // namespace gui
