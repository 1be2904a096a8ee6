// The three channels every stage of the SketchUp reader reports through: the
// caller's options with a log and a progress callback, and SkpParseError, the
// exception for a file the reader cannot read. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace openskp {

// Stage numbers; the same numbers mark the progress reports.
enum class ParseStage : std::uint32_t {
    header = 0,       // header magic and container routing
    zip_extract = 1,  // locating, opening and inflating the ZIP container
    tlv_walk = 2,     // walking the top-level records of the model data
    legacy_walk = 3,  // walking a legacy archive
    legacy_defs = 4,  // legacy component definitions (progress only)
    build_scene = 5,  // scene building (no thrower)
};

// The stage's name text ("tlv_walk"); empty for a value above 5.
std::string_view stage_name(ParseStage stage);

struct ParseProgress {
    ParseStage stage = ParseStage::header;
    std::uint64_t current = 0;  // work units done
    std::uint64_t total = 0;    // work units of the stage
};

// Passed by const reference through a whole parse; never stored by the reader.
// Callbacks run synchronously on the caller's thread. Log level 0: notes about
// the file and recoverable problems; level 1: start and end notes.
struct ParseOptions {
    std::function<void(const ParseProgress&)> on_progress;
    std::function<void(int level, std::string_view text)> on_log;
};

// Calls on_log when it is set; every log message of the reader goes through here.
void log_message(const ParseOptions& options, int level, const std::string& text);
// Calls on_progress when it is set.
void report_progress(const ParseOptions& options, ParseStage stage, std::uint64_t current, std::uint64_t total);

// A file the reader cannot read. what() is the message followed by one suffix
// per known detail, in this order: " | stage=<name>", " | record=<i>/<count>"
// (only with both), " | tag=<tag>" (also when empty), " | offset=0x<hex>",
// " | definitionId=<id>"; `summary` keeps the message alone, for a reader who
// needs no more. A copy shares the cause.
class SkpParseError : public std::runtime_error {
public:
    SkpParseError(std::string message, std::optional<ParseStage> stage = std::nullopt,
                  std::optional<std::uint64_t> record_index = std::nullopt,
                  std::optional<std::uint64_t> record_count = std::nullopt,
                  std::optional<std::string> tag = std::nullopt, std::optional<std::uint64_t> offset = std::nullopt,
                  std::optional<std::int64_t> definition_id = std::nullopt, std::exception_ptr cause = nullptr);

    std::optional<ParseStage> stage;
    std::optional<std::uint64_t> record_index;
    std::optional<std::uint64_t> record_count;
    std::optional<std::uint64_t> offset;
    std::optional<std::string> tag;
    std::optional<std::int64_t> definition_id;
    std::exception_ptr cause;
    std::string summary;
};

}  // namespace openskp
