// Bounded little-endian reads at a caller-given offset of a byte image; every
// binary field of a .skp file is read through these. No cursor is kept.
// A read passing the end throws std::out_of_range "binary read exceeds buffer"
// (tested as offset <= size && size - offset >= width, so nothing wraps).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace openskp {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

std::uint16_t read_u16(ByteView image, std::uint64_t offset);
std::uint32_t read_u32(ByteView image, std::uint64_t offset);
double read_f64(ByteView image, std::uint64_t offset);
// `width` bytes (0 to 8), least significant first, zero-extended. Bounds are
// checked first; then a width above 8 throws std::overflow_error
// "varint exceeds 64 bits"; width 0 gives 0.
std::uint64_t read_varint(ByteView image, std::uint64_t offset, std::uint64_t width);

}  // namespace openskp
