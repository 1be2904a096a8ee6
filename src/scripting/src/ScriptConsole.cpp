// The console's transcript, prompts, pending lines and queue of submissions.
#include "scripting/ScriptConsole.h"

#include <utility>

namespace scripting {
namespace {

// Both prompts are four characters wide, so a statement's continuation lines stay aligned under
// its first line in the transcript.
constexpr std::string_view kPrompt = ">>> ";
constexpr std::string_view kContinuation = "... ";

// An empty text counts as blank too, since the search then finds nothing.
bool IsBlank(std::string_view text, std::string_view blanks) { return text.find_first_not_of(blanks) == std::string_view::npos; }

}  // namespace

ScriptConsole::ScriptConsole(Runtime& runtime) : runtime_(runtime) {}

// Builds a new string and swaps the pointer, so a holder of the previous transcript keeps it
// unchanged. Empty text returns early and leaves the revision alone.
void ScriptConsole::AppendOutput(std::string_view text) {
    if (text.empty()) return;
    std::string next;
    next.reserve(transcript_->size() + text.size() + 1);
    next.append(*transcript_).append(text);
    if (next.back() != '\n') next.push_back('\n');
    // With a cap of 10, "abcd\nefgh\nij\n" has 13 characters: the search starts at index 3, finds
    // the newline at 4, and "efgh\nij\n" remains.
    if (next.size() > kTranscriptCap) {
        // Whole lines leave from the front; the text ends in a newline, so one is found.
        const std::size_t cut = next.find('\n', next.size() - kTranscriptCap);
        next.erase(0, cut + 1);
    }
    transcript_ = std::make_shared<const std::string>(std::move(next));
    ++revision_;
}

// A blank line is dropped only when nothing is pending. Within an unfinished statement it is
// appended and judged by IsComplete, because a blank line is how an indented block gets closed.
void ScriptConsole::SubmitLine(std::string_view line) {
    std::string echo(pending_.empty() ? kPrompt : kContinuation);
    echo.append(line);
    AppendOutput(echo);
    if (pending_.empty() && IsBlank(line, " \t")) return;
    pending_.append(line);
    if (runtime_.IsComplete(pending_)) {
        // The exchange empties the pending text as it queues it, so the next line gets the first
        // prompt again. Nothing runs until RunPending.
        queue_.push_back({std::exchange(pending_, std::string()), false});
    } else {
        pending_.push_back('\n');
    }
}

void ScriptConsole::SubmitBlock(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\n");
    if (last == std::string_view::npos) return;
    // The block ends with the line holding the last non-blank character: "a\nb  \n\n" becomes
    // "a\nb  ".
    const std::size_t end = text.find('\n', last);
    const std::string_view block = text.substr(0, end);
    pending_.clear();

    std::string echo;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t newline = block.find('\n', start);
        echo.append(first ? kPrompt : kContinuation);
        echo.append(block.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start));
        echo.push_back('\n');
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    AppendOutput(echo);
    queue_.push_back({std::string(block), true});
}

void ScriptConsole::Clear() {
    pending_.clear();
    if (transcript_->empty()) return;
    transcript_ = std::make_shared<const std::string>();
    ++revision_;
}

// Each submission leaves the queue before it runs, so the queue holds only work not yet started.
void ScriptConsole::RunPending(document::TaskHost& host, const ImageExportCallback& callback) {
    while (!queue_.empty()) {
        const Submission submission = std::move(queue_.front());
        queue_.pop_front();
        if (submission.is_block) {
            (void)runtime_.RunConsoleBlock(host, submission.text, callback);
        } else {
            (void)runtime_.RunConsole(host, submission.text, callback);
        }
        AppendOutput(runtime_.Output());
    }
}

std::expected<void, ScriptError> ScriptConsole::RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                                        ImageExportCallback callback) {
    AppendOutput("# Running " + path.filename().string());
    auto result = runtime_.RunFile(host, path, std::move(callback));
    // The output is appended before the result is returned, so text printed ahead of a failure is
    // still shown.
    AppendOutput(runtime_.Output());
    return result;
}

}  // namespace scripting
