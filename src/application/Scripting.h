// Python scripting as the application uses it: a runtime with a time limit and a console
// that runs files and queued submissions against the open document.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/TaskHost.h"

namespace application {

// Where a script's error was raised: a line of the script and the exception's one-line
// form; the script editor shows "Line N: summary".
struct ScriptLocation {
    int line = 1;
    std::string summary;
};

struct ScriptError {
    std::string message;
    std::optional<ScriptLocation> location;  // when the error lies in the script itself
};

class ScriptConsole {
public:
    virtual ~ScriptConsole() = default;
    // Runs one file, its output appended to the transcript.
    virtual std::expected<void, ScriptError> RunFile(const std::filesystem::path& path) = 0;
    // Runs the console submissions queued since the last call.
    virtual void RunPending() = 0;

    // --- what the console commands and the panel use
    virtual void SubmitLine(std::string_view line) = 0;  // one typed line, without its line end
    virtual void SubmitBlock(std::string_view code) = 0;  // lines sent from the script editor
    virtual void Clear() = 0;
    virtual std::shared_ptr<const std::string> Transcript() const = 0;
    virtual std::uint64_t Revision() const = 0;  // changes with every change of the transcript
    virtual bool IsAwaitingInput() const = 0;    // the prompt is "... "
};

class ScriptRuntime {
public:
    virtual ~ScriptRuntime() = default;
    virtual void SetTimeLimit(std::optional<std::chrono::milliseconds> limit) = 0;  // none: no limit
    // The console's runs reach the document through `host`, which outlives the console.
    virtual std::unique_ptr<ScriptConsole> MakeConsole(document::TaskHost& host) = 0;
};

// Starts the embedded interpreter on the calling thread; at most one runtime at a time.
// The error is the start error's text.
std::expected<std::unique_ptr<ScriptRuntime>, std::string> StartScriptRuntime();

}  // namespace application
