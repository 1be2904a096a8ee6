// The status bar: the tool chip, the hint with its key caps (cut with "..." when the
// room ends, the whole hint then in a tooltip) or, while a SketchUp file is imported, a
// busy mark and "Importing <name>...", or the last error in amber while the session still
// shows it (a tool's refusal stays readable after its popup closed), and the value or unit
// label at the right.
#include "gui/StatusBar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "gui/Style.h"
#include "model/UnitSettings.h"

namespace gui {
namespace {

constexpr float kKeyGap = 14.0f;        // before each key hint
constexpr float kLabelShare = 0.35f;    // of the display width, the widest right label shown
constexpr float kTooltipWrapFonts = 32.0f;
constexpr double kBusyTurnSeconds = 1.2;  // one turn of the busy mark
constexpr float kBusyArc = 1.5f * std::numbers::pi_v<float>;

// A string_view need not end in a zero byte, so both ends of the text are passed.
float TextWidth(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void AddText(ImDrawList& draw_list, ImVec2 position, Rgb color, std::string_view text) {
    draw_list.AddText(position, ToU32(color), text.data(), text.data() + text.size());
}

// Calls `cap` for each non-empty key label of the hint in order.
template <typename Fn>
void ForEachKey(const tools::KeyHint& hint, Fn&& cap) {
    // Empty slots are skipped wherever they stand, so a hint with only key1 and key3 set yields
    // two caps.
    for (std::string_view key : {hint.key1, hint.key2, hint.key3}) {
        if (!key.empty()) cap(key);
    }
}

// "<label>: <value>" while the tool shows a value, else the model's unit while the
// document is ready, else nothing.
std::string RightLabel(const InterfaceState& state) {
    if (!state.value_text.empty()) return state.value_label + ": " + state.value_text;
    if (state.edit_enabled) return "Units: " + std::string(model::GetLengthUnitInfo(state.unit_settings.length_unit).symbol);
    return {};
}

// A three-quarter ring turning once per kBusyTurnSeconds, in a square of side `size` at
// `top_left`; the width it takes.
float DrawBusyMark(ImDrawList& draw_list, ImVec2 top_left, float size) {
    const float radius = size * 0.4f;
    const ImVec2 centre(top_left.x + size / 2, top_left.y + size / 2);
    // The fraction of a turn is taken in double before narrowing, so a long uptime does not make
    // the motion jerky. At 3.0 s, fmod leaves 0.6, which is half of 1.2, so the arc starts at pi
    // and ends at 2.5 pi.
    const float start = static_cast<float>(std::fmod(ImGui::GetTime(), kBusyTurnSeconds) / kBusyTurnSeconds) * 2 *
                        std::numbers::pi_v<float>;
    draw_list.PathArcTo(centre, radius, start, start + kBusyArc, 16);
    // Stroking also empties the path, and flags of 0 leave the ring open.
    draw_list.PathStroke(ToU32(palette::kAccent), 0, 2.0f);
    return size;
}

// Repeats the hint in full for a bar that had to cut it: the text wrapped at 32 font sizes, then
// one key hint per row. Called only while the bar's hint area is the hovered item.
void HintTooltip(const InterfaceState& state) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapFonts);
    ImGui::TextUnformatted(state.tool_hint.c_str());
    ImGui::PopTextWrapPos();
    const float height = ImGui::GetFontSize() + 4;
    for (const tools::KeyHint& key : state.key_hints) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        DrawKeyHint(key, at);
        // DrawKeyHint only paints and leaves the layout cursor alone. This Dummy claims the
        // measured space, so the tooltip grows to fit and the next row starts below.
        ImGui::Dummy(ImVec2(MeasureKeyHint(key), height));
    }
    ImGui::EndTooltip();
}

}  // namespace

// Adds up the same steps by which DrawKeyHint advances, so a change to the padding in one must be
// made in the other. With keys 20 and 30 wide, "+" 8 wide and an action 50 wide: 32 + 14 + 42 + 56
// = 144.
float MeasureKeyHint(const tools::KeyHint& hint) {
    float width = 0;
    bool first = true;
    ForEachKey(hint, [&](std::string_view key) {
        if (!first) width += TextWidth("+") + 6;
        first = false;
        width += TextWidth(key) + 12;
    });
    return width + TextWidth(hint.action) + 6;
}

// Paints caps from left to right on the current window's draw list, with "+" between them and the
// action after the last. Nothing is submitted as an item, so callers reserve the room themselves.
void DrawKeyHint(const tools::KeyHint& hint, ImVec2 top_left) {
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    const float font_size = ImGui::GetFontSize();
    float x = top_left.x;
    const float y = top_left.y;
    bool first = true;
    ForEachKey(hint, [&](std::string_view key) {
        if (!first) {
            AddText(draw_list, ImVec2(x + 3, y + 2), palette::kMutedText, "+");
            x += TextWidth("+") + 6;
        }
        first = false;
        // The 12 covers 6 of padding on each side of the key text, which is why the text is drawn
        // at x + 6.
        const float width = TextWidth(key) + 12;
        draw_list.AddRectFilled(ImVec2(x, y), ImVec2(x + width, y + font_size + 4), ToU32(palette::kFrame), 4.0f);
        draw_list.AddRect(ImVec2(x, y), ImVec2(x + width, y + font_size + 4), ToU32(palette::kStrongBorder), 4.0f, 0,
                          1.0f);
        AddText(draw_list, ImVec2(x + 6, y + 2), palette::kText, key);
        x += width;
    });
    AddText(draw_list, ImVec2(x + 6, y + 2), palette::kMutedText, hint.action);
}

// Lays the strip out in one pass: chip, then the right label's width, then the message in whatever
// room is left between them, and last the label itself. The label is measured before the message
// is drawn because its width decides where the message must stop.
void DrawStatusBar(const InterfaceState& state) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The clamp keeps the strip's top on screen when the display is shorter than the strip.
    ImGui::SetNextWindowPos(ImVec2(0, std::max(display.y - kStatusBarStripHeight, 0.0f)));
    ImGui::SetNextWindowSize(ImVec2(display.x, kStatusBarStripHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ToVec4(palette::kBackground));
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    if (ImGui::Begin("Status bar", nullptr, kFlags)) {
        ImDrawList& draw_list = *ImGui::GetWindowDrawList();
        const ImVec2 window = ImGui::GetWindowPos();
        draw_list.AddLine(window, ImVec2(window.x + ImGui::GetWindowSize().x, window.y), ToU32(palette::kBorder), 1.0f);

        // The chip.
        const std::string chip = state.tool_name.empty() ? "Ready" : state.tool_name;
        // Kept for the right label as well, whose text and divider line up with the chip.
        const ImVec2 chip_at = ImGui::GetCursorScreenPos();
        const ImVec2 chip_text = ImGui::CalcTextSize(chip.c_str());
        const ImVec2 chip_size(chip_text.x + 16, chip_text.y + 4);
        draw_list.AddRectFilled(chip_at, ImVec2(chip_at.x + chip_size.x, chip_at.y + chip_size.y),
                                ToU32(palette::kSelectionBlue), 4.0f);
        AddText(draw_list, ImVec2(chip_at.x + 8, chip_at.y + 2), palette::kText, chip);
        ImGui::Dummy(chip_size);
        // Refers to the Dummy just above; the chip is only painted, so without that item there
        // would be nothing to hover.
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Editing context: %s", state.breadcrumb.c_str());

        // The right label and the room it leaves the hint.
        const std::string label = RightLabel(state);
        const float label_width = TextWidth(label);
        // A label as wide as 35% of the display or wider is dropped whole, which gives its room to
        // the message.
        const bool label_shown = !label.empty() && label_width < kLabelShare * display.x;
        const float right = window.x + display.x - 10;
        // The 24 is the gap to the label, with the divider in its middle. For a display 1000 wide
        // at x 0 and a label 100 wide, right is 990, the message ends at 866 and the divider
        // stands at 878.
        const float hint_end = right - (label_shown ? label_width + 24 : 0);

        // The hint and its key caps, clipped before room for "...".
        ImGui::SameLine(0, 12);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float height = ImGui::GetFontSize() + 4;
        const float ellipsis = TextWidth("...");
        const float limit = hint_end - ellipsis;
        // The maximum keeps the rectangle from turning inside out when the room is narrower than
        // "...".
        draw_list.PushClipRect(start, ImVec2(std::max(limit, start.x), start.y + height), true);
        float x = start.x;
        if (state.importing) {
            x += DrawBusyMark(draw_list, start, height) + 6;
            const std::string text = "Importing " + state.loading_file_name + "...";
            AddText(draw_list, ImVec2(x, start.y + 2), palette::kText, text);
            x += TextWidth(text);
        } else if (!state.status_error.empty()) {
            AddText(draw_list, ImVec2(start.x, start.y + 2), palette::kAmber, state.status_error);
            x += TextWidth(state.status_error);
        } else {
            AddText(draw_list, ImVec2(start.x, start.y + 2), palette::kMutedText, state.tool_hint);
            x += TextWidth(state.tool_hint);
        }
        // Key caps and the hint tooltip belong to the tool hint alone, not to import progress or
        // an error.
        const bool hint_shown = !state.importing && state.status_error.empty();
        bool fit = x <= limit;
        if (fit && hint_shown) {
            for (const tools::KeyHint& key : state.key_hints) {
                const float width = MeasureKeyHint(key);
                // A key hint is drawn whole or not at all, and the first that does not fit ends
                // the row, so the order of the hints is their priority.
                if (x + kKeyGap + width > limit) {
                    fit = false;
                    break;
                }
                DrawKeyHint(key, ImVec2(x + kKeyGap, start.y));
                x += kKeyGap + width;
            }
        }
        // The clip has to end here because "..." may lie beyond the limit it enforces.
        draw_list.PopClipRect();
        if (!fit && ellipsis <= hint_end - start.x) {
            // After a dropped key hint the dots follow the last thing drawn; after overlong text
            // they sit at the limit, where the clipped text stops.
            AddText(draw_list, ImVec2(std::min(x + 4, limit), start.y + 2), palette::kMutedText, "...");
        }
        // Turns the painted message area into an item, so the hover tests below have something to
        // refer to.
        ImGui::Dummy(ImVec2(std::max(hint_end - start.x, 1.0f), height));
        if (!fit && hint_shown && ImGui::IsItemHovered()) HintTooltip(state);
        // Cannot open together with the hint tooltip, since hint_shown requires an empty
        // status_error.
        if (!fit && !state.status_error.empty() && ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapFonts);
            ImGui::TextUnformatted(state.status_error.c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }

        if (label_shown) {
            const float line_x = right - label_width - 12;
            draw_list.AddLine(ImVec2(line_x, chip_at.y + 2), ImVec2(line_x, chip_at.y + chip_text.y + 2),
                              ToU32(palette::kBorder), 1.0f);
            AddText(draw_list, ImVec2(right - label_width, chip_at.y + 2), palette::kText, label);
        }
    }
    // ImGui requires End for each Begin, even when Begin returned false, so this and the pops stay
    // outside the if.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

}  // namespace gui
