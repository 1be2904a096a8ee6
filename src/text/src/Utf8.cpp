// Strict UTF-8, one sequence at a time.
#include "text/Utf8.h"

namespace text {
namespace {

struct Sequence {
    std::uint32_t code_point = 0;
    std::size_t length = 0;
};

// The well-formed sequence at the front of `bytes` (not empty); nothing when
// the bytes there are not one.
std::optional<Sequence> SequenceAt(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::uint8_t lead = p[0];
    if (lead < 0x80) return Sequence{lead, 1};
    const Utf8LeadRule rule = Utf8RuleFor(lead);
    if (rule.length == 0 || bytes.size() < rule.length || p[1] < rule.low || p[1] > rule.high) return std::nullopt;
    // The lead keeps 7 - length bits of the value.
    std::uint32_t value = lead & (0x7Fu >> rule.length);
    for (std::size_t k = 1; k < rule.length; ++k) {
        if (!IsUtf8Continuation(p[k])) return std::nullopt;
        value = (value << 6) | (p[k] & 0x3Fu);
    }
    return Sequence{value, rule.length};
}

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sequence = SequenceAt(bytes);
        if (!sequence) return false;
        bytes.remove_prefix(sequence->length);
    }
    return true;
}

std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::string_view bytes) {
    std::vector<std::uint32_t> code_points;
    while (!bytes.empty()) {
        const auto sequence = SequenceAt(bytes);
        if (!sequence) return std::nullopt;
        code_points.push_back(sequence->code_point);
        bytes.remove_prefix(sequence->length);
    }
    return code_points;
}

}  // namespace text
