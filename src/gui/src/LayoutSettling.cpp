#include "gui/LayoutSettling.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace gui {
namespace {

bool WindowUnsettled(const ImGuiWindow& window) {
    if (!window.Active || window.IsFallbackWindow) return false;
    if (window.Appearing || window.HiddenFramesCannotSkipItems > 0 || window.HiddenFramesCanSkipItems > 0) return true;
    if (window.AutoFitFramesX > 0 || window.AutoFitFramesY > 0) return true;
    if ((window.Flags & ImGuiWindowFlags_AlwaysAutoResize) == 0) return false;
    // The size the next frame's Begin will measure from this frame's contents.
    const float width = window.ContentSizeExplicit.x != 0 ? window.ContentSizeExplicit.x
                                                          : std::floor(window.DC.CursorMaxPos.x - window.DC.CursorStartPos.x);
    const float height = window.ContentSizeExplicit.y != 0 ? window.ContentSizeExplicit.y
                                                           : std::floor(window.DC.CursorMaxPos.y - window.DC.CursorStartPos.y);
    return width != window.ContentSize.x || height != window.ContentSize.y;
}

// The frame in which `id` was last active according to `frames`, -1 when it is new.
int FrameOf(const std::vector<std::pair<ImGuiID, int>>& frames, ImGuiID id) {
    const auto found = std::find_if(frames.begin(), frames.end(), [&](const auto& entry) { return entry.first == id; });
    return found != frames.end() ? found->second : -1;
}

// ImGui's own vector copy hands memcpy a null pointer when empty: copy element-wise.
std::vector<ImWchar> CopyOf(const ImVector<ImWchar>& queue) { return {queue.begin(), queue.end()}; }

}  // namespace

void LayoutWatch::BeforePass() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    characters_ = CopyOf(g.IO.InputQueueCharacters);
    table_frames_.clear();
    for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
        if (const ImGuiTable* table = g.Tables.TryGetMapData(n)) table_frames_.emplace_back(table->ID, table->LastFrameActive);
    }
    tab_frames_.clear();
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        const ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr) continue;
        for (const ImGuiTabItem& tab : bar->Tabs) tab_frames_.emplace_back(tab.ID, tab.LastFrameVisible);
    }
}

bool LayoutWatch::Unsettled() const {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const int frame = g.FrameCount;
    if (FocusTookCharacters()) return true;
    if (std::any_of(g.Windows.begin(), g.Windows.end(), [](const ImGuiWindow* w) { return WindowUnsettled(*w); })) {
        return true;
    }
    for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
        const ImGuiTable* table = g.Tables.TryGetMapData(n);
        if (table != nullptr && table->LastFrameActive == frame && FrameOf(table_frames_, table->ID) < frame - 1) {
            return true;
        }
    }
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        const ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr || bar->CurrFrameVisible != frame) continue;
        // A tab to select next, or a new tab: both are laid out by the next BeginTabBar.
        if (bar->NextSelectedTabId != 0 && bar->NextSelectedTabId != bar->SelectedTabId) return true;
        for (const ImGuiTabItem& tab : bar->Tabs) {
            if (tab.LastFrameVisible == frame && FrameOf(tab_frames_, tab.ID) < frame - 1) return true;
        }
    }
    return false;
}

// A text field that a focus request activates in a pass drops that pass's characters
// (ImGui 1.86 treats them as the keyboard's navigation input).
bool LayoutWatch::FocusTookCharacters() const {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return !characters_.empty() && g.ActiveId != 0 && g.ActiveIdIsJustActivated && g.NavActivateInputId == g.ActiveId;
}

std::vector<ImWchar> LayoutWatch::CharactersForNextPass() const {
    return FocusTookCharacters() ? characters_ : CopyOf(ImGui::GetIO().InputQueueCharacters);
}

void BeginLayoutPass(const std::vector<ImWchar>& characters) {
    ImGuiIO& io = ImGui::GetIO();
    const std::vector<ImWchar> untaken = characters;
    const float frame_seconds = io.DeltaTime;
    ImGui::EndFrame();
    io.DeltaTime = kLayoutPassSeconds;
    ImGui::NewFrame();
    io.DeltaTime = frame_seconds;
    io.InputQueueCharacters.clear();
    for (const ImWchar c : untaken) io.InputQueueCharacters.push_back(c);
}

}  // namespace gui
