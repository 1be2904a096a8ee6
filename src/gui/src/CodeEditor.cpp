// The code editor's text: UTF-8 in and out, the primitive insert and erase every edit and
// undo step is made of, and the Python colouring (drawing and input: CodeEditorView.cpp).
#include "gui/CodeEditor.h"

#include <algorithm>
#include <array>

namespace gui {
namespace {

// Keeps a document as lines of coloured code points and changes it through one path. Commands such
// as typing, paste and Backspace work out a range and a text and hand them to Replace, which calls
// RawErase and RawInsert, records an Edit, recolours from the first touched line and calls
// Changed. Undo and Redo replay recorded edits through the same two primitives. lines_ and
// line_states_ run in parallel, and lines_ keeps at least one line, which Clamp and the uses of
// lines_.back() need. Changed only stamps the time; the callback itself is run later, from Render.
constexpr char32_t kReplacement = 0xFFFD;

// Every code point from 0x80 up counts as a letter, so accented and non-Latin names stay one word.
// Colouring, word movement, double-click selection and the joining of undo steps all rest on this
// test.
bool IsIdentifierStart(char32_t c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsIdentifierPart(char32_t c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The count has to match the names: one too many does not compile, one too few leaves an empty
// entry at the end. ColorizeLine compares whole words, so "format" is not coloured for its "for".
constexpr std::array<std::u32string_view, 37> kKeywords = {
    U"False", U"None",   U"True",     U"and",    U"as",     U"assert", U"async",  U"await",    U"break", U"class",
    U"continue", U"def", U"del",      U"elif",   U"else",   U"except", U"finally", U"for",     U"from",  U"global",
    U"if",    U"import", U"in",       U"is",     U"lambda", U"nonlocal", U"not",  U"or",       U"pass",  U"raise",
    U"return", U"try",   U"while",    U"with",   U"yield",  U"match",  U"case"};
// Looked up after kKeywords, so a word in both lists would get the keyword colour.
constexpr std::array<std::u32string_view, 16> kBuiltins = {
    U"print", U"len",  U"range", U"int",   U"float", U"str",  U"list",      U"dict",
    U"set",   U"tuple", U"open", U"isinstance", U"enumerate", U"zip", U"self", U"super"};

// Tabs to spaces up to the next multiple of the tab size (columns counted from
// `column`), "\r" dropped.
std::u32string Normalize(std::u32string_view text, int column) {
    // With a tab size of 4, a tab at column 6 becomes 4 - 6 % 4 = 2 spaces, and one at column 8 a
    // full 4. The column restarts at 0 after each line break, so only the first line depends on
    // the column passed in.
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Turns "\r\n" into "\n". A "\r" standing alone disappears without breaking the line.
        if (c == U'\r') continue;
        if (c == U'\t') {
            const int spaces = CodeEditor::kTabSize - column % CodeEditor::kTabSize;
            out.append(static_cast<std::size_t>(spaces), U' ');
            column += spaces;
            continue;
        }
        out.push_back(c);
        column = c == U'\n' ? 0 : column + 1;
    }
    return out;
}

}  // namespace

// ---- UTF-8 ------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view utf8) {
    // Takes any bytes: a malformed sequence gives replacement characters instead of an error. The
    // text then no longer encodes back to the same bytes.
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        char32_t code = 0;
        // The smallest code point that needs this length. Anything below it is an overlong form
        // and is refused: C0 80 would give 0, under 0x80.
        char32_t minimum = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        if ((b0 & 0xE0) == 0xC0) length = 2, code = b0 & 0x1F, minimum = 0x80;
        else if ((b0 & 0xF0) == 0xE0) length = 3, code = b0 & 0x0F, minimum = 0x800;
        else if ((b0 & 0xF8) == 0xF0) length = 4, code = b0 & 0x07, minimum = 0x10000;
        // A length of 0 means a stray continuation byte or a lead byte outside the three patterns.
        // The size check comes before the loop so that a sequence cut off at the end is not read
        // past the string.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (b & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then
            // 0x20AC.
            code = (code << 6) | (b & 0x3F);
        }
        // Surrogates and values above 0x10FFFF are not characters in UTF-8, even when their bytes
        // are well formed.
        valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out.push_back(kReplacement);
            // Skips one byte, not the claimed length, so a good character right after a broken
            // lead byte is still read. E2 82 at the end of the input gives two replacements.
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// The reverse of DecodeUtf8, without checks: it relies on code points up to 0x10FFFF. 0x20AC falls
// in the three-byte branch and gives E2 82 AC.
std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---- the document -----------------------------------------------------------------------

const CodeEditor::Palette& CodeEditor::DefaultPalette() {
    // Built once, at the first call, so an editor constructed during static initialisation finds
    // it ready.
    static const Palette palette = [] {
        Palette p{};
        // Fills every entry first, so a colour index not set below is light grey rather than
        // transparent.
        p.fill(IM_COL32(220, 220, 220, 255));
        p[kKeyword] = IM_COL32(255, 167, 89, 255);
        p[kNumber] = IM_COL32(180, 210, 115, 255);
        p[kString] = IM_COL32(152, 195, 121, 255);
        p[kComment] = IM_COL32(120, 130, 140, 255);
        p[kPunctuation] = IM_COL32(200, 200, 200, 255);
        p[kBuiltin] = IM_COL32(110, 180, 230, 255);
        p[kBackground] = IM_COL32(30, 30, 30, 255);
        p[kCursor] = IM_COL32(224, 224, 224, 255);
        p[kSelection] = IM_COL32(40, 80, 120, 255);
        p[kCurrentLineFill] = IM_COL32(255, 255, 255, 12);
        p[kLineNumber] = IM_COL32(140, 140, 140, 255);
        p[kCurrentLineNumber] = IM_COL32(220, 220, 220, 255);
        return p;
    }();
    return palette;
}

// An empty document is one empty line with one state, not zero lines.
CodeEditor::CodeEditor() : lines_(1), line_states_(1), palette_(DefaultPalette()) {}

// Replaces the whole text without recording an Edit. The selection is dropped and the cursor keeps
// its line and column as far as the new text reaches. The states must be resized before Colorize,
// which indexes them by line.
void CodeEditor::SetText(std::string_view utf8) {
    const std::u32string text = Normalize(DecodeUtf8(utf8), 0);
    lines_.assign(1, Line{});
    for (char32_t c : text) {
        if (c == U'\n') lines_.emplace_back();
        else lines_.back().push_back({c, kDefault});
    }
    line_states_.assign(lines_.size(), LineState{});
    cursor_ = anchor_ = Clamp(cursor_);
    Colorize(0, LineCount() - 1);
    Changed(0);
}

// A text that is not empty comes out ending in a line break: "a" gives "a\n". "a\n" is held as "a"
// and an empty last line, so it comes back unchanged, and an empty document gives "".
std::string CodeEditor::GetText() const {
    std::string out = GetLinesText(0, LineCount() - 1);
    if (!lines_.back().empty()) out.push_back('\n');
    return out;
}

// Both ends are included and pulled into the document. No line break follows the last line, and a
// first line after the last gives an empty string.
std::string CodeEditor::GetLinesText(int first, int last) const {
    first = std::clamp(first, 0, LineCount() - 1);
    last = std::clamp(last, 0, LineCount() - 1);
    std::u32string text;
    for (int l = first; l <= last; ++l) {
        for (const Glyph& g : lines_[static_cast<std::size_t>(l)]) text.push_back(g.code);
        if (l != last) text.push_back(U'\n');
    }
    return EncodeUtf8(text);
}

std::string CodeEditor::GetTextRange(Position from, Position to) const { return EncodeUtf8(Text(from, to)); }

// Does not go through Changed, so clearing by itself starts no callback delay. The undo list goes
// too, since its positions refer to the text being dropped.
void CodeEditor::ClearDocument() {
    lines_.assign(1, Line{});
    line_states_.assign(1, LineState{});
    cursor_ = anchor_ = {};
    undo_.clear();
    undo_index_ = 0;
    markers_.clear();
    longest_line_ = 0;
}

// The line is settled first because the column's limit is that line's length. A column equal to
// the length is valid: it is the place after the last glyph. With three lines, {99, 2} becomes {2,
// 2} if the last line has at least two glyphs.
CodeEditor::Position CodeEditor::Clamp(Position p) const {
    p.line = std::clamp(p.line, 0, LineCount() - 1);
    p.column = std::clamp(p.column, 0, static_cast<int>(lines_[static_cast<std::size_t>(p.line)].size()));
    return p;
}

void CodeEditor::SetCursorPosition(Position position) {
    cursor_ = anchor_ = Clamp(position);
    scroll_to_cursor_ = true;
}

// Either end may come first in the text; the cursor is the end that later movement extends. Unlike
// SetCursorPosition it does not ask for a scroll.
void CodeEditor::SetSelection(Position anchor, Position cursor) {
    anchor_ = Clamp(anchor);
    cursor_ = Clamp(cursor);
}

void CodeEditor::SelectAll() {
    anchor_ = {};
    cursor_ = {LineCount() - 1, static_cast<int>(lines_.back().size())};
}

// Takes the ends in either order; the later one is excluded. In "hello" and "world", {0, 3} to {1,
// 2} gives "lo\nwo".
std::u32string CodeEditor::Text(Position from, Position to) const {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) std::swap(from, to);
    std::u32string text;
    for (int l = from.line; l <= to.line; ++l) {
        const Line& line = lines_[static_cast<std::size_t>(l)];
        const int begin = l == from.line ? from.column : 0;
        const int end = l == to.line ? to.column : static_cast<int>(line.size());
        for (int c = begin; c < end; ++c) text.push_back(line[static_cast<std::size_t>(c)].code);
        if (l != to.line) text.push_back(U'\n');
    }
    return text;
}

// Pure arithmetic that does not look at the document, so the result is only a real position if the
// text is or will be there. {2, 3} advanced by "ab\nc" is {3, 1}.
CodeEditor::Position CodeEditor::Advance(Position at, std::u32string_view text) const {
    for (char32_t c : text) {
        if (c == U'\n') at = {at.line + 1, 0};
        else ++at.column;
    }
    return at;
}

// Splits the line at the position, appends the text and puts the cut-off tail after its last line.
// "x\ny" at {0, 2} of "abcd" leaves "abx" and "ycd" and returns {1, 1}. Colours, undo, cursor and
// Changed are left to the caller, and the text must already be normalized, as a tab or "\r" would
// become a glyph.
CodeEditor::Position CodeEditor::RawInsert(Position at, std::u32string_view text) {
    at = Clamp(at);
    auto line_it = lines_.begin() + at.line;
    Line tail(line_it->begin() + at.column, line_it->end());
    line_it->erase(line_it->begin() + at.column, line_it->end());
    Position end = at;
    std::vector<Line> added;
    Line* current = &*line_it;
    for (char32_t c : text) {
        if (c == U'\n') {
            added.emplace_back();
            // Set again after each emplace_back, which may move the vector's elements.
            current = &added.back();
            end = {end.line + 1, 0};
        } else {
            current->push_back({c, kDefault});
            ++end.column;
        }
    }
    // Has to come before the insert into lines_, which may move the line that current points to.
    current->insert(current->end(), tail.begin(), tail.end());
    if (!added.empty()) {
        lines_.insert(lines_.begin() + at.line + 1, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        // Keeps one state per line. The new ones are placeholders until Colorize has run over the
        // inserted lines.
        line_states_.insert(line_states_.begin() + at.line + 1, added.size(), LineState{});
    }
    return end;
}

// Joins what stands before the range with what stands after it and returns the text taken out,
// which Undo later puts back. Like RawInsert it leaves colours, cursor and history alone.
std::u32string CodeEditor::RawErase(Position from, Position to) {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) std::swap(from, to);
    std::u32string removed = Text(from, to);
    Line& first = lines_[static_cast<std::size_t>(from.line)];
    const Line& last = lines_[static_cast<std::size_t>(to.line)];
    // Copied before the first line is cut, because both ends may lie on the same line.
    Line tail(last.begin() + to.column, last.end());
    first.erase(first.begin() + from.column, first.end());
    first.insert(first.end(), tail.begin(), tail.end());
    if (to.line > from.line) {
        lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
        line_states_.erase(line_states_.begin() + from.line + 1, line_states_.begin() + to.line + 1);
    }
    return removed;
}

// The single way for commands to change the text so that it can be undone. An empty range with an
// empty text returns at once, so Delete at the end of the document adds no undo step and starts no
// callback delay.
void CodeEditor::Replace(Position from, Position to, std::u32string_view text) {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) std::swap(from, to);
    if (from == to && text.empty()) return;
    // The braces evaluate left to right, and RawErase leaves the cursor alone, so the anchor and
    // cursor stored here are those from before the edit.
    Edit edit{from, RawErase(from, to), std::u32string(text), anchor_, cursor_, {}, {}, next_serial_++};
    const Position end = RawInsert(from, text);
    cursor_ = anchor_ = end;
    edit.anchor_after = edit.cursor_after = end;
    // A new edit drops the steps that could still be redone; they were made on a text that no
    // longer exists.
    undo_.resize(undo_index_);
    // Typing a word extends the last step: one undo removes it whole.
    const bool typed = edit.removed.empty() && edit.added.size() == 1 && IsIdentifierPart(edit.added[0]);
    if (typed && !undo_.empty()) {
        // Joins only when the new character directly follows the last step's text. Typing "abc"
        // gives one step; a space starts another, and the letter after it a third, because the
        // last step then ends in a space.
        Edit& last = undo_.back();
        if (last.removed.empty() && !last.added.empty() && IsIdentifierPart(last.added.back()) &&
            last.added.find(U'\n') == std::u32string::npos && Advance(last.at, last.added) == from) {
            last.added += edit.added;
            // The joined step takes the newer serial, so the text after this character can be told
            // from the text before it.
            last.serial = edit.serial;
            last.anchor_after = last.cursor_after = end;
            Colorize(from.line, end.line);
            Changed(from.line);
            return;
        }
    }
    undo_.push_back(std::move(edit));
    undo_index_ = undo_.size();
    Colorize(from.line, end.line);
    Changed(from.line);
}

// Steps below undo_index_ are applied, those from it on can be redone. The added text is found
// again by advancing over it from its start, which holds only while the document is exactly as
// that step left it.
void CodeEditor::Undo() {
    if (!CanUndo()) return;
    const Edit& edit = undo_[--undo_index_];
    RawErase(edit.at, Advance(edit.at, edit.added));
    const Position end = RawInsert(edit.at, edit.removed);
    anchor_ = edit.anchor_before;
    cursor_ = edit.cursor_before;
    scroll_to_cursor_ = true;
    Colorize(edit.at.line, end.line);
    Changed(edit.at.line);
}

void CodeEditor::Redo() {
    if (!CanRedo()) return;
    const Edit& edit = undo_[undo_index_++];
    RawErase(edit.at, Advance(edit.at, edit.removed));
    const Position end = RawInsert(edit.at, edit.added);
    anchor_ = edit.anchor_after;
    cursor_ = edit.cursor_after;
    scroll_to_cursor_ = true;
    Colorize(edit.at.line, end.line);
    Changed(edit.at.line);
}

// The line passed in is not used: the longest line is measured anew over the whole document, since
// an edit may have shortened it. Each call restarts the callback's delay. Without an ImGui context
// the time is 0, so text can be set before the interface exists.
void CodeEditor::Changed(int) {
    longest_line_ = 0;
    for (const Line& line : lines_) longest_line_ = std::max(longest_line_, static_cast<int>(line.size()));
    changed_at_ = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    scroll_to_cursor_ = true;
}

// A change made earlier and still waiting is reported to the new callback, after the new delay.
void CodeEditor::SetTextChangedCallback(std::function<void()> callback, std::chrono::milliseconds delay) {
    changed_callback_ = std::move(callback);
    changed_delay_ = delay;
}

// ---- editing commands -------------------------------------------------------------------

void CodeEditor::InsertTextAt(Position position, std::string_view utf8) {
    position = Clamp(position);
    const Position anchor = anchor_, cursor = cursor_;
    const std::u32string text = Normalize(DecodeUtf8(utf8), position.column);
    Replace(position, position, text);
    // Replace leaves the cursor after the text; a cursor before the insertion stays.
    auto shift = [&](Position p) {
        if (p < position) return p;
        if (p.line == position.line) {
            // Inserting "ab\nc" at {2, 3} ends at {3, 1}, so a cursor at {2, 5} moves to {3, 1 +
            // 2} = {3, 3}.
            const Position end = Advance(position, text);
            return Position{end.line, end.column + (p.column - position.column)};
        }
        return Position{p.line + static_cast<int>(std::ranges::count(text, U'\n')), p.column};
    };
    anchor_ = shift(anchor);
    cursor_ = shift(cursor);
}

void CodeEditor::InsertText(std::string_view utf8) {
    const Position start = GetSelectionStart();
    Replace(start, GetSelectionEnd(), Normalize(DecodeUtf8(utf8), start.column));
}

void CodeEditor::DeleteSelection() {
    if (HasSelection()) Replace(GetSelectionStart(), GetSelectionEnd(), {});
}

// At column 0 Left gives the end of the line before, so the range erased is the line break and the
// two lines join.
void CodeEditor::Backspace() {
    if (HasSelection()) return DeleteSelection();
    if (cursor_ == Position{}) return;
    Replace(Left(cursor_, false), cursor_, {});
}

void CodeEditor::Delete() {
    if (HasSelection()) return DeleteSelection();
    Replace(cursor_, Right(cursor_, false), {});
}

// Repeats the indentation of the line where the selection starts. With the cursor at column 2 of a
// line indented by 4, the text is cut to 2 + 1 characters: the break and two spaces.
void CodeEditor::NewLine() {
    const Line& line = lines_[static_cast<std::size_t>(GetSelectionStart().line)];
    std::u32string text = U"\n";
    for (const Glyph& g : line) {
        if (g.code != U' ' && g.code != U'\t') break;
        text.push_back(g.code);
    }
    // The indentation is never longer than the cursor's column on its line.
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(GetSelectionStart().column) + 1));
    Replace(GetSelectionStart(), GetSelectionEnd(), text);
}

void CodeEditor::InsertTab() {
    const int column = GetSelectionStart().column;
    Replace(GetSelectionStart(), GetSelectionEnd(),
            std::u32string(static_cast<std::size_t>(kTabSize - column % kTabSize), U' '));
}

void CodeEditor::Copy() const {
    if (HasSelection()) {
        ImGui::SetClipboardText(GetTextRange(GetSelectionStart(), GetSelectionEnd()).c_str());
    } else {
        // Without a selection the whole line, as editors do.
        ImGui::SetClipboardText((GetLinesText(cursor_.line, cursor_.line) + "\n").c_str());
    }
}

// Without a selection nothing happens, although Copy alone would take the whole line.
void CodeEditor::Cut() {
    if (!HasSelection()) return;
    Copy();
    DeleteSelection();
}

void CodeEditor::Paste() {
    const char* text = ImGui::GetClipboardText();
    if (text != nullptr && *text != '\0') InsertText(text);
}

// ---- cursor movement --------------------------------------------------------------------

CodeEditor::Position CodeEditor::Left(Position p, bool word) const {
    p = Clamp(p);
    if (p.column == 0) return p.line > 0 ? Position{p.line - 1, static_cast<int>(lines_[static_cast<std::size_t>(p.line - 1)].size())} : p;
    const Line& line = lines_[static_cast<std::size_t>(p.line)];
    --p.column;
    if (word) {
        while (p.column > 0 && line[static_cast<std::size_t>(p.column)].code == U' ') --p.column;
        while (p.column > 0 && IsIdentifierPart(line[static_cast<std::size_t>(p.column - 1)].code)) --p.column;
    }
    return p;
}

// By word it passes the rest of the identifier and then the spaces: in "foo bar" from 0 to 4. At a
// line's end it goes to the next line's start, and at the document's end it stays.
CodeEditor::Position CodeEditor::Right(Position p, bool word) const {
    p = Clamp(p);
    const Line& line = lines_[static_cast<std::size_t>(p.line)];
    const int size = static_cast<int>(line.size());
    if (p.column >= size) return p.line + 1 < LineCount() ? Position{p.line + 1, 0} : p;
    ++p.column;
    if (word) {
        while (p.column < size && IsIdentifierPart(line[static_cast<std::size_t>(p.column)].code)) ++p.column;
        while (p.column < size && line[static_cast<std::size_t>(p.column)].code == U' ') ++p.column;
    }
    return p;
}

void CodeEditor::MoveTo(Position p, bool select) {
    cursor_ = Clamp(p);
    if (!select) anchor_ = cursor_;
    scroll_to_cursor_ = true;
}

// In "foo(bar)" column 5 selects 4 to 7. Where neither neighbour is an identifier character the
// selection is empty.
void CodeEditor::SelectWordAt(Position p) {
    p = Clamp(p);
    const Line& line = lines_[static_cast<std::size_t>(p.line)];
    int begin = p.column, end = p.column;
    while (begin > 0 && IsIdentifierPart(line[static_cast<std::size_t>(begin - 1)].code)) --begin;
    while (end < static_cast<int>(line.size()) && IsIdentifierPart(line[static_cast<std::size_t>(end)].code)) ++end;
    anchor_ = {p.line, begin};
    cursor_ = {p.line, end};
}

// ---- Python colouring -------------------------------------------------------------------

void CodeEditor::Colorize(int first, int last) {
    if (lines_.empty()) return;
    first = std::clamp(first, 0, LineCount() - 1);
    last = std::max(first, last);
    LineState state = line_states_[static_cast<std::size_t>(first)];
    for (int l = first; l < LineCount(); ++l) {
        const LineState next = ColorizeLine(l, state);
        if (l + 1 >= LineCount()) break;
        // Lines after the edited one keep their colours once a line starts as before.
        if (l >= last && line_states_[static_cast<std::size_t>(l + 1)] == next) break;
        line_states_[static_cast<std::size_t>(l + 1)] = next;
        state = next;
    }
}

// Colours one line from the state at its start and returns the state for the next. Only an open
// triple-quoted string carries over.
CodeEditor::LineState CodeEditor::ColorizeLine(int index, LineState state) {
    Line& line = lines_[static_cast<std::size_t>(index)];
    line_states_[static_cast<std::size_t>(index)] = state;
    const std::size_t n = line.size();
    auto code = [&](std::size_t i) { return i < n ? line[i].code : U'\0'; };
    auto paint = [&](std::size_t from, std::size_t to, std::uint8_t color) {
        for (std::size_t k = from; k < std::min(to, n); ++k) line[k].color = color;
    };
    // The end of a string opened by `quote` (tripled or not) from i; n when it runs on.
    auto string_end = [&](std::size_t i, char32_t quote, bool triple, bool& closed) {
        while (i < n) {
            if (code(i) == U'\\') {
                // Skips the escaped character, so \" does not close the string. A backslash at the
                // line's end takes i past n; the loop then stops and n is returned.
                i += 2;
                continue;
            }
            if (code(i) == quote && (!triple || (code(i + 1) == quote && code(i + 2) == quote))) {
                closed = true;
                return i + (triple ? 3 : 1);
            }
            ++i;
        }
        closed = false;
        return n;
    };
    std::size_t i = 0;
    if (state.quote != 0) {
        bool closed = false;
        i = string_end(0, state.quote, true, closed);
        paint(0, i, kString);
        if (!closed) return state;
        state.quote = 0;
    }
    while (i < n) {
        const char32_t c = code(i);
        if (c == U'#') {
            paint(i, n, kComment);
            break;
        }
        // String prefixes (r, b, f, u and pairs) directly before a quote.
        std::size_t prefix = 0;
        while (prefix < 2 && std::u32string_view(U"rRbBfFuU").find(code(i + prefix)) != std::u32string_view::npos) ++prefix;
        // For rb"x" the prefix is 2 and the quote is found behind it. In "bus" the two prefix
        // letters are followed by "s", so the word falls through to the identifier branch.
        const char32_t quote = code(i + prefix);
        if ((quote == U'"' || quote == U'\'') && (prefix == 0 || !IsIdentifierPart(i > 0 ? code(i - 1) : U' '))) {
            const std::size_t open = i + prefix;
            const bool triple = code(open + 1) == quote && code(open + 2) == quote;
            bool closed = false;
            const std::size_t end = string_end(open + (triple ? 3 : 1), quote, triple, closed);
            paint(i, end, kString);
            // A single-quoted string left open is painted to the line's end, but the next line
            // starts as plain code.
            if (triple && !closed) {
                state.quote = quote;
                return state;
            }
            i = end;
            continue;
        }
        if (IsDigit(c) || (c == U'.' && IsDigit(code(i + 1)))) {
            std::size_t end = i + 1;
            // Accepts letters and underscores too, so 0xFF, 1_000 and 10j are one number. A sign
            // counts only right after an e, as in 1e-5; in 1+5 it ends the number.
            while (end < n && (IsIdentifierPart(code(end)) || code(end) == U'.' ||
                               ((code(end) == U'+' || code(end) == U'-') && (code(end - 1) == U'e' || code(end - 1) == U'E')))) {
                ++end;
            }
            paint(i, end, kNumber);
            i = end;
            continue;
        }
        if (IsIdentifierStart(c)) {
            std::size_t end = i + 1;
            while (end < n && IsIdentifierPart(code(end))) ++end;
            std::u32string word;
            for (std::size_t k = i; k < end; ++k) word.push_back(code(k));
            std::uint8_t color = kDefault;
            if (std::ranges::find(kKeywords, word) != kKeywords.end()) color = kKeyword;
            else if (std::ranges::find(kBuiltins, word) != kBuiltins.end()) color = kBuiltin;
            paint(i, end, color);
            i = end;
            continue;
        }
        paint(i, i + 1, c == U' ' ? kDefault : kPunctuation);
        ++i;
    }
    return state;
}

}  // namespace gui
