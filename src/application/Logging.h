// The window run's logging: the process-wide default logger (asynchronous, one worker)
// writing to a console stream and to the log file, whose three older generations are
// kept beside it as ".1" (newest) to ".3". After shut-down a synchronous console logger
// remains so that late messages are still written.
#pragma once

#include <filesystem>

namespace application {

enum class ConsoleTarget : int {
    None = 0,
    StandardOutput = 1,
    StandardError = 2,  // when standard output carries the MCP protocol
};

// Rotates the old logs, opens `log_file` anew and installs the logger "async_logger" as
// the default at level info minus `verbosity` (0 info, 1 debug, 2 trace). Lines read
// "[2025-01-31 13:45:07.123] [info] [4711] message" in local time; critical messages are
// flushed at once, all others within two seconds. A log file that cannot be opened leaves
// the console alone and is reported in a warning.
void InitializeLogging(const std::filesystem::path& log_file, int verbosity, ConsoleTarget console);

// Logs "Shutting down the application logger.", flushes and drops every logger, stops the
// logging threads and installs a synchronous default logger on `fallback` (standard output
// unless the MCP protocol owns it).
void ShutdownLogging(ConsoleTarget fallback = ConsoleTarget::StandardOutput);

}  // namespace application
