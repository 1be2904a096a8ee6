// The linear dimension scan over raw model data.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Dimensions.h"

namespace skp_test {
namespace {

using openskp::Triple;

// An end point given by its coordinates: mode 1 in 21001 and three doubles in 21002.
Bytes PointExplicit(std::uint16_t tag, const Point& p) {
    return NumericContainer(tag, {NumericContainer(21000, {NumericRecord(21001, U32(1)),
                                                           NumericRecord(21002, F64s({p[0], p[1], p[2]}))})});
}

// An end point given by reference: 21003 wraps a 21500 that holds the vertex id and, if present,
// the placement key. A key of nullopt leaves the 21502 record out, while an empty one writes it
// without payload; the tests cover both.
Bytes PointVertex(std::uint16_t tag, const Bytes& vertex_id, std::optional<Bytes> key, std::uint32_t mode = 2) {
    std::vector<Bytes> reference = {NumericRecord(21501, vertex_id)};
    if (key) reference.push_back(NumericRecord(21502, *key));
    return NumericContainer(
        tag, {NumericContainer(21000, {NumericRecord(21001, U32(mode)),
                                       NumericRecord(21003, NumericRecord(21500, Concat(reference)))})});
}

Bytes DimensionOf(const std::vector<Bytes>& children) { return NumericRecord(23500, Concat(children)); }

// The lookup tables are keyed by the id bytes in upper-case hex, so byte 0x2A finds "2A". The
// entry "0C" is deliberately an empty transform.
std::vector<openskp::RawLinearDimension> Scan(const Bytes& data) {
    const openskp::VertexPositions positions = {{"2A", {1, 2, 3}}};
    const openskp::InstanceTransforms transforms = {{"0B", Translation(10, 0, 0)}, {"0C", {}}};
    return openskp::scan_linear_dimensions(data, positions, transforms);
}

TEST(LinearDimensions, RecordShapes) {
    const Bytes a = PointExplicit(23501, {0, 0, 0});
    const Bytes b = PointExplicit(23502, {4, 0, 0});
    struct Case {
        const char* name;
        Bytes data;
        std::size_t count;
    };
    const Bytes full = ExplicitDimension({0, 0, 0}, {4, 0, 0}, 4.0);
    // Two end points take at least 60 bytes, so the 40-byte bound only filters:
    // a payload of exactly 40 bytes passes it (and holds no points).
    const Bytes forty = DimensionOf({NumericRecord(1, Repeat(0, 34))});
    const Bytes long_enough = DimensionOf({a, b});
    // A header is a 2-byte tag and a 4-byte length, so a signature with only five bytes left
    // cannot be one. Tag 23500 is 0x5BCC, stored as CC 5B. Stray bytes spoil the split of the
    // whole payload, even after two good points. The outer record in the nested case has no points
    // of its own, but the scan still looks inside it. The three zeros between the last two show
    // that dimensions need not be adjacent.
    const std::vector<Case> cases = {
        {"complete", full, 1},
        {"signature in the last 5 bytes", Bytes{0, 0xCC, 0x5B, 40, 0, 0}, 0},
        {"39-byte payload", Concat({U16(23500), U32(39), Repeat(1, 39)}), 0},
        {"40 bytes without points", forty, 0},
        {"two stray bytes", DimensionOf({a, b, Bytes{1, 2}}), 0},
        {"no second point", DimensionOf({a, NumericRecord(1, Repeat(0, 40))}), 0},
        {"found again inside another", NumericRecord(23500, Concat({long_enough, NumericRecord(1, Repeat(0, 4))})), 1},
        {"two in a row", Concat({full, Repeat(0, 3), full}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.data).size(), c.count);
    }
    // Confirms that the case sits exactly on the bound: 6 + 34 bytes of payload, plus the outer
    // 6-byte header.
    EXPECT_EQ(forty.size(), 46u);
    const auto dimension = Scan(full).at(0);
    EXPECT_EQ(dimension.start, (Triple{0, 0, 0}));
    EXPECT_EQ(dimension.end, (Triple{4, 0, 0}));
    EXPECT_EQ(dimension.scalar, 4.0);
    EXPECT_FALSE(dimension.first_vector);
    EXPECT_TRUE(dimension.text.empty());
}

TEST(LinearDimensions, FieldsAndEndPoints) {
    const Bytes b = PointExplicit(23502, {4, 0, 0});
    struct Case {
        const char* name;
        Bytes first;
        std::optional<Triple> start;  // none: the dimension is dropped
    };
    // A key starts with its own length, so {1, 0x0B} names "0B", whose shift of 10 turns (1, 2, 3)
    // into (11, 2, 3). A key that is missing, malformed, unknown or without a transform leaves the
    // vertex where it is; only an unknown vertex drops the dimension.
    const std::vector<Case> cases = {
        {"explicit point", PointExplicit(23501, {5, 6, 7}), Triple{5, 6, 7}},
        {"mode 2 goes through the vertex", PointVertex(23501, Bytes{0x2A}, std::nullopt), Triple{1, 2, 3}},
        {"unknown vertex", PointVertex(23501, Bytes{0x2B}, std::nullopt), std::nullopt},
        {"placement key", PointVertex(23501, Bytes{0x2A}, Bytes{1, 0x0B}), Triple{11, 2, 3}},
        {"absent key", PointVertex(23501, Bytes{0x2A}, std::nullopt), Triple{1, 2, 3}},
        {"empty key", PointVertex(23501, Bytes{0x2A}, Bytes{}), Triple{1, 2, 3}},
        {"zero-length key", PointVertex(23501, Bytes{0x2A}, Bytes{0, 0x0B}), Triple{1, 2, 3}},
        {"key longer than its bytes", PointVertex(23501, Bytes{0x2A}, Bytes{2, 0x0B}), Triple{1, 2, 3}},
        {"unknown key", PointVertex(23501, Bytes{0x2A}, Bytes{1, 0x0D}), Triple{1, 2, 3}},
        {"empty transform", PointVertex(23501, Bytes{0x2A}, Bytes{1, 0x0C}), Triple{1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The undersized scalar comes before the vector, which shows that ignoring one field does
        // not stop the later ones from being read.
        const auto found = Scan(DimensionOf({c.first, b, NumericRecord(23506, U32(7)),
                                             NumericRecord(23503, F64s({0, 1, 0}))}));
        // Must be fatal, because found[0] is read below.
        ASSERT_EQ(found.size(), c.start ? 1u : 0u);
        if (!c.start) continue;
        EXPECT_EQ(found[0].start, *c.start);
        EXPECT_EQ(found[0].scalar, 0.0);  // a 4-byte scalar is ignored
        EXPECT_EQ(found[0].first_vector, (Triple{0, 1, 0}));
        EXPECT_FALSE(found[0].second_vector);
    }
}

// `count` records of 12 bytes, each holding a false dimension header whose
// payload is exactly the records after it: every header re-splits the rest.
Bytes AlignedFalseHeaders(std::size_t count) {
    Bytes carpet;
    for (std::size_t i = 1; i <= count; ++i) {
        // For a count of 3 the lengths are 24, 12 and 0, each reaching exactly to the end of the
        // carpet. Splitting them all touches count * (count - 1) / 2 records.
        const auto rest = static_cast<std::uint32_t>(12 * (count - i));
        const Bytes record = Concat({U16(1), U32(6), U16(23500), U32(rest)});
        carpet.insert(carpet.end(), record.begin(), record.end());
    }
    return carpet;
}

TEST(LinearDimensions, ScanWorkIsBounded) {
    // 3000 aligned false headers would need 4.5 million records split; the scan
    // stops at its budget (4 per byte plus 2^20) and keeps what came before.
    const Bytes before = ExplicitDimension({0, 0, 0}, {1, 0, 0}, 1.0);
    const Bytes after = ExplicitDimension({0, 0, 0}, {2, 0, 0}, 2.0);
    // The 3000 headers take 36,000 bytes, which gives a budget of about 1.19 million. It runs out
    // inside the carpet, so the dimension behind it is not reached.
    const auto found = Scan(Concat({before, AlignedFalseHeaders(3000), after}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].scalar, 1.0);
    // Nested headers of the same size cost one record each: the budget holds.
    const Bytes nested = NestedChain("CC5B", 6000, {});
    EXPECT_EQ(Scan(Concat({before, nested, after})).size(), 2u);
    // 300 headers need only 44,850 records, well within the budget, so the scan gets through to
    // the last dimension.
    EXPECT_EQ(Scan(Concat({before, AlignedFalseHeaders(300), after})).size(), 2u);
}

// The split is all or nothing: a zero tag or one trailing byte discards the records already read.
// An empty result therefore stands for both empty input and refused input.
TEST(LinearDimensions, StrictSplit) {
    EXPECT_TRUE(openskp::split_numeric_tlv(Bytes{}).empty());
    EXPECT_EQ(openskp::split_numeric_tlv(NumericRecord(5, Bytes{1})).size(), 1u);
    EXPECT_TRUE(openskp::split_numeric_tlv(NumericRecord(0, Bytes{1})).empty());
    EXPECT_TRUE(openskp::split_numeric_tlv(Concat({NumericRecord(5, Bytes{1}), Bytes{1}})).empty());
}

}  // namespace
}  // namespace skp_test
