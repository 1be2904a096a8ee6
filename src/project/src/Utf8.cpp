// Strict UTF-8 well-formedness, byte by byte.
#include <cstdint>

#include "Utf8Lead.h"
#include "project/ProjectValidation.h"

namespace project {

// Steps over one whole sequence at a time and stops at the first malformed one; empty text passes.
bool IsWellFormedUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const Utf8LeadRule rule = Utf8RuleFor(lead);
        // The length test must precede the read of p[i + 1]. ED A0 80 fails here: ED allows at
        // most 9F second.
        if (rule.length == 0 || n - i < rule.length || p[i + 1] < rule.low || p[i + 1] > rule.high) return false;
        // Two-byte sequences skip this loop.
        for (std::size_t k = 2; k < rule.length; ++k) {
            if (!IsUtf8Continuation(p[i + k])) return false;
        }
        i += rule.length;
    }
    return true;
}

}  // namespace project
