// The window run's logger: rotation of the older logs, the line format, the flush of
// critical messages and the logger that remains after shut-down.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "ProcessRunner.h"
#include "application/Logging.h"

namespace {

using apptest::ReadFile;
using apptest::TempFolder;
using application::ConsoleTarget;

// A final newline adds no empty entry, so a file of two finished lines gives exactly two, and
// empty text gives none. The line counts checked below rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "[YYYY-MM-DD hh:mm:ss.mmm] [<level>] [<thread id>] <message>" with digits where the
// date, time and thread id stand.
bool IsLogLine(const std::string& line, const std::string& level, const std::string& message) {
    // A 'd' in the pattern stands for one digit and any other character for itself. The pattern is
    // 26 characters long with its closing space, so the level part must start at index 26.
    constexpr std::string_view kStamp = "[dddd-dd-dd dd:dd:dd.ddd] ";
    // Without this check a short line would be read past its end in the loop, and the substr below
    // would throw.
    if (line.size() < kStamp.size()) return false;
    for (std::size_t i = 0; i < kStamp.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kStamp[i] == 'd' ? !digit : line[i] != kStamp[i]) return false;
    }
    // This is a view into the caller's line, which outlives it, so taking parts off the front
    // copies nothing.
    std::string_view rest = std::string_view(line).substr(kStamp.size());
    // The opening bracket of the thread id is matched together with the level, so that what is
    // left begins with the id's digits.
    const std::string level_part = "[" + level + "] [";
    if (!rest.starts_with(level_part)) return false;
    rest.remove_prefix(level_part.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // At least one digit is required, and the comparison runs to the end of the line. With "4242]
    // late" left over, digits is 4 and "] late" must equal "] " plus the message; extra text after
    // the message fails.
    return digits > 0 && rest.substr(digits) == "] " + message;
}

// Shuts the logger down however the test ends, leaving the synchronous fallback.
struct LoggingSession {
    LoggingSession(const std::filesystem::path& file, ConsoleTarget console) { application::InitializeLogging(file, 0, console); }
    // Runs on an early return from a failed ASSERT as well. Closing the session also logs a last
    // line of its own, which the tests that read the file afterwards have to count.
    ~LoggingSession() { application::ShutdownLogging(); }
};

TEST(Logging, OlderLogsMoveUpOneGenerationAndTheOldestIsDropped) {
    TempFolder folder;
    const auto log = folder / "zeltrav.log";
    // Each temporary stream is closed at the end of its statement, so the old logs are complete on
    // disk before the logger starts to move them.
    std::ofstream(log) << "run 3\n";
    std::ofstream(folder / "zeltrav.log.1") << "run 2\n";
    std::ofstream(folder / "zeltrav.log.2") << "run 1\n";
    std::ofstream(folder / "zeltrav.log.3") << "run 0\n";
    {
        LoggingSession logging(log, ConsoleTarget::None);
        // Checked while the session is still open, because closing it would add the shut-down line
        // to the new log.
        EXPECT_EQ(ReadFile(log), "");
    }
    EXPECT_EQ(ReadFile(folder / "zeltrav.log.1"), "run 3\n");
    EXPECT_EQ(ReadFile(folder / "zeltrav.log.2"), "run 2\n");
    EXPECT_EQ(ReadFile(folder / "zeltrav.log.3"), "run 1\n");
    // "run 0" was overwritten by "run 1" and not pushed on to a fourth generation.
    EXPECT_FALSE(std::filesystem::exists(folder / "zeltrav.log.4"));
}

TEST(Logging, LinesCarryLocalTimeLevelAndThread) {
    TempFolder folder;
    const auto log = folder / "zeltrav.log";
    {
        LoggingSession logging(log, ConsoleTarget::None);
        spdlog::info("Application logger initialized.");
    }
    // Read after the block has closed the session, so that both the message and the shut-down line
    // are in the file.
    const auto lines = Lines(ReadFile(log));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsLogLine(lines[0], "info", "Application logger initialized.")) << lines[0];
    EXPECT_TRUE(IsLogLine(lines[1], "info", "Shutting down the application logger.")) << lines[1];
    // Shows that the checker can refuse a line: the milliseconds have two digits, so "]" stands
    // where the third is expected.
    EXPECT_FALSE(IsLogLine("[2025-01-31 13:45:07.12] [info] [1] Application logger initialized.", "info",
                           "Application logger initialized."));
}

TEST(Logging, CriticalMessageReachesTheFileAtOnce) {
    TempFolder folder;
    const auto log = folder / "zeltrav.log";
    // Stays open until the test ends, so the message has to reach the file without the help of a
    // shut-down.
    LoggingSession logging(log, ConsoleTarget::None);
    spdlog::info("an ordinary line");
    spdlog::critical("the disk is on fire");
    // The worker writes the message and flushes; wait for the queue, far less than the
    // two-second flush interval.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is read afresh each round. If the deadline passes, text keeps the last reading
        // and the checks below fail on it.
        text = ReadFile(log);
        if (text.find("the disk is on fire") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(text.find("[critical]"), std::string::npos);
    EXPECT_NE(text.find("the disk is on fire"), std::string::npos);
}

TEST(Logging, ConsoleTargetDecidesWhatReachesStandardOutput) {
    TempFolder folder;
    struct Case {
        ConsoleTarget console;
        bool on_standard_output;
    };
    for (const Case c : {Case{ConsoleTarget::StandardError, false}, Case{ConsoleTarget::None, false},
                         Case{ConsoleTarget::StandardOutput, true}}) {
        SCOPED_TRACE(static_cast<int>(c.console));
        // Capturing starts before the logger exists and ends after it is gone, so the session's
        // whole output is covered.
        testing::internal::CaptureStdout();
        {
            LoggingSession logging(folder / "zeltrav.log", c.console);
            spdlog::warn("console check");
            spdlog::default_logger()->flush();
        }
        // Reading the captured text also ends the capture, so it is taken once and kept for both
        // the check and the failure message.
        const std::string out = testing::internal::GetCapturedStdout();
        // The shut-down line goes through the same sinks.
        EXPECT_EQ(out.find("console check") != std::string::npos, c.on_standard_output) << out;
    }
}

TEST(Logging, AfterShutDownMessagesStillReachTheFallbackStream) {
    TempFolder folder;
    { LoggingSession logging(folder / "zeltrav.log", ConsoleTarget::None); }
    // The session above closed without naming a target, and the message then appears on standard
    // output.
    testing::internal::CaptureStdout();
    spdlog::info("late message");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("late message"), std::string::npos);

    application::InitializeLogging(folder / "zeltrav.log", 0, ConsoleTarget::None);
    // With standard error named at shut-down, the late message must appear there and leave
    // standard output empty, so both streams are captured.
    application::ShutdownLogging(ConsoleTarget::StandardError);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    spdlog::info("late agent message");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("late agent message"), std::string::npos);
    application::ShutdownLogging();
}

}  // namespace
