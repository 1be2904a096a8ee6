// The code editor on screen: the child window with the line-number gutter, markers,
// selection, coloured text and cursor, drawn for the visible lines only; and the keys and
// mouse gestures it takes while focused.
#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui_internal.h>

#include "gui/CodeEditor.h"

namespace gui {
namespace {

// Runs one frame of the editor per call of Render: input first, then the requested scroll, then
// the drawing, so an edit shows in the frame that received it. HandleKeyboard and HandleMouse turn
// input into the editing and movement commands, which leave scroll_to_cursor_ and changed_at_
// behind for Render to act on. Text, clicks and scrolling share one grid of a fixed character
// width and line height, which assumes a monospaced font. Render must be called between ImGui's
// NewFrame and its end, and it is also what runs the text callback once its delay is over.
constexpr float kCursorWidth = 1.5f;
constexpr double kBlinkPeriod = 1.0;
constexpr double kBlinkOn = 0.6;
// Keeps the gutter's width steady up to 999 lines, so the text does not shift sideways as a short
// document grows.
constexpr int kMinimumGutterDigits = 3;

// ImGui 1.86 asks for the backend's own key index, which GetKeyIndex looks up. The true turns on
// repeat while the key is held.
bool KeyPressed(ImGuiKey_ key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

int Digits(int value) {
    int digits = 1;
    while (value >= 10) value /= 10, ++digits;
    return digits;
}

}  // namespace

// Lines are rounded down, columns to the nearest, so a click on the right half of a glyph lands
// after it. With glyphs 8 wide, an x of 21 gives 2.6 and so column 3. Points outside the text are
// pulled in by Clamp.
CodeEditor::Position CodeEditor::PositionAt(ImVec2 point, ImVec2 origin, float char_width, float line_height) const {
    Position p;
    p.line = static_cast<int>(std::floor((point.y - origin.y) / line_height));
    p.column = static_cast<int>(std::lround((point.x - origin.x) / char_width));
    return Clamp(p);
}

// Called only while the editor has the focus. The selection is extended by passing Shift on to
// MoveTo, which then leaves the anchor where it is.
void CodeEditor::HandleKeyboard(int visible_lines) {
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, shift = io.KeyShift, alt = io.KeyAlt;
    auto vertical = [&](int lines) {
        Position p = cursor_;
        // Only the line is limited here; MoveTo cuts the column to the length of the new line.
        p.line = std::clamp(p.line + lines, 0, LineCount() - 1);
        MoveTo(p, shift);
    };
    if (ctrl && !alt) {
        if (KeyPressed(ImGuiKey_Z)) shift ? Redo() : Undo();
        else if (KeyPressed(ImGuiKey_Y)) Redo();
        else if (KeyPressed(ImGuiKey_A)) SelectAll();
        else if (KeyPressed(ImGuiKey_C)) Copy();
        else if (KeyPressed(ImGuiKey_X)) Cut();
        else if (KeyPressed(ImGuiKey_V)) Paste();
    }
    if (KeyPressed(ImGuiKey_LeftArrow)) {
        // Without Shift, an arrow key first collapses a selection to its near end instead of
        // moving on from the cursor.
        MoveTo(HasSelection() && !shift ? GetSelectionStart() : Left(cursor_, ctrl), shift);
    } else if (KeyPressed(ImGuiKey_RightArrow)) {
        MoveTo(HasSelection() && !shift ? GetSelectionEnd() : Right(cursor_, ctrl), shift);
    } else if (KeyPressed(ImGuiKey_UpArrow)) {
        vertical(-1);
    } else if (KeyPressed(ImGuiKey_DownArrow)) {
        vertical(1);
    } else if (KeyPressed(ImGuiKey_PageUp)) {
        vertical(-std::max(1, visible_lines - 1));
    } else if (KeyPressed(ImGuiKey_PageDown)) {
        vertical(std::max(1, visible_lines - 1));
    } else if (KeyPressed(ImGuiKey_Home)) {
        if (ctrl) {
            MoveTo({}, shift);
        } else {
            // First to the indentation's end, then to the line start.
            const Line& line = lines_[static_cast<std::size_t>(cursor_.line)];
            int indent = 0;
            while (indent < static_cast<int>(line.size()) && line[static_cast<std::size_t>(indent)].code == U' ') ++indent;
            // With an indentation of 4, Home goes to column 4 from anywhere else on the line and
            // from 4 to 0.
            MoveTo({cursor_.line, cursor_.column == indent ? 0 : indent}, shift);
        }
    } else if (KeyPressed(ImGuiKey_End)) {
        const int line = ctrl ? LineCount() - 1 : cursor_.line;
        MoveTo({line, static_cast<int>(lines_[static_cast<std::size_t>(line)].size())}, shift);
    } else if (KeyPressed(ImGuiKey_Backspace)) {
        Backspace();
    } else if (KeyPressed(ImGuiKey_Delete)) {
        Delete();
    } else if ((KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter)) && !ctrl && !shift && !alt) {
        NewLine();
    } else if (KeyPressed(ImGuiKey_Tab) && !ctrl && !alt) {
        InsertTab();
    }
    // Ctrl with a letter is a command, not text. Ctrl and Alt together are let through, since
    // Windows reports AltGr that way and many layouts type characters with it.
    if (!ctrl || alt) {
        std::u32string typed;
        for (ImWchar c : io.InputQueueCharacters) {
            // Leaves out control characters: Enter, Tab and Backspace are handled as keys above
            // and would otherwise act twice.
            if (c >= 0x20 && c != 0x7F) typed.push_back(c);
        }
        if (!typed.empty()) InsertText(EncodeUtf8(typed));
    }
    // Emptied even when nothing was inserted, so that a widget later in the frame does not take
    // the same characters.
    io.InputQueueCharacters.resize(0);
}

void CodeEditor::HandleMouse(ImVec2 origin, float char_width, float line_height) {
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const Position at = PositionAt(io.MousePos, origin, char_width, line_height);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            // Does not set selecting_, so the word stays selected while the button is still held.
            SelectWordAt(at);
        } else {
            MoveTo(at, io.KeyShift);
            selecting_ = true;
        }
    } else if (selecting_ && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // Moves only the cursor; the anchor stays where the press put it. The hover test is left
        // out here, so a drag may go on outside the window.
        cursor_ = PositionAt(io.MousePos, origin, char_width, line_height);
    } else {
        selecting_ = false;
    }
}

// Returns whether the child had the focus at the start of this call. EndChild must be reached
// whatever BeginChild returned, so there is no early return.
bool CodeEditor::Render(const char* id, ImVec2 size, bool border, ImGuiWindowFlags flags) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(palette_[kBackground]));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild(id, size, border, flags | ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    // Must run inside the child, since SetWindowFocus acts on the current window, and before the
    // focus is read below. The exchange makes one request count once.
    if (std::exchange(focus_request_, false)) ImGui::SetWindowFocus();
    const bool focused = ImGui::IsWindowFocused();

    // The font's own advance: CalcTextSize rounds widths up to whole pixels, which would
    // put each run of glyphs off the columns its glyphs advance by.
    const float char_width = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, "#").x;
    const float line_height = ImGui::GetTextLineHeightWithSpacing();
    // Two characters of space around the digits: 5 characters wide up to 999 lines, 6 from 1000.
    const float gutter = static_cast<float>(std::max(kMinimumGutterDigits, Digits(LineCount())) + 2) * char_width;
    // Already shifted by the scroll position, so line l is at l times the line height from here
    // however far the view has moved.
    const ImVec2 content = ImGui::GetCursorScreenPos();
    const ImVec2 text_origin(content.x + gutter, content.y);
    const float view_height = ImGui::GetWindowHeight();
    const int visible = static_cast<int>(view_height / line_height) + 1;

    if (focused) {
        // ImGui resets this in each new frame, so it is set again for as long as the editor has
        // the focus.
        ImGui::GetIO().WantTextInput = true;
        HandleKeyboard(visible);
    }
    HandleMouse(text_origin, char_width, line_height);

    // Scrolling asked for by an edit, a movement or ScrollToLine.
    if (scroll_to_line_) {
        const int line = std::clamp(*scroll_to_line_, 0, LineCount() - 1);
        ImGui::SetScrollY(std::max(0.0f, line * line_height - view_height / 2));
        scroll_to_line_.reset();
    } else if (scroll_to_cursor_ && focused) {
        const float top = static_cast<float>(cursor_.line) * line_height;
        if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
        else if (top + 2 * line_height > ImGui::GetScrollY() + view_height) ImGui::SetScrollY(top + 2 * line_height - view_height);
        const float x = gutter + static_cast<float>(cursor_.column) * char_width;
        const float view_width = ImGui::GetWindowWidth();
        // The gutter covers the left edge of the view, so the cursor has to clear it, not just the
        // edge.
        if (x - gutter < ImGui::GetScrollX()) ImGui::SetScrollX(std::max(0.0f, x - gutter));
        else if (x + 4 * char_width > ImGui::GetScrollX() + view_width) ImGui::SetScrollX(x + 4 * char_width - view_width);
    }
    // Dropped even without focus, so a change made by the program does not move the view later,
    // when the editor is clicked.
    scroll_to_cursor_ = false;

    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const int first = std::max(0, static_cast<int>(ImGui::GetScrollY() / line_height));
    const int last = std::min(LineCount() - 1, first + visible);
    const Position selection_start = GetSelectionStart(), selection_end = GetSelectionEnd();
    // Adds the horizontal scroll back, which holds the gutter in place while the text moves.
    const float gutter_left = content.x + ImGui::GetScrollX();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool hovered = ImGui::IsWindowHovered();
    std::string number;
    std::string run;
    for (int l = first; l <= last; ++l) {
        const float y = content.y + static_cast<float>(l) * line_height;
        const Line& line = lines_[static_cast<std::size_t>(l)];
        // What is drawn later lies on top: marker, current line, selection, then number and text.
        for (const Marker& marker : markers_) {
            if (marker.line != l) continue;
            draw.AddRectFilled(ImVec2(gutter_left + gutter, y), ImVec2(right, y + line_height), marker.line_color);
            draw.AddRectFilled(ImVec2(gutter_left, y), ImVec2(gutter_left + gutter - char_width / 2, y + line_height),
                               marker.line_number_color);
            if (hovered && mouse.y >= y && mouse.y < y + line_height) {
                const std::string& tip = mouse.x < gutter_left + gutter ? marker.line_number_tooltip : marker.line_tooltip;
                if (!tip.empty()) ImGui::SetTooltip("%s", tip.c_str());
            }
        }
        if (l == cursor_.line && !HasSelection() && focused) {
            draw.AddRectFilled(ImVec2(gutter_left + gutter, y), ImVec2(right, y + line_height), palette_[kCurrentLineFill]);
        }
        if (HasSelection() && l >= selection_start.line && l <= selection_end.line) {
            const int from = l == selection_start.line ? selection_start.column : 0;
            // One column more than the text, so the selected line break shows and an empty line
            // inside the selection is not blank.
            const int to = l == selection_end.line ? selection_end.column : static_cast<int>(line.size()) + 1;
            draw.AddRectFilled(ImVec2(text_origin.x + static_cast<float>(from) * char_width, y),
                               ImVec2(text_origin.x + static_cast<float>(to) * char_width, y + line_height),
                               palette_[kSelection]);
        }
        number = std::to_string(l + 1);
        // Aligns the number to the right with one character free: in a gutter of 5, "42" starts at
        // character 2.
        const float number_x = gutter_left + gutter - char_width * (static_cast<float>(number.size()) + 1);
        draw.AddText(ImVec2(number_x, y), palette_[l == cursor_.line ? kCurrentLineNumber : kLineNumber], number.c_str());
        // Runs of one colour drawn as one text.
        std::size_t start = 0;
        // Each run starts at its column times the character width, so rounding does not add up
        // from run to run.
        while (start < line.size()) {
            std::size_t end = start;
            std::u32string codes;
            while (end < line.size() && line[end].color == line[start].color) codes.push_back(line[end++].code);
            run = EncodeUtf8(codes);
            draw.AddText(ImVec2(text_origin.x + static_cast<float>(start) * char_width, y), palette_[line[start].color],
                         run.c_str());
            start = end;
        }
    }
    if (focused && std::fmod(ImGui::GetTime(), kBlinkPeriod) < kBlinkOn) {
        const float x = text_origin.x + static_cast<float>(cursor_.column) * char_width;
        const float y = content.y + static_cast<float>(cursor_.line) * line_height;
        draw.AddRectFilled(ImVec2(x, y), ImVec2(x + kCursorWidth, y + line_height), palette_[kCursor]);
    }
    // The content's extent, for the scroll bars.
    ImGui::Dummy(ImVec2(gutter + static_cast<float>(longest_line_ + 2) * char_width,
                        static_cast<float>(LineCount()) * line_height));

    // Counts from the last change: with a delay of 500 ms, edits at 10.0 and 10.3 s give one call,
    // in the first frame from 10.8 s on. Nothing is called while the editor is not rendered.
    if (changed_at_ && changed_callback_ &&
        (ImGui::GetTime() - *changed_at_) * 1000.0 >= static_cast<double>(changed_delay_.count())) {
        // Reset before the call, so that a callback which edits the text starts a new delay
        // instead of having it wiped.
        changed_at_.reset();
        changed_callback_();
    }
    ImGui::EndChild();
    return focused;
}

}  // namespace gui
