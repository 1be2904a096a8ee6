// Field reads shared by the scene and dimension records (strict numeric-tag lists).
#pragma once

#include <optional>
#include <vector>

#include "openskp/Dimensions.h"

namespace openskp::detail {

// The first entry with the tag, by value (a tag and a view), so that it
// outlives the list it came from.
inline std::optional<NumericTlv> FirstNumeric(const std::vector<NumericTlv>& list, std::uint16_t tag) {
    for (const NumericTlv& entry : list) {
        if (entry.tag == tag) return entry;
    }
    return std::nullopt;
}

// Three numbers from an entry of exactly 24 bytes.
inline std::optional<Triple> TripleOf(const std::optional<NumericTlv>& entry) {
    if (!entry || entry->payload.size() != 24) return std::nullopt;
    return Triple{read_f64(entry->payload, 0), read_f64(entry->payload, 8), read_f64(entry->payload, 16)};
}

// One number from an entry of exactly 8 bytes.
inline std::optional<double> NumberOf(const std::optional<NumericTlv>& entry) {
    if (!entry || entry->payload.size() != 8) return std::nullopt;
    return read_f64(entry->payload, 0);
}

}  // namespace openskp::detail
