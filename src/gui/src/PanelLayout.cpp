/*
 * Lays out two stacked slots of tabbed panels along the right edge of a host rectangle and returns
 * the area left of them. Draw works out which slots have an open panel, turns two ratios into
 * rectangles, then runs DrawSlot and DrawSplitter on them. A dragged splitter and the settings
 * reader both store through SetRatios, so they share its clamping, and a drag shows in the layout
 * at the next Draw. A ratio that has not been stored falls back to a default.
 */
#include "gui/PanelLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/Style.h"

namespace gui {
namespace {

// Serves as the section type in the ini file and as the hash used to find the handler, so changing
// it orphans layouts already saved.
constexpr const char* kSettingsType = "ZeltravLayout";
// How far the user may drag: the column and each slot keep a usable size.
constexpr float kMinRatio = 0.1f;
constexpr float kMaxColumnRatio = 0.8f;
constexpr float kMaxSplitRatio = 0.9f;

// Position and size are set by the layout on each draw, so the windows are kept out of the ini
// file and cannot be moved by hand.
constexpr ImGuiWindowFlags kSlotFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags kSplitterFlags = kSlotFlags | ImGuiWindowFlags_NoBackground |
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoFocusOnAppearing |
                                            ImGuiWindowFlags_NoNav;

bool AnyOpen(std::span<SlottedPanel> panels) {
    return std::any_of(panels.begin(), panels.end(), [](const SlottedPanel& p) { return p.open != nullptr && *p.open; });
}

// The returned pointer becomes the entry passed to ReadLine. Null makes ImGui skip the lines of a
// section with another name.
void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    return std::strcmp(name, "State") == 0 ? handler->UserData : nullptr;
}

// A line matching neither key changes nothing. Values go through SetRatios, so "Column=5" is
// stored as 0.8 and "Column=-1" is ignored.
void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    auto* layout = static_cast<PanelLayout*>(entry);
    float value = 0;
    if (std::sscanf(line, "Column=%f", &value) == 1) layout->SetRatios(value, std::nullopt);
    if (std::sscanf(line, "Split=%f", &value) == 1) layout->SetRatios(std::nullopt, value);
}

}  // namespace

namespace {

// Ratios are written only once dragged: the default column follows the window's width.
void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* buffer) {
        const auto* layout = static_cast<const PanelLayout*>(handler->UserData);
        buffer->appendf("[%s][State]\n", kSettingsType);
        // A stored ratio takes precedence over the width-based default, so the width of 1 does not
        // affect what is written.
        if (layout->HasColumnRatio()) buffer->appendf("Column=%.4f\n", layout->ColumnRatio(1));
        if (layout->HasSplitRatio()) buffer->appendf("Split=%.4f\n", layout->SplitRatio());
        buffer->append("\n");
}

}  // namespace

// Aims for a column 340 wide, held between 20% and 40% of the window: width 1000 gives 0.34, 1920
// gives 0.177 raised to 0.2, and 600 gives 0.567 cut to 0.4. The negated test also catches NaN
// along with zero and negative widths.
float PanelLayout::DefaultColumnRatio(float width) {
    if (!(width > 0)) return 0.4f;
    return std::clamp(340.0f / width, 0.2f, 0.4f);
}

// Needs a current ImGui context and must run before the ini file is loaded for saved ratios to be
// read. The handler keeps this pointer, so the layout must stay at the same address while the
// context uses it. Each call adds another handler.
void PanelLayout::RegisterSettingsHandler() {
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    handler.TypeHash = ImHashStr(kSettingsType);
    handler.ReadOpenFn = ReadOpen;
    handler.ReadLineFn = ReadLine;
    handler.WriteAllFn = WriteAll;
    handler.UserData = this;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

void PanelLayout::Reset() {
    column_ratio_.reset();
    split_ratio_.reset();
    // Without a context there is nothing to mark. With one, the next save leaves out both cleared
    // ratios.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::MarkIniSettingsDirty();
}

float PanelLayout::ColumnRatio(float width) const { return column_ratio_.value_or(DefaultColumnRatio(width)); }

float PanelLayout::SplitRatio() const { return split_ratio_.value_or(kDefaultSplit); }

// An empty argument leaves its ratio alone. Zero, negative and NaN inputs are dropped rather than
// clamped: 0.05 becomes 0.1, but -0.2 keeps the previous ratio.
void PanelLayout::SetRatios(std::optional<float> column, std::optional<float> split) {
    if (column && *column > 0) column_ratio_ = std::clamp(*column, kMinRatio, kMaxColumnRatio);
    if (split && *split > 0) split_ratio_ = std::clamp(*split, kMinRatio, kMaxSplitRatio);
}

// The request lasts until the next Draw, which clears it even when no open panel has that title.
void PanelLayout::Select(const char* title) { select_title_ = title; }

ImRect PanelLayout::Draw(const ImRect& host, std::span<SlottedPanel> upper, std::span<SlottedPanel> lower) {
    const bool upper_shown = AnyOpen(upper);
    const bool lower_shown = AnyOpen(lower);
    upper_rect_ = lower_rect_ = ImRect();
    if (!upper_shown && !lower_shown) {
        select_title_.clear();
        // DrawSlot does not run on this path, so the closed state is recorded here. A known panel
        // that opens later then counts as newly opened and gets its tab selected.
        for (auto& entry : was_open_) entry.second = false;
        return host;
    }
    const float width = host.GetWidth();
    // The ratio is measured from the right edge: with a host from 0 to 1200 and a ratio of 0.25,
    // the column starts at 900. Rounding down keeps the edge on a whole pixel.
    const float column_left = std::floor(host.Max.x - ColumnRatio(width) * width);
    const ImRect column(column_left, host.Min.y, host.Max.x, host.Max.y);
    if (upper_shown && lower_shown) {
        const float split_y = std::floor(column.Min.y + SplitRatio() * column.GetHeight());
        upper_rect_ = ImRect(column.Min, ImVec2(column.Max.x, split_y));
        lower_rect_ = ImRect(ImVec2(column.Min.x, split_y), column.Max);
    } else if (upper_shown) {
        upper_rect_ = column;
    } else {
        lower_rect_ = column;
    }
    if (upper_shown) DrawSlot("##Upper panels", upper_rect_, upper);
    if (lower_shown) DrawSlot("##Lower panels", lower_rect_, lower);
    // Cleared only after both slots have had a chance to match the title.
    select_title_.clear();

    DrawSplitter("##Column splitter", ImRect(column_left - kSplitterSize, host.Min.y, column_left, host.Max.y), true,
                 host);
    if (upper_shown && lower_shown) {
        const float y = upper_rect_.Max.y;
        // This strip straddles the boundary and overlaps both slots by half its thickness, so it
        // depends on the slots staying behind it.
        DrawSplitter("##Slot splitter", ImRect(column.Min.x, y - kSplitterSize / 2, column.Max.x, y + kSplitterSize / 2),
                     false, column);
    }
    return ImRect(host.Min, ImVec2(column_left - kSplitterSize, host.Max.y));
}

void PanelLayout::DrawSlot(const char* window_name, const ImRect& rect, std::span<SlottedPanel> panels) {
    bool focus = false;
    std::vector<ImGuiTabItemFlags> flags(panels.size(), ImGuiTabItemFlags_None);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const SlottedPanel& panel = panels[i];
        const bool open = panel.open != nullptr && *panel.open;
        // State is looked up by title across both slots, so two panels with the same title would
        // share one entry.
        auto seen = std::find_if(was_open_.begin(), was_open_.end(), [&](const auto& e) { return e.first == panel.title; });
        // A panel seen for the first time does not count as opened, so panels already open at
        // startup do not compete for the selected tab.
        const bool opened = open && seen != was_open_.end() && !seen->second;
        if (seen == was_open_.end()) {
            was_open_.emplace_back(panel.title, open);
        } else {
            seen->second = open;
        }
        if (open && (opened || select_title_ == panel.title)) {
            flags[i] = ImGuiTabItemFlags_SetSelected;
            // Only an explicit Select takes window focus. A panel that was merely opened has its
            // tab brought forward.
            focus = focus || select_title_ == panel.title;
        }
    }
    ImGui::SetNextWindowPos(rect.Min);
    ImGui::SetNextWindowSize(rect.GetSize());
    if (focus) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    const bool visible = ImGui::Begin(window_name, nullptr, kSlotFlags);
    ImGui::PopStyleVar(2);
    // Slots stay behind every other window, so the splitters along their edges stay reachable.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    if (visible && ImGui::BeginTabBar("##Panels", ImGuiTabBarFlags_None)) {
        for (std::size_t i = 0; i < panels.size(); ++i) {
            SlottedPanel& panel = panels[i];
            if (panel.open == nullptr || !*panel.open) continue;
            if (ImGui::BeginTabItem(panel.title, panel.open, flags[i])) {
                // The slot's padding was popped after Begin, so this child uses the normal window
                // padding. It also scrolls on its own, leaving the tab bar in place.
                ImGui::BeginChild("##Panel", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
                if (panel.draw) panel.draw();
                ImGui::EndChild();
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

void PanelLayout::DrawSplitter(const char* name, const ImRect& strip, bool vertical, const ImRect& span_rect) {
    ImGui::SetNextWindowPos(strip.Min);
    ImGui::SetNextWindowSize(strip.GetSize());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // The usual minimum window size would make the thin strip wider than its rectangle.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::Begin(name, nullptr, kSplitterFlags);
    ImGui::PopStyleVar(3);
    ImGui::InvisibleButton("##Drag", strip.GetSize());
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    // The button stays active while the mouse is held, even off the strip, so a fast drag is not
    // lost.
    if (active) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (vertical) {
            // Inverse of the formula in Draw: a right edge at 1200, a width of 1200 and the mouse
            // at 900 give 0.25.
            SetRatios((span_rect.Max.x - mouse.x) / span_rect.GetWidth(), std::nullopt);
        } else {
            SetRatios(std::nullopt, (mouse.y - span_rect.Min.y) / span_rect.GetHeight());
        }
        ImGui::MarkIniSettingsDirty();
    }
    const ImU32 color = active ? ToU32(palette::kAccent) : hovered ? ToU32(palette::kStrongBorder) : ToU32(palette::kBorder);
    ImGui::GetWindowDrawList()->AddRectFilled(strip.Min, strip.Max, color);
    ImGui::End();
}

}  // namespace gui
