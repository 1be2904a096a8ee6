// Strict UTF-8 as RFC 3629 defines it, the one rule every part of the program
// that takes text from outside applies: stored names in project files, the
// SketchUp importer's repair of names, the command line and an agent's typed
// text. Well-formed means no overlong forms, no surrogates (U+D800 to U+DFFF),
// nothing above U+10FFFF, no stray or missing continuation bytes and no
// sequence cut off at the end; the empty string is well-formed. Pure functions
// over bytes; nothing here allocates except the decoder's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace text {

inline bool IsUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// The bytes allowed second after a lead byte in a well-formed sequence and the
// sequence's length; length 0 for a byte that cannot start one. The narrowed
// second-byte ranges are what rules out overlong forms, surrogates and values
// past U+10FFFF.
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

// Whether `bytes` is well-formed UTF-8. One pass, no allocation.
bool IsWellFormedUtf8(std::string_view bytes);

// The code points of well-formed UTF-8; nothing for anything else.
std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::string_view bytes);

}  // namespace text
