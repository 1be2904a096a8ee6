// Names from SketchUp files made well-formed UTF-8 before they reach the model,
// so that every imported model can be saved as a project file.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "project/SkpConversion.h"
#include "text/Utf8.h"

namespace project {
namespace {

using text::IsUtf8Continuation;
using text::Utf8LeadRule;
using text::Utf8RuleFor;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The surrogate (U+D800..U+DFFF) encoded as three bytes at `p`, if those bytes are one.
std::optional<std::uint32_t> SurrogateAt(const std::uint8_t* p, std::size_t available) {
    if (available < 3 || p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || !IsUtf8Continuation(p[2])) return std::nullopt;
    return 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

void AppendFourByte(std::string& out, std::uint32_t code_point) {
    out.push_back(static_cast<char>(0xF0u | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80u | ((code_point >> 12) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | ((code_point >> 6) & 0x3Fu)));
    out.push_back(static_cast<char>(0x80u | (code_point & 0x3Fu)));
}

}  // namespace

std::string ToWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        if (auto high = SurrogateAt(p + i, n - i)) {
            auto low = SurrogateAt(p + i + 3, n - i - 3);
            if (*high <= 0xDBFF && low && *low >= 0xDC00) {
                AppendFourByte(out, 0x10000u + ((*high - 0xD800u) << 10) + (*low - 0xDC00u));
                i += 6;
            } else {
                out += kReplacement;  // a lone or reversed surrogate
                i += 3;
            }
            continue;
        }
        const Utf8LeadRule rule = Utf8RuleFor(lead);
        if (rule.length == 0 || i + 1 >= n || p[i + 1] < rule.low || p[i + 1] > rule.high) {
            // The lead alone (or with an ED A0..BF cut off) is the invalid part.
            const bool cut_surrogate = lead == 0xED && i + 1 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF;
            out += kReplacement;
            i += cut_surrogate ? 2 : 1;
            continue;
        }
        std::size_t length = 2;
        while (length < rule.length && i + length < n && IsUtf8Continuation(p[i + length])) ++length;
        if (length < rule.length) {
            out += kReplacement;  // cut off: one replacement for the started sequence
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace project
