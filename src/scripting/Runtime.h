// The one embedded Python interpreter of the process and the runs it makes against a
// document. Start it once (on the thread that will run every script; interrupts of the
// time limit reach only the process's main thread); destroying it finalises the
// interpreter. Everything a script writes is captured, unless a headless caller hands
// the process's standard streams to its runs.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/TaskHost.h"
#include "scripting/ScriptError.h"

namespace scripting {

class Runtime {
public:
    // --- life cycle
    // Starts the interpreter with an isolated configuration (no environment variables,
    // no site module, no user site, no bytecode files, no signal handlers) whose home is
    // the "python" folder beside the executable, or the system prefix when there is none.
    // Refusals: {0, "A Python interpreter is already running"} while any interpreter
    // exists; {1, text} when the executable cannot be located ("Could not locate the
    // Zeltrav executable") or the interpreter does not start. Logs nothing.
    static std::expected<std::unique_ptr<Runtime>, ScriptError> Start();
    ~Runtime();
    Runtime(Runtime&&) noexcept;
    Runtime& operator=(Runtime&&) noexcept;

    // --- settings and results
    // Applies to runs started afterwards; empty: no limit. A run past its limit is
    // interrupted with KeyboardInterrupt, and again every second: between bytecodes, and
    // in a blocking call (sleep, lock and event waits, reads), which SIGUSR1 sent to the
    // script's thread ends early. The runtime owns SIGUSR1's handler while it exists.
    void SetTimeLimit(std::optional<std::chrono::milliseconds> limit);
    // Applies to runs started afterwards. Off (the default): everything a run writes is
    // captured, kept in Output() and logged as one info entry "Script '<name>':\n<text>".
    // On (a headless run): what a run writes to sys.stdout and sys.stderr goes, as it is
    // written (UTF-8, line-buffered), to the process's standard output and standard error;
    // nothing is logged, and Output() then holds only the error text, which the caller
    // reports.
    void SetStandardStreams(bool on);
    // Captured output of the most recent run: what it printed, then its error text.
    const std::string& Output() const;

    // --- runs (owner thread only; one at a time; the host runs each synchronously)
    // A script file as "__main__" in a namespace of its own, its folder first on sys.path
    // and sys.argv == [absolute path]. A missing file: code 5,
    // File "<absolute path>" could not be opened!
    std::expected<void, ScriptError> RunFile(document::TaskHost& host, const std::filesystem::path& path,
                                             ImageExportCallback callback);
    // One complete console statement in the console namespace ("__console__"), echoing
    // the value of an expression statement.
    std::expected<void, ScriptError> RunConsole(document::TaskHost& host, std::string_view text,
                                                ImageExportCallback callback);
    // A dedented block in the console namespace; only a final expression statement echoes.
    std::expected<void, ScriptError> RunConsoleBlock(document::TaskHost& host, std::string_view text,
                                                     ImageExportCallback callback);
    // False only when the console text needs more lines; true on another thread, during a
    // run, and for text with a syntax error (which then shows when it runs).
    bool IsComplete(std::string_view text) const;

    struct Impl;

private:
    explicit Runtime(std::unique_ptr<Impl> impl);
    std::expected<void, ScriptError> Execute(document::TaskHost& host, ImageExportCallback callback,
                                             bool reuse_binding, const std::string& name,
                                             const std::function<void()>& body);

    std::unique_ptr<Impl> impl_;
};

}  // namespace scripting
