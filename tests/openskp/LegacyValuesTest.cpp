// Legacy values: string records, attribute values, dictionaries, texture
// blocks, image data, face texture coordinates and the annotation records.
#include <bit>

#include "LegacyTestSupport.h"

namespace skp_test {
namespace {

using openskp::LegacyArchive;

TEST(LegacyValues, Strings) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;  // or the error
        bool refused;
    };
    // The length counts 16-bit units, not bytes: 5 needs 10 bytes, so 9 are too few. A length byte
    // of 0xFF hands over to a 16-bit length, and 0xFFFF there to a 32-bit one. Each unit is turned
    // into UTF-8 by itself, so 0xD83D and 0xDE00 become three bytes apiece, ED A0 BD and ED B8 80,
    // and are not joined into one character of four bytes.
    const std::vector<Case> cases = {
        {"empty", {0xFF, 0xFE, 0xFF, 0x00}, "", false},
        {"AB", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00}, "AB", false},
        {"16-bit length", Concat({Bytes{0xFF, 0xFE, 0xFF, 0xFF}, U16(3), U16(0x61), U16(0x62), U16(0x63)}), "abc", false},
        {"32-bit length", Concat({Bytes{0xFF, 0xFE, 0xFF, 0xFF}, U16(0xFFFF), U32(1), U16(0x7A)}), "z", false},
        {"two bytes and three bytes", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x02}, U16(0x00E9), U16(0x20AC)}),
         "\xC3\xA9\xE2\x82\xAC", false},
        {"surrogate halves apart", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x02}, U16(0xD83D), U16(0xDE00)}),
         "\xED\xA0\xBD\xED\xB8\x80", false},
        {"length 5 over 9 bytes", Concat({Bytes{0xFF, 0xFE, 0xFF, 0x05}, Repeat(0x41, 9)}), "legacy archive truncated",
         true},
        {"32-bit length 0xFFFFFFFF", Concat({Bytes{0xFF, 0xFE, 0xFF, 0xFF}, U16(0xFFFF), U32(0xFFFFFFFFu)}),
         "legacy archive truncated", true},
        {"no marker", {0xFF, 0xFE, 0x00, 0x00}, "expected legacy string record", true},
        {"marker without length", {0xFF, 0xFE, 0xFF}, "legacy archive truncated", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyArchive archive = ArchiveOver(c.bytes);
        if (c.refused) {
            EXPECT_EQ(ThrownText([&] { archive.read_string(); }), c.text);
        } else {
            EXPECT_EQ(archive.read_string(), c.text);
            EXPECT_EQ(archive.cursor, c.bytes.size());
        }
    }
    // The marker is checked before the length: these three bytes are too few for a record, yet the
    // error is about the marker and the cursor has not moved. With a right marker and nothing
    // behind it the error is truncation.
    const Bytes no_marker = {0xFF, 0xFE, 0x00};
    LegacyArchive archive = ArchiveOver(no_marker);
    EXPECT_EQ(ThrownText([&] { archive.read_string(); }), "expected legacy string record");
    EXPECT_EQ(archive.cursor, 0u);
}

// An array of `count` elements of type 7 (one byte each).
Bytes ByteArray(std::uint32_t count) {
    Bytes bytes = U32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes.push_back(7);
        bytes.push_back(1);
    }
    return bytes;
}

// `depth` arrays nested one in the next, the innermost empty.
Bytes NestedArrays(std::size_t depth) {
    Bytes bytes;
    // Each outer level is a count of 1 and the type byte 11 of its only element; the loop starts
    // at 1 because the innermost array is added after it.
    for (std::size_t i = 1; i < depth; ++i) {
        const Bytes level = Concat({U32(1), Bytes{11}});
        bytes.insert(bytes.end(), level.begin(), level.end());
    }
    const Bytes innermost = U32(0);
    bytes.insert(bytes.end(), innermost.begin(), innermost.end());
    return bytes;
}

TEST(LegacyValues, AttributeValues) {
    struct Case {
        const char* name;
        std::uint8_t type;
        Bytes bytes;
        std::string text;
        bool refused = false;
    };
    // Elements of an array carry their own type bytes and are joined by commas. A comma goes in
    // only once there is some text, so an empty first element leaves no trace ("5,6") while an
    // empty middle one does ("5,,6"). The array of 100001 has no elements behind its count: the
    // count alone is refused.
    const std::vector<Case> cases = {
        {"empty", 0, {}, ""},
        {"signed", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {"unsigned", 9, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"byte", 7, {0xFF}, "255"},
        {"double", 6, F64(1.5), "1.500000"},
        {"double 12", 12, F64(-0.25), "-0.250000"},
        {"point", 17, F64s({1, 2, 3}), "1.000000,2.000000,3.000000"},
        {"vector", 18, F64s({0.5, 0, 1e6}), "0.500000,0.000000,1000000.000000"},
        {"string", 10, LegacyAscii("hi"), "hi"},
        {"array with an empty first element", 11, Concat({U32(3), Bytes{0}, Bytes{7, 5}, Bytes{7, 6}}), "5,6"},
        {"array with an empty middle element", 11, Concat({U32(3), Bytes{7, 5}, Bytes{0}, Bytes{7, 6}}), "5,,6"},
        {"unknown type", 5, {}, "unknown legacy attribute type", true},
        {"missing signed bytes", 4, {1, 2}, "legacy archive truncated", true},
        {"array of 100001", 11, U32(100001), "attr array too large", true},
        {"arrays 33 deep", 11, NestedArrays(33), "attr array nesting too deep", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyArchive archive = ArchiveOver(c.bytes);
        if (c.refused) {
            EXPECT_EQ(ThrownText([&] { archive.read_attribute_value(c.type); }), c.text);
        } else {
            EXPECT_EQ(archive.read_attribute_value(c.type), c.text);
            EXPECT_EQ(archive.cursor, c.bytes.size());
        }
    }
    const Bytes limit = ByteArray(100000);
    LegacyArchive archive = ArchiveOver(limit);
    // 100000 digits and 99999 commas make 199999 characters.
    EXPECT_EQ(archive.read_attribute_value(11).size(), 2 * 100000u - 1);
    // 32 levels are the most allowed, one fewer than in the refused case above.
    const Bytes deep = NestedArrays(32);
    LegacyArchive nested = ArchiveOver(deep);
    EXPECT_EQ(nested.read_attribute_value(11), "");
    EXPECT_EQ(nested.cursor, deep.size());
}

TEST(LegacyValues, FixedNumbersIgnoreTheLocale) {
    // German number formatting has a comma for the decimal point. The parts of a point are joined
    // by commas as well, so "1,500000" could no longer be told from two numbers.
    LocaleGuard german("de_DE.UTF-8");
    if (!german.Active()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const Bytes bytes = Concat({F64(1.5), F64s({1, 2, 3})});
    LegacyArchive archive = ArchiveOver(bytes);
    EXPECT_EQ(archive.read_attribute_value(6), "1.500000");
    EXPECT_EQ(archive.read_attribute_value(17), "1.000000,2.000000,3.000000");
}

TEST(LegacyValues, Dictionaries) {
    const auto dictionary = [](const std::vector<std::pair<std::string, std::string>>& entries) {
        // Record layouts differ between versions, so writer and archive are both given 17.
        LegacyWriter w(100, 17);
        w.Dictionary("dynamic_attributes", entries);
        return w.out;
    };
    // The key a comes twice: the later value, 3, replaces the 1.
    const Bytes repeated = dictionary({{"a", "1"}, {"b", "2"}, {"a", "3"}});
    LegacyArchive archive = ArchiveOver(repeated, 17);
    const auto dict = archive.read_object().object;
    EXPECT_EQ(dict->name, "dynamic_attributes");
    EXPECT_EQ(dict->dictionary, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(archive.cursor, repeated.size());

    // An empty key is taken as the end of the dictionary, so the pair with the value 1 is not
    // stored.
    const Bytes empty_first = dictionary({{"", "1"}});
    LegacyArchive ended = ArchiveOver(empty_first, 17);
    EXPECT_TRUE(ended.read_object().object->dictionary.empty());
}

TEST(LegacyValues, TexturesAndImageData) {
    struct Case {
        const char* name;
        LegacyTexture texture;
        std::string error;
    };
    LegacyTexture base;
    base.dib = {1, 2, 3};
    base.file_name = "t.png";
    base.transparency = 0.4;
    LegacyTexture twenty = base;
    twenty.size_block = 20;
    LegacyTexture colorized = base;
    colorized.colour_byte3 = 255;
    LegacyTexture switched_off = base;
    switched_off.transparency_switch = 0;
    for (const Case& c : {Case{"16-byte size block", base, ""}, Case{"20-byte size block", twenty, ""},
                          Case{"colorized by byte 3", colorized, ""}, Case{"switch 0", switched_off, ""}}) {
        SCOPED_TRACE(c.name);
        LegacyWriter w(100, 8);
        w.Material("M", {0, 0, 0, 0}, 0.0, c.texture);
        LegacyArchive archive = ArchiveOver(w.out);
        const auto material = archive.read_object().object;
        EXPECT_EQ(archive.cursor, w.out.size());
        EXPECT_EQ(material->texture_file_name, "t.png");
        EXPECT_EQ(material->texture_scale_x, 1.0);
        // The colour written has alpha 0, but a material with a texture is read with alpha 255.
        EXPECT_EQ(material->alpha, 255);
        EXPECT_EQ(material->colorize, c.texture.colour_byte3 == 255);
        // The texture is given 0.4 in each case; with the switch at 0 the material reads as 0.
        EXPECT_EQ(material->transparency, c.texture.transparency_switch ? 0.4 : 0.0);
        EXPECT_EQ(archive.slots.at(material->texture_image).object->dib_bytes, (Bytes{1, 2, 3}));
    }
    // A 24-byte block: the marker stands where neither length fits.
    LegacyWriter w(100, 8);
    w.Material("M", {0, 0, 0, 0}, 0.0, base);
    Bytes misaligned = w.out;
    // This is the start of the file name's record: length 5 and the first letter. The material's
    // own name, M, has length 1 and does not match. Eight more bytes in front of the marker turn
    // the 16-byte block into one of 24.
    const Bytes marker = {0xFF, 0xFE, 0xFF, 0x05, 't'};
    const auto at = std::search(misaligned.begin(), misaligned.end(), marker.begin(), marker.end());
    misaligned.insert(at, 8, 0);
    LegacyArchive refused = ArchiveOver(misaligned);
    EXPECT_EQ(ThrownText([&] { refused.read_object(); }), "texture size block misaligned");

    const Bytes dib_header = LegacyClassRecord("CDib");
    // Five bytes are claimed and four are there. The claim is smaller than the whole input, so it
    // passes as plausible and fails only when the bytes are read.
    const Bytes short_dib = Concat({dib_header, U32(0), U32(5), Repeat(9, 4)});
    LegacyArchive truncated = ArchiveOver(short_dib);
    EXPECT_EQ(ThrownText([&] { truncated.read_object(); }), "legacy archive truncated");
    // The class record is 10 bytes and two 32-bit values follow, 18 in all, while the length says
    // 19. A length above the size of the whole input is refused as implausible, not as truncated.
    const Bytes huge_dib = Concat({dib_header, U32(0), U32(static_cast<std::uint32_t>(dib_header.size() + 9)),
                                   Repeat(9, 0)});
    LegacyArchive implausible = ArchiveOver(huge_dib);
    EXPECT_EQ(ThrownText([&] { implausible.read_object(); }), "implausible dib length");

    const Bytes coords = Concat({LegacyClassRecord("CFaceTextureCoords"), U16(0), U32(0), Repeat(0, 192),
                                 U32(0xFFFFFFFFu), Repeat(0, 64)});
    LegacyArchive counted = ArchiveOver(coords);
    // ThrownText would accept any std::exception, so the type is checked here: the count of
    // 0xFFFFFFFF has to end as a truncated read, and a failed allocation (std::bad_alloc) would
    // pass this handler and fail the test.
    try {
        counted.read_object();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "legacy archive truncated");
    }
}

// A text record whose delimiter window starts `gap` bytes after its font reference.
Bytes TextWithGap(std::size_t gap) {
    // After the text come five bytes and a long back reference: the tag 0x7FFF and a 32-bit 7 with
    // bit 31 clear. The last four bytes are left unread.
    return Concat({LegacyClassRecord("CText"), U16(0), Repeat(0, 8), U16(0), U16(0), Repeat(0x11, gap),
                   Bytes{0x01, 0, 0, 0, 7, 7, 0x03, 0, 0, 0, 0x01}, LegacyAscii("note"), Repeat(0, 5),
                   Bytes{0xFF, 0x7F}, U32(7), Repeat(0, 4)});
}

TEST(LegacyValues, Annotations) {
    // The delimiter is still found after a gap of 498 bytes; one byte more and it is refused.
    const Bytes found = TextWithGap(498);
    LegacyArchive archive = ArchiveOver(found);
    EXPECT_EQ(archive.read_object().object->text, "note");
    EXPECT_EQ(archive.cursor, found.size() - 4);  // the long back reference after it skipped too
    const Bytes missed = TextWithGap(499);
    LegacyArchive refused = ArchiveOver(missed);
    EXPECT_EQ(ThrownText([&] { refused.read_object(); }), "text delimiter not found");

    // The first eight bytes read as 0.5: they are the plane. Read as 2.0: a null
    // reference stands first and the plane follows it.
    const double after_null = std::bit_cast<double>(std::uint64_t{0x0000400000000000});
    for (const bool leading : {false, true}) {
        SCOPED_TRACE(leading ? "leading reference" : "plane at once");
        const std::vector<double> expected = {leading ? after_null : 0.5, 0, 1, 0};
        const Bytes plane = Concat({LegacyClassRecord("CSectionPlane"), U16(0), Repeat(0, 8), U16(0),
                                    leading ? U16(0) : Bytes{}, F64s(expected), LegacyAscii("A"), LegacyAscii("B")});
        LegacyArchive section = ArchiveOver(plane);
        const auto v = section.read_object().object;
        EXPECT_EQ(section.cursor, plane.size());
        EXPECT_EQ(v->plane, expected);
        EXPECT_EQ(v->name, "A");
        EXPECT_EQ(v->second_name, "B");
    }

    struct Line {
        int major;
        std::uint64_t tag_at;  // where a plausible tag follows the fixed part
        std::uint64_t cached;
    };
    // The distance comes from the data and not from the version alone: 17 and 8 each give 4 or 7,
    // depending on where the tag stands. In the version 20 case the tag is right behind the fixed
    // part, which gives 0.
    for (const Line& c : {Line{17, 7, 7}, Line{17, 4, 4}, Line{8, 4, 4}, Line{8, 7, 7}, Line{20, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.major) + " tag at " + std::to_string(c.tag_at));
        Bytes trailer = Repeat(0x11, 12);
        trailer[c.tag_at] = 0xFF;
        trailer[c.tag_at + 1] = 0xFF;
        const Bytes link = c.major > 16 ? Concat({U16(0), Bytes{0}}) : U16(0);
        const Bytes line = Concat({LegacyClassRecord("CConstructionLine"), link, Repeat(0, 8), U16(0),
                                   Repeat(0, 64), trailer});
        LegacyArchive construction = ArchiveOver(line, c.major);
        construction.read_object();
        EXPECT_EQ(construction.construction_skip, c.cached);
    }
}

}  // namespace
}  // namespace skp_test
