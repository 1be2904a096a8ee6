// Python scripting as the application uses it: a runtime with a time limit and a console
// that runs files and queued submissions against the open document.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace application {

struct ScriptError {
    std::string message;
    std::optional<int> line;  // where the error was raised, when known
    std::string file;
};

class ScriptConsole {
public:
    virtual ~ScriptConsole() = default;
    // Runs one file, its output appended to the transcript.
    virtual std::expected<void, ScriptError> RunFile(const std::filesystem::path& path) = 0;
    // Runs the console submissions queued since the last call.
    virtual void RunPending() = 0;
    // Queues code typed into the console: a block, or one line of a statement.
    virtual void SubmitBlock(std::string code) = 0;
    virtual void SubmitLine(std::string line) = 0;
    virtual void Clear() = 0;  // empties the transcript
};

class ScriptRuntime {
public:
    virtual ~ScriptRuntime() = default;
    virtual void SetTimeLimit(std::optional<std::chrono::milliseconds> limit) = 0;  // none: no limit
    virtual std::unique_ptr<ScriptConsole> MakeConsole() = 0;
};

// Starts the interpreter; at most one runtime at a time. Until Python is built in, it
// fails with "Python scripting is not available in this build".
std::expected<std::unique_ptr<ScriptRuntime>, std::string> StartScriptRuntime();

}  // namespace application
