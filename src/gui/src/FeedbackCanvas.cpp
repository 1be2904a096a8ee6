// The feedback form's left pane: the annotation tool bar and the canvas on which the marks
// are drawn live over the scaled screenshot. Marks are kept in screenshot pixels; the
// canvas shrinks the screenshot to fit (never enlarges it) and centres it.
#include <algorithm>
#include <array>
#include <cmath>

#include <imgui_internal.h>

#include "gui/FeedbackDialog.h"
#include "gui/Style.h"
#include "window/Event.h"

namespace gui {
namespace {

constexpr Rgb kSelectedToolButton{59, 49, 34};
constexpr Rgb kSelectedToolBorder{255, 147, 7};
constexpr Rgb kCanvasOutline{76, 92, 102};
constexpr float kToolSpacing = 4;
constexpr float kGroupSpacing = 16;
constexpr float kStrokeScreenWidth = 4;  // a new mark is this many screen pixels wide

struct ToolButton {
    const char* label;
    AnnotationTool tool;
};
constexpr std::array<ToolButton, 3> kToolButtons = {{
    {"Pen", AnnotationTool::Pen},
    {"Arrow", AnnotationTool::Arrow},
    {"Box", AnnotationTool::Box},
}};

// Red is in the lowest byte, then green, then blue: 0x0080FF gives red 255, green 128 and blue 0.
// The top byte is ignored and the colour is made opaque.
ImVec4 PaletteColor(std::uint32_t packed) {
    return ImVec4(static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
                  static_cast<float>((packed >> 16) & 0xFF) / 255.0f, 1.0f);
}

// Each segment becomes a line with a round cap at both ends: round ends and joints.
void DrawStroke(ImDrawList& draw_list, const AnnotationStroke& stroke, ImVec2 origin, float scale) {
    // Stroke widths are kept in screenshot pixels like the points, so both are multiplied by the
    // same scale.
    const float thickness = stroke.width * scale;
    const ImU32 color = stroke.color;  // same byte order as ImGui's packed colours
    for (const feedback::Segment& segment : feedback::StrokeSegments(stroke)) {
        const ImVec2 a(origin.x + segment.start.x * scale, origin.y + segment.start.y * scale);
        const ImVec2 b(origin.x + segment.end.x * scale, origin.y + segment.end.y * scale);
        draw_list.AddLine(a, b, color, thickness);
        draw_list.AddCircleFilled(a, thickness / 2, color);
        draw_list.AddCircleFilled(b, thickness / 2, color);
    }
}

}  // namespace

void FeedbackDialog::DrawToolbar() {
    ImGui::BeginDisabled(state_ == State::Sending || !HasImage());
    for (std::size_t i = 0; i < kToolButtons.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, kToolSpacing);
        // Kept in a variable because a click on the button changes tool_, and the pops below must
        // match the pushes made before it.
        const bool selected = tool_ == kToolButtons[i].tool;
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(kSelectedToolButton));
            ImGui::PushStyleColor(ImGuiCol_Border, ToVec4(kSelectedToolBorder));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
        }
        if (ImGui::Button(kToolButtons[i].label)) tool_ = kToolButtons[i].tool;
        if (selected) {
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(2);
        }
    }
    ImGui::SameLine(0, kGroupSpacing);
    const float side = ImGui::GetFrameHeight();
    for (int i = 0; i < static_cast<int>(feedback::kAnnotationPalette.size()); ++i) {
        if (i > 0) ImGui::SameLine(0, kToolSpacing);
        ImGui::PushID(i);
        const feedback::PaletteColor& color = feedback::kAnnotationPalette[static_cast<std::size_t>(i)];
        if (ImGui::ColorButton(color.label, PaletteColor(color.packed),
                               ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip, ImVec2(side, side))) {
            color_index_ = i;
        }
        // Tested after the click is handled, so the frame moves to the new colour at once.
        if (i == color_index_) {
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ToU32(palette::kText), 3, 0, 2);
        }
        ImGui::PopID();
    }
    ImGui::SameLine(0, kGroupSpacing);
    // Nested in the outer disabled block, so the two buttons need both an editable image and at
    // least one mark. It also keeps pop_back from running on an empty list.
    ImGui::BeginDisabled(strokes_.empty());
    if (ImGui::Button("Undo")) strokes_.pop_back();
    ImGui::SameLine(0, kToolSpacing);
    if (ImGui::Button("Clear")) strokes_.clear();
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    // Ctrl+Z takes back the last mark unless a widget (the message box) has the keys.
    const ImGuiIO& io = ImGui::GetIO();
    // The canvas itself is the active item while a mark is being drawn, so the shortcut waits
    // until the button is released. The false turns key repeat off: one press takes back one mark.
    if (ImGui::GetActiveID() == 0 && io.KeyCtrl && ImGui::IsKeyPressed(window::key::kZ, false) && !strokes_.empty()) {
        strokes_.pop_back();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kMutedText));
    ImGui::TextUnformatted("Draw on the screenshot to point out the problem.");
    ImGui::PopStyleColor();
}

// Needs current_stroke_ to hold a value. A pen mark of one point is kept as a dot, while an arrow
// or box without a second point is dropped.
void FeedbackDialog::FinishStroke() {
    if (current_stroke_->tool == AnnotationTool::Pen || current_stroke_->points.size() >= 2) {
        strokes_.push_back(std::move(*current_stroke_));
    }
    current_stroke_.reset();
}

void FeedbackDialog::DrawCanvas() {
    if (!HasImage() || texture_ == nullptr) {
        ImGui::TextWrapped("No screenshot is available%s%s.", capture_error_.empty() ? "" : ": ", capture_error_.c_str());
        return;
    }
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float width = static_cast<float>(screenshot_.width);
    const float height = static_cast<float>(screenshot_.height);
    // A 1600 by 900 screenshot in an 800 by 600 pane gives min(0.5, 0.67, 1) = 0.5, so it is shown
    // at 800 by 450 with 75 pixels free above and below.
    const float scale = std::min({available.x / width, available.y / height, 1.0f});
    const ImVec2 shown(width * scale, height * scale);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 origin(cursor.x + (available.x - shown.x) / 2, cursor.y + (available.y - shown.y) / 2);
    ImGui::SetCursorScreenPos(origin);
    // ImGui does not accept a button of zero size, so at least one pixel is asked for even when
    // the pane has no room.
    ImGui::InvisibleButton("##canvas", ImVec2(std::max(shown.x, 1.0f), std::max(shown.y, 1.0f)));

    if (scale > 0) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The inverse of the mapping in DrawStroke, from screen to screenshot pixels. The test
        // above keeps the scale from being zero here.
        const cgmath::Point2<float> pointer{(mouse.x - origin.x) / scale, (mouse.y - origin.y) / scale};
        if (ImGui::IsItemActivated() && state_ != State::Sending) {
            // The width is divided by the scale so that it comes out at kStrokeScreenWidth when
            // drawn: at scale 0.5 it is stored as 8 and shown as 4.
            current_stroke_ = AnnotationStroke{
                tool_, feedback::kAnnotationPalette[static_cast<std::size_t>(color_index_)].packed,
                kStrokeScreenWidth / scale, {pointer}};
        } else if (ImGui::IsItemActive() && current_stroke_) {
            auto& points = current_stroke_->points;
            if (current_stroke_->tool == AnnotationTool::Pen) {
                const cgmath::Point2<float>& last = points.back();
                // A pen point is added only after the pointer has moved about one screen pixel,
                // which is 2 screenshot pixels at scale 0.5. A pointer held still therefore adds
                // nothing.
                if (std::abs(pointer.x - last.x) + std::abs(pointer.y - last.y) >= 1 / scale) points.push_back(pointer);
            } else if (points.size() == 1) {
                points.push_back(pointer);
            } else {
                points.back() = pointer;
            }
        }
    }
    // Runs before the drawing below, so a mark just released is already in strokes_ and does not
    // blink out for a frame.
    if (!ImGui::IsItemActive() && current_stroke_) FinishStroke();

    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    const ImVec2 end(origin.x + shown.x, origin.y + shown.y);
    draw_list.AddImage(texture_, origin, end);
    draw_list.AddRect(origin, end, ToU32(kCanvasOutline), 0, 0, 1);
    // The item stays active while the button is held, so a drag can leave the image. The points
    // are kept as they are, and only the drawing is cut at the edge.
    draw_list.PushClipRect(origin, end, true);
    for (const AnnotationStroke& stroke : strokes_) DrawStroke(draw_list, stroke, origin, scale);
    if (current_stroke_) DrawStroke(draw_list, *current_stroke_, origin, scale);
    draw_list.PopClipRect();
}

}  // namespace gui
