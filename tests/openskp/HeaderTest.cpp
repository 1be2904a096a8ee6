// The header magic, the version text and the legacy routing test.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Header.h"

namespace skp_test {
namespace {

// A header whose second marker starts at `marker` (padding with zeros before it).
Bytes HeaderWithMarkerAt(std::size_t marker, std::string_view version) {
    // These four bytes are all the magic check needs; the zeros after them stand where the rest of
    // the first string would be.
    Bytes bytes = {0xFF, 0xFE, 0xFF, 0x0E};
    // The marker offset must be at least 4, or this would cut into the magic.
    bytes.resize(marker, 0);
    const Bytes rest = Header(version);
    bytes.insert(bytes.end(), rest.begin() + 32, rest.end());  // from the second marker on
    return bytes;
}

TEST(SkpHeader, VersionAndRouting) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool magic;
        std::string version;
        bool legacy;
    };
    // The version runs from the first opening brace to the next closing one. Legacy needs a number
    // before a dot that is below 21, so "{7}" without a dot and a number too large for int are
    // both not legacy. A marker at 502 puts the brace of "{8}" at 502 + 4 + 2 * 2 = 510, still
    // readable; at 500 the brace of "{8.0}" falls on 512.
    const std::vector<Case> cases = {
        {"magic alone", Bytes{0xFF, 0xFE, 0xFF, 0x0E}, true, "unknown", false},
        {"wrong length byte", Bytes{0xFF, 0xFE, 0xFF, 0x0F}, false, "unknown", false},
        {"version 20", Header("{20.1.5}"), true, "{20.1.5}", true},
        {"version 8", Header("{8.0}"), true, "{8.0}", true},
        {"version 21", Header("{21.0.339}"), true, "{21.0.339}", false},
        {"marker at 508", HeaderWithMarkerAt(508, "{8.0}"), true, "unknown", false},
        {"cut at 511", HeaderWithMarkerAt(500, "{8.0}"), true, "unknown", false},
        {"ends at 510", HeaderWithMarkerAt(502, "{8}"), true, "{8}", false},
        {"letters", Header("{abc.1}"), true, "{abc.1}", false},
        {"negative", Header("{-3.0}"), true, "{-3.0}", true},
        {"no dot", Header("{7}"), true, "{7}", false},
        {"close before open", Header("}x{9.1}"), true, "{9.1}", true},
        {"later strings", Concat({Header("{21.0.1}"), Header("{5.0}")}), true, "{21.0.1}", false},
        {"beyond int", Header("{99999999999.0}"), true, "{99999999999.0}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openskp::has_skp_header(c.bytes), c.magic);
        EXPECT_EQ(openskp::read_header_version(c.bytes), c.version);
        EXPECT_EQ(openskp::is_legacy_container(c.bytes), c.legacy);
    }
}

TEST(SkpHeader, ReadsNoBytePastOffset511) {
    // The version's closing brace sits at offset 512: never read.
    Bytes bytes = HeaderWithMarkerAt(490, "{21.0.339}");
    ASSERT_GT(bytes.size(), 512u);
    // The marker takes 4 bytes and each character 2, so the tenth character is at 490 + 4 + 9 * 2
    // = 512.
    EXPECT_EQ(bytes[512], '}');
    EXPECT_EQ(openskp::read_header_version(bytes), "unknown");
    // With the brace cut off the answer stays the same, so the result does not depend on what
    // follows offset 511.
    bytes.resize(512);
    EXPECT_EQ(openskp::read_header_version(bytes), "unknown");
}

}  // namespace
}  // namespace skp_test
