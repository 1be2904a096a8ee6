// The lead bytes of well-formed UTF-8: how long the sequence a lead byte starts
// is and which second bytes may follow it, shared by the check and the repair
// of UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace project {

inline bool IsUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// The bytes allowed second after a lead byte in a well-formed sequence and the
// sequence's length; length 0 for a byte that cannot start one.
struct Utf8LeadRule {
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
};

inline Utf8LeadRule Utf8RuleFor(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // 80..9F would be overlong
    if (lead == 0xED) return {3, 0x80, 0x9F};  // A0..BF would encode a surrogate
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // 80..8F would be overlong
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // 90..BF would pass U+10FFFF
    return {};
}

}  // namespace project
