// The Script Editor's files (open, atomic save, recent list), its settings section, and
// what it sends to the console or marks after a run.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>

#include <imgui_internal.h>

#include "gui/DialogSupport.h"
#include "gui/PathText.h"
#include "gui/ScriptEditor.h"
#include "project/ProjectFiles.h"
#include "text/Utf8.h"

namespace gui {
namespace {

const ImU32 kErrorLineNumber = IM_COL32(255, 173, 173, 255);  // (1.0, 0.678, 0.678)
// 0.18 * 255 = 45.9, rounded to 46.
const ImU32 kErrorLine = IM_COL32(255, 173, 173, 46);         // the same at 0.18

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Leading blanks of a line.
int Indentation(const CodeEditor::Line& line) {
    // A tab counts as one, like a space. For an empty or all-blank line the result equals the
    // line's size, which callers use as their test for blank.
    int count = 0;
    while (count < static_cast<int>(line.size()) && IsBlank(line[static_cast<std::size_t>(count)].code)) ++count;
    return count;
}

// The line without trailing blanks ends with ":".
bool EndsWithColon(const CodeEditor::Line& line) {
    // "if x:  " qualifies, while "if x:  # note" does not, as its last character is part of the
    // comment.
    auto end = line.size();
    while (end > 0 && IsBlank(line[end - 1].code)) --end;
    return end > 0 && line[end - 1].code == U':';
}

// Projects and SketchUp models are binary whatever their bytes look like.
bool IsModelFile(const std::filesystem::path& path) {
    std::string extension = PathToUtf8(path.extension());
    // Only A to Z change, so ".SKP" matches and the bytes of other UTF-8 characters stay intact.
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return extension == ".zelt" || extension == ".skp";
}

// Text the editor holds exactly: well-formed UTF-8 without NUL bytes. With `cut`,
// `bytes` is a file's leading part, which may end inside a character.
bool IsText(std::string_view bytes, bool cut) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    constexpr std::size_t kLongestSequence = 4;
    // A cut can leave at most three bytes of an unfinished character, so 0 to 3 are dropped in
    // turn. If the part ends with two bytes of a three-byte character, the try with 2 dropped
    // succeeds. Without a cut only the full text is tested.
    for (std::size_t dropped = 0; dropped < (cut ? kLongestSequence : 1) && dropped <= bytes.size(); ++dropped) {
        if (text::IsWellFormedUtf8(bytes.substr(0, bytes.size() - dropped))) return true;
    }
    return false;
}

std::string NotTextMessage(const std::filesystem::path& path) {
    return PathToUtf8(path.filename()) + " is not a text file; the Script Editor opens Python scripts.";
}

// Up to `count` leading bytes of the file; nothing when it cannot be read.
std::optional<std::string> ReadLead(const std::filesystem::path& path, std::size_t count) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string lead(count, '\0');
    file.read(lead.data(), static_cast<std::streamsize>(count));
    // A file shorter than count sets eof and fail but not bad. gcount then gives the true length:
    // 10 bytes when 100 were asked for.
    if (file.bad()) return std::nullopt;
    lead.resize(static_cast<std::size_t>(file.gcount()));
    return lead;
}

bool WriteAtomically(const std::filesystem::path& path, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return project::ReplaceFileAtomically(path, std::span(bytes, text.size())).has_value();
}

}  // namespace

// Peeks before taking, so a result of another kind stays in the picker for
// TakeApplicationDialogResult. Returns true when a result was handed to the editor.
bool HandScriptDialogResult(FilePicker& picker, ImScriptEditor& editor, std::vector<UiCommand>& commands) {
    const auto kind = picker.PeekResultKind();
    if (!kind || !ImScriptEditor::OwnsDialogKind(*kind)) return false;
    editor.HandleDialogResult(*picker.TakeResult(), commands);
    return true;
}

// The counterpart of HandScriptDialogResult: it takes just the kinds the editor doesn't own, so
// the two can be called in either order.
std::optional<FileDialogResult> TakeApplicationDialogResult(FilePicker& picker) {
    const auto kind = picker.PeekResultKind();
    if (!kind || ImScriptEditor::OwnsDialogKind(*kind)) return std::nullopt;
    return picker.TakeResult();
}

// Asks the file system first, which sees through links and different spellings. If that reports an
// error, for example because the files don't exist, the normalized paths are compared:
// "a/x/../b.py" equals "a/b.py".
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    if (!error) return same;
    return a.lexically_normal() == b.lexically_normal();
}

// ---- files ------------------------------------------------------------------------------

void ImScriptEditor::OpenFile(const std::filesystem::path& path) {
    std::string contents;
    bool read = false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before memory is set aside for the contents.
    if (!error && size <= kMaxFileSize) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            contents.resize(static_cast<std::size_t>(size));
            file.read(contents.data(), static_cast<std::streamsize>(size));
            // A file that shrinks after its size was taken yields fewer bytes and counts as
            // unread.
            read = static_cast<std::uintmax_t>(file.gcount()) == size && !file.bad();
        }
    }
    const bool text = read && !IsModelFile(path) && IsText(contents, false);
    // Failure leaves the loaded document alone; only the message and the recent list change.
    // Entries are compared as plain paths, which also works for a file that is gone.
    if (!text) {
        message_ = read ? NotTextMessage(path) : "Could not open " + PathToUtf8(path.filename()) + ".";
        std::erase_if(recent_, [&](const std::filesystem::path& entry) { return entry == path; });
        MarkSettingsDirty();
        return;
    }
    // Taken before the carriage returns go, since RefuseOverwrite compares it with raw bytes from
    // the disk. For "a\r\nb" the lead keeps "\r" while the editor gets "a\nb".
    std::string lead = contents.substr(0, kGuardedLeadBytes);
    std::erase(contents, '\r');
    LoadText(contents, path);
    // Has to follow LoadText, which clears disk_lead_.
    disk_lead_ = std::move(lead);
    RememberRecent(path);
    focus_request_ = true;
}

// Replaces the document and resets what is tracked about it, without asking about unsaved text. No
// path means an untitled script.
void ImScriptEditor::LoadText(std::string_view text, std::optional<std::filesystem::path> path) {
    editor_.ClearDocument();
    editor_.SetText(text);
    // Read back from the editor, so both sides of the later dirty check come from GetText.
    saved_text_ = editor_.GetText();
    dirty_ = false;
    current_file_ = std::move(path);
    disk_lead_.clear();
    discarded_ = false;
    message_.clear();
    MarkSettingsDirty();
}

// The open file may be replaced only while its leading bytes are the ones the editor
// read or wrote; any other existing file only while it is text.
std::optional<std::string> ImScriptEditor::RefuseOverwrite(const std::filesystem::path& path) const {
    // Returns the message to show when saving is refused, or nothing when it may proceed.
    const std::string name = PathToUtf8(path.filename());
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    const std::optional<std::string> lead = ReadLead(path, kGuardedLeadBytes);
    if (!lead) return "Could not save " + name + ".";
    // SameFile makes this check apply even when Save As reaches the open file by another spelling
    // of its path.
    if (current_file_ && SameFile(path, *current_file_)) {
        if (*lead == disk_lead_) return std::nullopt;
        return name + " changed on disk since the Script Editor read it; not saved. Use Save As to keep this text.";
    }
    // A lead that fills the limit may stop inside a character; a shorter one is the whole file and
    // must be valid to its end.
    if (!IsModelFile(path) && IsText(*lead, lead->size() == kGuardedLeadBytes)) return std::nullopt;
    return name + " is not a text file; the Script Editor does not write over it.";
}

bool ImScriptEditor::SaveFile(const std::filesystem::path& path) {
    if (std::optional<std::string> refusal = RefuseOverwrite(path)) {
        message_ = std::move(*refusal);
        return false;
    }
    // One snapshot serves the write, saved_text_ and disk_lead_, so all three agree.
    const std::string text = editor_.GetText();
    // A writer_, when set, takes the place of the atomic write.
    const bool written = writer_ ? writer_(path, text) : WriteAtomically(path, text);
    if (!written) {
        message_ = "Could not save " + PathToUtf8(path.filename()) + ".";
        return false;
    }
    // State changes only after a successful write. A failed Save As keeps the former file name and
    // the unsaved mark.
    current_file_ = path;
    saved_text_ = text;
    // These are now the file's leading bytes, so the next save passes the check for changes on
    // disk.
    disk_lead_ = text.substr(0, kGuardedLeadBytes);
    dirty_ = false;
    discarded_ = false;
    message_.clear();
    RememberRecent(path);
    return true;
}

void ImScriptEditor::RememberRecent(const std::filesystem::path& path) {
    // Erasing before inserting moves a known script to the front: with a, b, c, using c gives c,
    // a, b. The path must not refer to an element of recent_, because the erase would invalidate
    // it before the insert reads it.
    std::erase_if(recent_, [&](const std::filesystem::path& entry) { return SameFile(entry, path); });
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > kMaxRecent) recent_.resize(kMaxRecent);
    MarkSettingsDirty();
}

// ---- settings ---------------------------------------------------------------------------

void ImScriptEditor::RegisterSettingsHandler() { RegisterSettingsSection(kSettingsType, this); }

void ImScriptEditor::ReadSettingsLine(std::string_view line) {
    // Splits at the first "=", so a path containing one stays whole: "File=/tmp/a=b.py" gives
    // "/tmp/a=b.py". Lines without "=" and unknown keys are skipped.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "Open") {
        open_ = value == "1";
    } else if (key == "File") {
        // Only noted here; Draw decides whether to open it.
        if (!value.empty()) pending_open_ = PathFromUtf8(value);
    } else if (key == "Recent") {
        // Appending keeps the order in which WriteSettings wrote the entries, newest first.
        if (!value.empty() && recent_.size() < kMaxRecent) recent_.push_back(PathFromUtf8(value));
    }
}

// Writes the same keys that ReadSettingsLine understands, so the two must change together. An
// untitled script leaves out the File line.
void ImScriptEditor::WriteSettings(ImGuiTextBuffer& buffer) const {
    buffer.appendf("[%s][State]\n", kSettingsType);
    buffer.appendf("Open=%d\n", open_ ? 1 : 0);
    if (current_file_) buffer.appendf("File=%s\n", PathToUtf8(*current_file_).c_str());
    for (const auto& entry : recent_) buffer.appendf("Recent=%s\n", PathToUtf8(entry).c_str());
    buffer.append("\n");
}

// ---- running ----------------------------------------------------------------------------

void ImScriptEditor::RunSelectionOrLine(const InterfaceState& state, std::vector<UiCommand>& commands) {
    // With several cursors there is no single selection or line to run.
    if (!state.ready || editor_.CursorCount() != 1) return;
    std::string text;
    int next = 0;
    if (editor_.HasSelection()) {
        const CodeEditor::Position start = editor_.GetSelectionStart(), end = editor_.GetSelectionEnd();
        text = editor_.GetTextRange(start, end);
        next = end.line + (end.column != 0 ? 1 : 0);
    } else {
        const int line = editor_.GetCursorPosition().line;
        int last = line;
        const CodeEditor::Line& header = editor_.GetLine(line);
        if (EndsWithColon(header)) {
            const int indent = Indentation(header);
            while (last + 1 < editor_.LineCount()) {
                const CodeEditor::Line& below = editor_.GetLine(last + 1);
                const int below_indent = Indentation(below);
                const bool blank = below_indent == static_cast<int>(below.size());
                if (!blank && below_indent <= indent) break;
                ++last;
            }
        }
        text = editor_.GetLinesText(line, last);
        next = last + 1;
    }
    // Blank text is not sent, but the cursor still advances, so repeated presses step over empty
    // lines.
    if (text.find_first_not_of(" \t\n") != std::string::npos) {
        message_.clear();
        commands.emplace_back(RunConsoleBlockCommand{text});
    }
    if (next < editor_.LineCount()) editor_.SetCursorPosition({next, 0});
}

// Adds one level after a line that ends in a colon. Draw calls it once the editor has handled
// Enter.
void ImScriptEditor::AutoIndent() {
    if (editor_.CursorCount() != 1 || editor_.HasSelection()) return;
    const CodeEditor::Position cursor = editor_.GetCursorPosition();
    if (cursor.line == 0) return;
    // The cursor must sit right after the line's leading blanks, as on a freshly started line.
    if (cursor.column != Indentation(editor_.GetLine(cursor.line))) return;
    const CodeEditor::Line& previous = editor_.GetLine(cursor.line - 1);
    const int indent = Indentation(previous);
    // The blank test also guarantees that the index in the next check is within the line.
    if (indent == static_cast<int>(previous.size()) || !EndsWithColon(previous)) return;
    // A comment such as "# note:" opens no block.
    if (previous[static_cast<std::size_t>(indent)].code == U'#') return;
    editor_.InsertTextAt(cursor, "    ");
    editor_.SetCursorPosition({cursor.line, cursor.column + 4});
}

void ImScriptEditor::ShowRunResult(const InterfaceState& state) {
    if (state.script_run_count == last_run_serial_) return;
    // Recorded before the file is compared, so a result for another script is used up and doesn't
    // appear when that script is opened later.
    last_run_serial_ = state.script_run_count;
    if (!current_file_ || !SameFile(state.last_script_path, *current_file_)) return;
    editor_.ClearMarkers();
    message_.clear();
    // A run without an error ends here, with the old marker and message gone.
    if (!state.last_script_error_line) return;
    const int reported = *state.last_script_error_line;
    // The empty line after a final "\n" is not one of the script's lines.
    int last = editor_.LineCount() - 1;
    if (last > 0 && editor_.GetLine(last).empty()) --last;
    const int index = std::clamp(reported - 1, 0, last);
    editor_.AddMarker({index, kErrorLineNumber, kErrorLine, state.last_script_error_summary,
                       state.last_script_error_summary});
    editor_.ScrollToLine(index);
    message_ = "Line " + std::to_string(reported) + ": " + state.last_script_error_summary;
}

}  // namespace gui
