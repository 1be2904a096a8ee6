// Bounded byte reads.
#include "openskp/ByteReader.h"

#include <bit>
#include <stdexcept>

namespace openskp {
namespace {

void CheckBounds(ByteView image, std::uint64_t offset, std::uint64_t width) {
    // Subtracting instead of adding offset and width keeps an offset near 2^64 from wrapping past
    // the test. With 10 bytes, offset 8 and width 4, 10 - 8 = 2 is less than 4 and throws.
    if (offset > image.size() || image.size() - offset < width) {
        throw std::out_of_range("binary read exceeds buffer");
    }
}

std::uint64_t ReadLittleEndian(ByteView image, std::uint64_t offset, std::uint64_t width) {
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before its shift, so bytes 01 02 give 0x0201. Width must not
    // exceed 8, as a ninth byte would shift by 64, which is undefined.
    for (std::uint64_t i = 0; i < width; ++i) value |= std::uint64_t{image[offset + i]} << (8 * i);
    return value;
}

}  // namespace

std::uint16_t read_u16(ByteView image, std::uint64_t offset) {
    CheckBounds(image, offset, 2);
    return static_cast<std::uint16_t>(ReadLittleEndian(image, offset, 2));
}

std::uint32_t read_u32(ByteView image, std::uint64_t offset) {
    CheckBounds(image, offset, 4);
    return static_cast<std::uint32_t>(ReadLittleEndian(image, offset, 4));
}

double read_f64(ByteView image, std::uint64_t offset) {
    CheckBounds(image, offset, 8);
    return std::bit_cast<double>(ReadLittleEndian(image, offset, 8));
}

std::uint64_t read_varint(ByteView image, std::uint64_t offset, std::uint64_t width) {
    CheckBounds(image, offset, width);
    // Bounds are tested first, so a too-wide read past the end reports out_of_range, not
    // overflow_error.
    if (width > 8) throw std::overflow_error("varint exceeds 64 bits");
    return ReadLittleEndian(image, offset, width);
}

}  // namespace openskp
