// Hashing small integer keys for the kernel's open-addressed tables: a
// multiply by a large odd constant, after which a table reads the high bits.
#pragma once

#include <cstdint>

namespace model::detail {

// Spreads every bit of `value` into the high bits of the result.
inline std::uint64_t MixKey(std::uint64_t value) { return value * 0x9E3779B97F4A7C15ull; }

}  // namespace model::detail
