/*
 * Sets up logging at start and takes it down at exit. Initialization moves older log files up by
 * one generation, then installs an asynchronous default logger that writes to the file and, if
 * asked, to a console. Shutdown stops that logger and its worker and installs a plain synchronous
 * console logger, so later messages still have somewhere to go.
 */
#include "application/Logging.h"

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace application {
namespace {

constexpr std::size_t kQueueSize = 8192;
constexpr std::size_t kWorkerThreads = 1;
constexpr int kOlderGenerations = 3;
constexpr auto kFlushInterval = std::chrono::seconds(2);
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] %v";

// Generation 0 is the live file itself; generation 2 of app.log is app.log.2.
std::filesystem::path Generation(const std::filesystem::path& log_file, int n) {
    if (n == 0) return log_file;
    std::filesystem::path named = log_file;
    named += "." + std::to_string(n);
    return named;
}

// Oldest first, so every generation moves up by one and the oldest is lost.
void RotateLogs(const std::filesystem::path& log_file) {
    for (int n = kOlderGenerations; n >= 1; --n) {
        const auto source = Generation(log_file, n - 1);
        // Errors are collected in a code rather than thrown, so a file that cannot be moved does
        // not stop the program from starting.
        std::error_code error;
        if (!std::filesystem::exists(source, error)) continue;
        const auto destination = Generation(log_file, n);
        std::filesystem::remove(destination, error);
        std::filesystem::rename(source, destination, error);
    }
}

// Returns null for None, so the caller must check before using the sink.
spdlog::sink_ptr ConsoleSink(ConsoleTarget console) {
    switch (console) {
        case ConsoleTarget::StandardOutput:
            return std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
        case ConsoleTarget::StandardError:
            return std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
        case ConsoleTarget::None:
            break;
    }
    return nullptr;
}

}  // namespace

void InitializeLogging(const std::filesystem::path& log_file, int verbosity, ConsoleTarget console) {
    // The pool must exist before the asynchronous logger is built, because the logger is handed
    // spdlog::thread_pool() below.
    spdlog::init_thread_pool(kQueueSize, kWorkerThreads);
    RotateLogs(log_file);

    std::vector<spdlog::sink_ptr> sinks;
    if (auto sink = ConsoleSink(console)) sinks.push_back(std::move(sink));
    std::string file_error;
    // A file that cannot be opened leaves logging without it. The reason is kept until the logger
    // is installed and can report it.
    try {
        sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file.string(), true));
    } catch (const spdlog::spdlog_ex& error) {
        file_error = error.what();
    }

    // With the block policy a full queue makes the calling thread wait, so messages are not
    // dropped.
    auto logger = std::make_shared<spdlog::async_logger>("async_logger", sinks.begin(), sinks.end(),
                                                         spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    spdlog::set_default_logger(logger);
    // Info is level 2 in spdlog, so verbosity 1 gives debug and 2 gives trace; higher values are
    // held at trace.
    spdlog::set_level(static_cast<spdlog::level::level_enum>(
        std::max(0, static_cast<int>(spdlog::level::info) - verbosity)));
    spdlog::flush_on(spdlog::level::critical);
    spdlog::flush_every(kFlushInterval);
    spdlog::set_pattern(kPattern, spdlog::pattern_time_type::local);
    if (!file_error.empty()) spdlog::warn("Could not open the log file '{}': {}", log_file.string(), file_error);
}

void ShutdownLogging(ConsoleTarget fallback) {
    spdlog::info("Shutting down the application logger.");
    spdlog::shutdown();
    // None is replaced by standard output here, so the fallback logger does not receive a null
    // sink.
    auto sink = ConsoleSink(fallback == ConsoleTarget::None ? ConsoleTarget::StandardOutput : fallback);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::move(sink)));
}

}  // namespace application
