// What the command line asks of one run: the start-up model, a script, PNG snapshots
// to write, MCP on standard input and output, or a headless script run. Parsed once
// by the process entry and moved into the background run or the application.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace application {

enum class SnapshotKind : std::uint8_t {
    Viewport = 0,   // the rendered viewport without the interface
    Interface = 1,  // the complete composited window
};

// One PNG capture to make (an existing file is overwritten). Also queued by the
// Save Image dialog.
struct SnapshotRequest {
    std::filesystem::path path;
    SnapshotKind kind = SnapshotKind::Viewport;
    // When the request that empties the snapshot queue carries it, the program quits
    // after writing it. Every command-line request carries it.
    bool quit_after = false;

    friend bool operator==(const SnapshotRequest&, const SnapshotRequest&) = default;
};

struct AppOptions {
    std::filesystem::path model;       // empty: start on an empty model
    std::filesystem::path run_script;  // empty: no start-up script
    std::vector<SnapshotRequest> snapshots;  // viewport request first, then interface request
    bool mcp = false;         // serve MCP over standard input and output
    bool background = false;  // run the script headless and exit

    AppOptions() = default;
    AppOptions(AppOptions&&) noexcept = default;
    AppOptions& operator=(AppOptions&&) noexcept = default;
    AppOptions(const AppOptions&) = delete;
    AppOptions& operator=(const AppOptions&) = delete;
};

// Parses UTF-8 arguments (arguments[0] is the program name). A help request prints the
// help and ends the process with status 0; a parse error (unknown option, failed check,
// broken needs or excludes rule, both snapshots naming the same file) prints the
// parser's message and ends the process with the parser's status for it. With "--mcp"
// among the arguments both help and errors go to standard error; otherwise help goes
// to standard output. A model path that does not exist is accepted (the load fails later).
AppOptions ParseAppOptions(std::span<const char* const> arguments);

}  // namespace application
