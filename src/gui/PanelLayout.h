// The fixed layout of the panels around the viewport: a right-hand column split in two
// slots, Outliner and Diagnostics above, Properties and Materials below. A slot shows its
// open panels as tabs; a panel that opens becomes the selected tab; an empty slot gives its
// height to the other, and with every panel closed the viewport takes the whole width. The
// column's edge and the split are splitters the user drags; both ratios persist in the
// layout file under "[ZeltravLayout][State]" until "Reset workspace layout".
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace gui {

// One panel of a slot: its title ("<glyph>  Outliner###Outliner"), its open flag (the
// tab's close button clears it) and what it draws inside.
struct SlottedPanel {
    const char* title = "";
    bool* open = nullptr;
    std::function<void()> draw;
};

class PanelLayout {
public:
    static constexpr float kDefaultSplit = 0.56f;
    // clamp(340 / width, 0.2, 0.4) of the width.
    static float DefaultColumnRatio(float width);

    // Registers the "ZeltravLayout" section with the current context (before the layout
    // file is read).
    void RegisterSettingsHandler();
    // Back to the default ratios (marks the layout file for writing).
    void Reset();

    float ColumnRatio(float width) const;  // the dragged ratio, else the default for width
    float SplitRatio() const;
    bool HasColumnRatio() const { return column_ratio_.has_value(); }
    bool HasSplitRatio() const { return split_ratio_.has_value(); }
    void SetRatios(std::optional<float> column, std::optional<float> split);

    // Selects and focuses the tab with this title at the next Draw.
    void Select(const char* title);

    // Draws both slots and the splitters in `host` (display units). Returns the viewport
    // area: the host minus the column (the whole host when every panel is closed).
    ImRect Draw(const ImRect& host, std::span<SlottedPanel> upper, std::span<SlottedPanel> lower);

    // The slots' rectangles of the last Draw (empty when the slot was not shown).
    ImRect UpperRect() const { return upper_rect_; }
    ImRect LowerRect() const { return lower_rect_; }

private:
    void DrawSlot(const char* window_name, const ImRect& rect, std::span<SlottedPanel> panels);
    void DrawSplitter(const char* name, const ImRect& strip, bool vertical, const ImRect& span_rect);

    std::optional<float> column_ratio_;
    std::optional<float> split_ratio_;
    std::string select_title_;
    // The panels' open flags of the last frame, to select a panel that opens.
    std::vector<std::pair<std::string, bool>> was_open_;
    ImRect upper_rect_, lower_rect_;
};

}  // namespace gui
