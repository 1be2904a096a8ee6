// Bounded little-endian reads: bounds at the last byte and one past, the
// varint width rules and byte order.
#include <gtest/gtest.h>

#include <limits>

#include "SkpTestSupport.h"
#include "openskp/ByteReader.h"

namespace skp_test {
namespace {

using openskp::read_f64;
using openskp::read_u16;
using openskp::read_u32;
using openskp::read_varint;

// One text for every bounds failure, whichever reader raised it.
constexpr const char* kRange = "binary read exceeds buffer";

TEST(ByteReader, ReadsAtTheEndAndRefusesOnePast) {
    const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(read_u32(image, image.size() - 4), 0x0A090807u);
    EXPECT_EQ(read_u16(image, image.size() - 2), 0x0A09u);
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    // Adding a read size to this wraps around: the maximum plus 2 is 1, which a bound written as
    // offset + size would accept.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {"u32 at size - 3", [&] { read_u32(image, image.size() - 3); }},
        {"u16 past the end", [&] { read_u16(image, image.size() + 1); }},
        {"u32 past the end", [&] { read_u32(image, image.size() + 1); }},
        {"f64 past the end", [&] { read_f64(image, image.size() + 1); }},
        {"varint width 0 past the end", [&] { read_varint(image, image.size() + 1, 0); }},
        {"huge offset", [&] { read_u16(image, huge); }},
        {"huge width", [&] { read_varint(image, 1, huge); }},
        {"width 9 over eight bytes", [&] { read_varint(image, 2, 9); }},
    };
    // The last two cases also break the 64-bit width rule, yet a range error is expected: bounds
    // are checked before width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectThrowText<std::out_of_range>(c.read, kRange);
    }
}

TEST(ByteReader, VarintWidths) {
    // Here all nine bytes exist, so the bounds hold and the width rule is what throws.
    const Bytes nine = Repeat(0xFF, 9);
    ExpectThrowText<std::overflow_error>([&] { read_varint(nine, 0, 9); }, "varint exceeds 64 bits");
    const Bytes image = {0xFF, 0x01, 0x80};
    // Width 0 is allowed exactly at the end and reads as 0; one past the end it throws.
    EXPECT_EQ(read_varint(image, image.size(), 0), 0u);
    // FF 01 is 0x01FF, or 511. The lone 0x80 below stays 128, with no sign extension.
    EXPECT_EQ(read_varint(image, 0, 2), 511u);
    EXPECT_EQ(read_varint(image, 2, 1), 128u);
    EXPECT_EQ(read_varint(Bytes{0x34, 0x12}, 0, 2), read_u16(Bytes{0x34, 0x12}, 0));
    EXPECT_EQ(read_varint(Repeat(0xFF, 8), 0, 8), std::numeric_limits<std::uint64_t>::max());
}

TEST(ByteReader, DoubleIsLittleEndianBinary64) {
    // 1.0 is 0x3FF0000000000000, stored low byte first. The next read starts at offset 1, so
    // doubles need no alignment.
    EXPECT_EQ(read_f64(Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 0), 1.0);
    EXPECT_EQ(read_f64(Concat({Bytes{7}, F64(-2.5)}), 1), -2.5);
}

}  // namespace
}  // namespace skp_test
