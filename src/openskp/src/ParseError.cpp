// Reporting channels and the composed text of SkpParseError.
#include "openskp/ParseError.h"

#include <array>

namespace openskp {
namespace {

// Carries what a parse reports to its caller: log lines, progress and the final error. The first
// two go through optional callbacks and are dropped when none is set. SkpParseError keeps its
// context both as fields and as text built once by ComposeText, so what() is complete without
// further formatting.
constexpr std::array<std::string_view, 6> kStageNames = {"header",      "zip_extract", "tlv_walk",
                                                        "legacy_walk", "legacy_defs", "build_scene"};

std::string ComposeText(std::string text, const std::optional<ParseStage>& stage,
                        const std::optional<std::uint64_t>& record_index,
                        const std::optional<std::uint64_t>& record_count, const std::optional<std::string>& tag,
                        const std::optional<std::uint64_t>& offset, const std::optional<std::int64_t>& definition_id) {
    if (stage) {
        text += " | stage=";
        text += stage_name(*stage);
    }
    // Index and count are shown only as a pair; one without the other is left out of the text,
    // though the field still holds it.
    if (record_index && record_count) {
        text += " | record=" + std::to_string(*record_index) + "/" + std::to_string(*record_count);
    }
    if (tag) text += " | tag=" + *tag;
    if (offset) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        std::uint64_t value = *offset;
        // Digits come lowest first and are put in front: 500 gives 4, f, 1 and so "1f4". The do
        // loop makes offset 0 print as "0".
        do {
            hex.insert(hex.begin(), kDigits[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        text += " | offset=0x" + hex;
    }
    if (definition_id) text += " | definitionId=" + std::to_string(*definition_id);
    return text;
}

}  // namespace

std::string_view stage_name(ParseStage stage) {
    // The value is an index into kStageNames, so that list must keep the order of the enum. A
    // value outside it gives an empty view.
    const auto index = static_cast<std::uint32_t>(stage);
    return index < kStageNames.size() ? kStageNames[index] : std::string_view();
}

void log_message(const ParseOptions& options, int level, const std::string& text) {
    if (options.on_log) options.on_log(level, text);
}

void report_progress(const ParseOptions& options, ParseStage stage, std::uint64_t current, std::uint64_t total) {
    if (options.on_progress) options.on_progress(ParseProgress{stage, current, total});
}

// The base class is initialised before the members, so ComposeText still sees message and tag_in
// before they are moved from. summary keeps the bare message, without the appended context.
SkpParseError::SkpParseError(std::string message, std::optional<ParseStage> stage_in,
                             std::optional<std::uint64_t> record_index_in,
                             std::optional<std::uint64_t> record_count_in, std::optional<std::string> tag_in,
                             std::optional<std::uint64_t> offset_in, std::optional<std::int64_t> definition_id_in,
                             std::exception_ptr cause_in)
    : std::runtime_error(ComposeText(message, stage_in, record_index_in, record_count_in, tag_in,
                                     offset_in, definition_id_in)),
      stage(stage_in),
      record_index(record_index_in),
      record_count(record_count_in),
      offset(offset_in),
      tag(std::move(tag_in)),
      definition_id(definition_id_in),
      cause(std::move(cause_in)),
      summary(std::move(message)) {}

}  // namespace openskp
