// Small widgets the interface shares that ImGui 1.86 lacks: a separator with a text, a
// tooltip after the usual hover delay, and the button row of every question.
#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

namespace gui {

// The text, then a line from after it to the right edge of the content.
void SeparatorText(std::string_view text);

// Seconds the pointer rests on an item before its tooltip shows.
inline constexpr float kTooltipHoverDelay = 0.40f;
// True when the last item has been hovered for the delay (also while disabled).
bool ItemHoveredForTooltip();
// Shows `text` as the last item's tooltip once the delay has passed.
void ItemTooltip(std::string_view text);

// The row of question buttons at the right edge of the content: the primary button in the
// accent colour, an optional secondary button and "Cancel", each 110 units wide. A window
// narrower than the row starts it at the cursor.
struct DialogButtons {
    std::string_view primary_label;
    bool primary_enabled = true;
    bool cancel_enabled = true;
    std::optional<std::string_view> secondary_label;
};
struct DialogButtonsPressed {
    bool primary = false;
    bool cancel = false;
    bool secondary = false;
};
inline constexpr float kDialogButtonWidth = 110.0f;
DialogButtonsPressed DialogButtonRow(const DialogButtons& buttons);

}  // namespace gui
