// Python scripting as the application uses it: a runtime with a time limit and a console
// that runs files and queued submissions against the open document.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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
