#include "gui/AgentBanner.h"

#include <algorithm>
#include <iterator>

#include "gui/Icons.h"
#include "gui/Style.h"

namespace gui {

namespace {

constexpr float kMargin = 12;
constexpr float kWidth = 230;
constexpr float kHeight = 76;
constexpr const char* kWindowName = "##Agent banner";
constexpr float kArrowWidth = 12.5f;  // the agent's pointer arrow, right of its tip

ImGuiWindow* BannerWindow() { return ImGui::FindWindowByName(kWindowName); }

// Whether the window was drawn in the last presented frame: between frames ImGui's Active,
// within one WasActive (NewFrame moves one into the other).
bool ShownInLastFrame(const ImGuiContext& g, const ImGuiWindow& window) {
    return g.WithinFrameScope ? window.WasActive : window.Active;
}

// The lowest window in display order that an open popup is drawn with: the popup itself
// or, for a modal, the window its dimming is drawn behind.
ImGuiWindow* LowestPopupWindow() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* lowest = nullptr;
    int lowest_index = g.Windows.Size;
    auto consider = [&](ImGuiWindow* window) {
        if (window == nullptr) return;
        const int index = g.Windows.index_from_ptr(g.Windows.find(window));
        if (index < lowest_index) {
            lowest = window;
            lowest_index = index;
        }
    };
    for (const ImGuiPopupData& popup : g.OpenPopupStack) {
        if (popup.Window == nullptr || !popup.Window->Active) continue;
        consider(popup.Window->RootWindow);
        if ((popup.Window->Flags & ImGuiWindowFlags_Modal) != 0) {
            consider(ImGui::FindBottomMostVisibleWindowWithinBeginStack(popup.Window)->RootWindow);
        }
    }
    return lowest;
}

}  // namespace

AgentBannerRects AgentBannerLayout(const ImRect& viewport) {
    const float left = std::max(viewport.Min.x + kMargin, viewport.Max.x - kWidth - kMargin);
    const float top = viewport.Min.y + kMargin;
    return {ImRect(left, top, left + kWidth, top + kHeight), ImRect(left + 9, top + 39, left + kWidth - 9, top + 67)};
}

bool InsideHalfOpen(const ImRect& rect, ImVec2 point) {
    return point.x >= rect.Min.x && point.x < rect.Max.x && point.y >= rect.Min.y && point.y < rect.Max.y;
}

void DrawAgentBanner(const application::AgentBanner& agent, const AgentBannerRects& rects, bool pointer_over_button) {
    ImGui::SetNextWindowPos(rects.banner.Min);
    ImGui::SetNextWindowSize(rects.banner.GetSize());
    ImGui::Begin(kWindowName, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    draw_list.PushClipRect(rects.banner.Min, rects.banner.Max);
    const float left = rects.banner.Min.x;
    const float top = rects.banner.Min.y;
    draw_list.AddRectFilled(rects.banner.Min, rects.banner.Max, ToU32(palette::kPanel), 6);
    draw_list.AddRect(rects.banner.Min, rects.banner.Max, ToU32(palette::kStrongBorder), 6, 0, 1);
    const ImU32 text = ToU32(palette::kText);
    draw_list.AddText(ImVec2(left + 9, top + 8), text, agent.user_has_control ? "You have control" : "Agent has control");
    draw_list.AddRectFilled(rects.button.Min, rects.button.Max,
                            ToU32(pointer_over_button ? palette::kHover : palette::kSelectionBlue), 4);
    const char* label = agent.user_has_control ? "Return control to agent" : "Take control";
    const ImVec2 size = ImGui::CalcTextSize(label);
    draw_list.AddText(ImVec2(rects.button.GetCenter().x - size.x / 2, rects.button.GetCenter().y - size.y / 2), text,
                      label);
    draw_list.PopClipRect();
    ImGui::End();

    if (agent.user_has_control || !agent.pointer_known) return;
    // The agent's pointer: an arrow with a shadow, and its label.
    ImDrawList& pointer_list = *ImGui::GetForegroundDrawList();
    const ImVec2 p(agent.agent_x, agent.agent_y);
    const ImVec2 arrow[] = {{p.x, p.y}, {p.x, p.y + 17}, {p.x + 4.5f, p.y + 13}, {p.x + 7.5f, p.y + 19.5f},
                            {p.x + 10, p.y + 18.5f}, {p.x + 7, p.y + 12}, {p.x + kArrowWidth, p.y + 12}};
    ImVec2 shadow[std::size(arrow)];
    for (std::size_t i = 0; i < std::size(arrow); ++i) shadow[i] = ImVec2(arrow[i].x + 1.5f, arrow[i].y + 1.5f);
    FillConcave(pointer_list, shadow, IM_COL32(0, 0, 0, 0x30));
    FillConcave(pointer_list, arrow, IM_COL32_WHITE);
    pointer_list.AddPolyline(arrow, static_cast<int>(std::size(arrow)), IM_COL32_BLACK, ImDrawFlags_Closed, 1);
    // The label above and left of the arrow's tip: the inference tooltip takes the other side.
    // Against the window's top or left edge it goes below or right of the tip instead, whole.
    const ImVec2 label_size = ImGui::CalcTextSize("Agent");
    const ImVec2 box(label_size.x + 12, label_size.y + 4);
    ImVec2 corner(p.x - 4 - box.x, p.y - 4 - box.y);
    if (corner.x < 0) corner.x = p.x + kArrowWidth + 4;
    if (corner.y < 0) corner.y = p.y + 4;
    pointer_list.AddRectFilled(corner, ImVec2(corner.x + box.x, corner.y + box.y), ToU32(palette::kAmber), 4);
    pointer_list.AddText(ImVec2(corner.x + 6, corner.y + 2), ToU32(palette::kInk), "Agent");
}

void PlaceAgentBannerBelowPopups() {
    ImGuiWindow* banner = BannerWindow();
    if (banner == nullptr || !banner->Active) return;
    ImGui::BringWindowToDisplayFront(banner);
    if (ImGuiWindow* popup = LowestPopupWindow()) ImGui::BringWindowToDisplayBehind(banner, popup);
}

bool AgentBannerCoveredAt(ImVec2 point) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiWindow* banner = BannerWindow();
    if (banner == nullptr || !ShownInLastFrame(g, *banner)) return false;  // no frame has placed it yet
    // Windows after the banner's in the list are drawn over it.
    for (int i = g.Windows.Size - 1; i >= 0 && g.Windows[i] != banner; --i) {
        const ImGuiWindow* window = g.Windows[i];
        if (ShownInLastFrame(g, *window) && !window->Hidden && (window->Flags & ImGuiWindowFlags_NoMouseInputs) == 0 &&
            (window->Flags & ImGuiWindowFlags_ChildWindow) == 0 && window->Rect().Contains(point)) {
            return true;
        }
    }
    return false;
}

}  // namespace gui
