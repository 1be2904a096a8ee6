// The model behind the Script Console panel: a ">>> " / "... " prompt in the manner of the
// standard interactive interpreter. It echoes typed lines into a transcript, collects the
// lines of an unfinished statement, queues complete statements and editor blocks, runs the
// queue through the runtime and appends what the runs print. Application thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "document/TaskHost.h"
#include "scripting/Runtime.h"

namespace scripting {

class ScriptConsole {
public:
    // The transcript keeps at most this many bytes; whole lines leave from the front.
    static constexpr std::size_t kTranscriptCap = 262144;

    struct Submission {
        std::string text;
        bool is_block = false;  // an editor block (RunConsoleBlock) rather than a statement
    };

    explicit ScriptConsole(Runtime& runtime);

    // --- input
    // One typed line without its line end: echoed after the prompt; queued once the
    // statement is complete. A blank line at ">>> " queues nothing.
    void SubmitLine(std::string_view line);
    // Lines from the script editor: blank trailing lines dropped, pending lines discarded,
    // echoed in one change, queued as one block. Blank text does nothing.
    void SubmitBlock(std::string_view text);
    void Clear();  // empties the transcript and pending lines; the queue stays

    // --- runs
    // Runs the whole queue in order, appending each run's output; errors show only there.
    void RunPending(document::TaskHost& host, const ImageExportCallback& callback);
    // "# Running <file name>", the run, its output; returns the run's result unchanged.
    std::expected<void, ScriptError> RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                             ImageExportCallback callback);

    // --- what the panel reads
    std::shared_ptr<const std::string> Transcript() const { return transcript_; }
    std::uint64_t Revision() const { return revision_; }
    bool IsAwaitingInput() const { return !pending_.empty(); }
    std::size_t QueuedCount() const { return queue_.size(); }
    const Submission& Queued(std::size_t index) const { return queue_[index]; }

    // Appends text (and a newline when it lacks one) as one change; empty text is no change.
    void AppendOutput(std::string_view text);

private:
    Runtime& runtime_;
    std::shared_ptr<const std::string> transcript_ = std::make_shared<const std::string>();
    std::uint64_t revision_ = 0;
    std::string pending_;
    std::deque<Submission> queue_;
};

}  // namespace scripting
