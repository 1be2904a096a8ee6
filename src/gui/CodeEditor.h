// A multi-line code editor drawn with ImGui: lines of code points, each coloured by a
// small Python tokenizer, one cursor with one selection, the usual editing keys, undo and
// redo, line numbers, line markers with tooltips and a change callback. No auto-closing
// brackets, no multiple cursors, no find. Text goes in and out as UTF-8.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace gui {

class CodeEditor {
public:
    // Palette entries; the ones the script editor sets are 0, 10, 11, 12, 20 and 21.
    enum PaletteIndex : std::uint8_t {
        kDefault = 0,
        kKeyword = 1,
        kNumber = 2,
        kString = 3,
        kComment = 4,
        kPunctuation = 5,
        kBuiltin = 6,
        kBackground = 10,
        kCursor = 11,
        kSelection = 12,
        kCurrentLineFill = 13,
        kLineNumber = 20,
        kCurrentLineNumber = 21,
        kPaletteSize = 22,
    };
    using Palette = std::array<ImU32, kPaletteSize>;
    static const Palette& DefaultPalette();
    static constexpr int kTabSize = 4;

    struct Glyph {
        char32_t code = 0;
        std::uint8_t color = kDefault;
    };
    using Line = std::vector<Glyph>;
    // A place in the text: line and column, both counted from 0 (columns in code points).
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };
    struct Marker {
        int line = 0;
        ImU32 line_number_color = 0;  // the gutter
        ImU32 line_color = 0;         // behind the text
        std::string line_number_tooltip;
        std::string line_tooltip;
    };

    CodeEditor();

    // --- whole text
    // Decodes UTF-8 (invalid bytes become U+FFFD), drops "\r", turns tabs into spaces up
    // to the next multiple of 4, starts a line at every "\n"; recolours everything and
    // counts as a change (the callback runs). The undo history is kept.
    void SetText(std::string_view utf8);
    // Lines joined by "\n", with a final "\n" after a non-empty last line.
    std::string GetText() const;
    // Empties the text, the undo history, the selection and the markers.
    void ClearDocument();
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const Line& GetLine(int line) const { return lines_.at(static_cast<std::size_t>(line)); }
    // Text of lines [first, last] joined by "\n" (no final "\n").
    std::string GetLinesText(int first, int last) const;
    std::string GetTextRange(Position from, Position to) const;

    // --- cursor and selection (there is one cursor)
    int CursorCount() const { return 1; }
    Position GetCursorPosition() const { return cursor_; }
    void SetCursorPosition(Position position);  // clears the selection
    bool HasSelection() const { return anchor_ != cursor_; }
    Position GetSelectionStart() const { return std::min(anchor_, cursor_); }
    Position GetSelectionEnd() const { return std::max(anchor_, cursor_); }
    void SetSelection(Position anchor, Position cursor);
    void SelectAll();

    // --- editing (each one undo step)
    void InsertTextAt(Position position, std::string_view utf8);  // the cursor follows when at or after it
    void InsertText(std::string_view utf8);                       // replaces the selection
    void DeleteSelection();
    void Backspace();
    void Delete();
    void NewLine();  // keeps the line's indentation
    void InsertTab();
    void Copy() const;
    void Cut();
    void Paste();

    // --- undo
    bool CanUndo() const { return undo_index_ > 0; }
    bool CanRedo() const { return undo_index_ < undo_.size(); }
    void Undo();
    void Redo();
    // The undo position: names the last applied step (0 before any). Equal positions mean
    // equal text; typing that extends a step gives it a new position.
    std::uint64_t GetUndoIndex() const { return undo_index_ == 0 ? 0 : undo_[undo_index_ - 1].serial; }

    // --- look
    void SetPalette(const Palette& palette) { palette_ = palette; }
    const Palette& GetPalette() const { return palette_; }
    void ClearMarkers() { markers_.clear(); }
    void AddMarker(Marker marker) { markers_.push_back(std::move(marker)); }
    const std::vector<Marker>& Markers() const { return markers_; }
    void ScrollToLine(int line) { scroll_to_line_ = line; }
    void RequestFocus() { focus_request_ = true; }
    // Runs `callback` after the text changed, once `delay` has passed since the change
    // (checked at the end of each Render).
    void SetTextChangedCallback(std::function<void()> callback, std::chrono::milliseconds delay);

    // --- drawing: the child window `id` of `size`, with keyboard and mouse input while it
    // has focus. True while it has keyboard focus.
    bool Render(const char* id, ImVec2 size = {}, bool border = false, ImGuiWindowFlags flags = 0);

private:
    struct Edit {  // one undo step: `removed` was replaced by `added` at `at`
        Position at;
        std::u32string removed;
        std::u32string added;
        Position anchor_before, cursor_before, anchor_after, cursor_after;
        std::uint64_t serial = 0;
    };
    struct LineState {  // the tokenizer's state at a line's start: inside a triple-quoted string
        char32_t quote = 0;
        bool operator==(const LineState&) const = default;
    };

    // Primitive changes (no undo, no colour): return the position after the text.
    Position RawInsert(Position at, std::u32string_view text);
    std::u32string RawErase(Position from, Position to);
    void Replace(Position from, Position to, std::u32string_view text);  // one undo step
    Position Advance(Position at, std::u32string_view text) const;
    Position Clamp(Position position) const;
    std::u32string Text(Position from, Position to) const;
    void Changed(int first_line);

    // Colouring of lines first to last, and on until a line starts in the state it had before.
    void Colorize(int first, int last);
    LineState ColorizeLine(int line, LineState state);

    // Cursor movement.
    Position Left(Position p, bool word) const;
    Position Right(Position p, bool word) const;
    void MoveTo(Position p, bool select);
    void SelectWordAt(Position p);

    // Input and drawing.
    void HandleKeyboard(int visible_lines);
    void HandleMouse(ImVec2 origin, float char_width, float line_height);
    Position PositionAt(ImVec2 point, ImVec2 origin, float char_width, float line_height) const;

    std::vector<Line> lines_;
    std::vector<LineState> line_states_;  // per line, at its start
    Position cursor_;
    Position anchor_;
    std::vector<Edit> undo_;
    std::size_t undo_index_ = 0;
    std::uint64_t next_serial_ = 1;
    Palette palette_;
    std::vector<Marker> markers_;
    std::optional<int> scroll_to_line_;
    bool scroll_to_cursor_ = false;
    bool focus_request_ = false;
    bool selecting_ = false;
    std::function<void()> changed_callback_;
    std::chrono::milliseconds changed_delay_{0};
    std::optional<double> changed_at_;
    int longest_line_ = 0;
};

// UTF-8 to code points, each invalid byte becoming U+FFFD; and back.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace gui
