// The ZIP container: locating the signature, the central-directory reader,
// the declared-size limits, extraction and the inflation budget. Files are
// made by the test writer, which can lie about every declared field.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/ZipContainer.h"

namespace skp_test {
namespace {

using openskp::extract_zip_entry;
using openskp::SkpParseError;
using openskp::ZipContainer;

// Writes ZIP files in memory, often with false header fields, and checks what the reader lists,
// extracts or refuses. ZipContainer::open finds the block and reads its directory, throwing
// SkpParseError when either fails. extract_zip_entry then looks up a name and returns the data, or
// nullopt for an entry that is missing or unreadable. It throws only when a declared size or the
// inflation budget breaks a limit. Successful extractions add to a count kept by the container, so
// the order of calls matters for the budget.
constexpr const char* kNotFound = "No ZIP container found | stage=zip_extract";
constexpr const char* kInvalid = "Invalid ZIP container | stage=zip_extract";

// Packs the entry alone into a ZIP and extracts it by its own name. An exception from opening or
// extracting passes through to the caller.
std::optional<Bytes> ExtractOnly(const ZipEntry& entry, std::uint64_t budget = openskp::kZipInflationBudget) {
    const Bytes zip = Zip({entry});
    const ZipContainer container = ZipContainer::open(zip);
    return extract_zip_entry(container, entry.name, budget);
}

TEST(ZipLocate, SignatureWindow) {
    const Bytes zip = Zip({{"a.txt", Text("hello")}});
    // The signature may start at offsets 0 to 4095. The case with a prefix of 4096 bytes below is
    // the first one out of reach.
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{4095}}) {
        SCOPED_TRACE(k);
        ZipOptions options;
        options.prefix = Repeat('x', k);
        const Bytes image = Zip({{"a.txt", Text("hello")}}, options);
        const ZipContainer container = ZipContainer::open(image);
        EXPECT_EQ(container.block_offset(), k);
        EXPECT_EQ(extract_zip_entry(container, "a.txt"), Text("hello"));
    }
    ZipOptions beyond;
    beyond.prefix = Repeat('x', 4096);
    const Bytes far = Zip({{"a.txt", Text("hello")}}, beyond);
    ExpectThrowText<SkpParseError>([&] { ZipContainer::open(far); }, kNotFound);
    // Three bytes cannot hold the four-byte signature, so nothing is found. The full signature on
    // its own is found, but no directory follows it, which gives the other error.
    ExpectThrowText<SkpParseError>([] { ZipContainer::open(Bytes{0x50, 0x4B, 0x03}); }, kNotFound);
    ExpectThrowText<SkpParseError>([] { ZipContainer::open(Text("no zip here at all")); }, kNotFound);
    ExpectThrowText<SkpParseError>([] { ZipContainer::open(Bytes{0x50, 0x4B, 0x03, 0x04}); }, kInvalid);
}

TEST(ZipEntries, CentralDirectoryOrderWithoutDirectories) {
    // "folder/" is left out for its trailing slash and "attr-dir" for its 0x10 attribute. The
    // other names keep their stored order and spelling.
    const Bytes zip = Zip({{"b.txt", Text("b")},
                           {"folder/", {}},
                           {"MODEL.DAT", Text("model"), false},
                           {"attr-dir", {}, true, {}, {}, {}, {}, 0, 0x10},
                           {"a.txt", Text("a")}});
    const ZipContainer container = ZipContainer::open(zip);
    EXPECT_EQ(container.entry_names(), (std::vector<std::string>{"b.txt", "MODEL.DAT", "a.txt"}));
    // Lookup ignores case, although the listing above keeps MODEL.DAT as stored.
    EXPECT_EQ(extract_zip_entry(container, "model.dat"), Text("model"));
    EXPECT_EQ(extract_zip_entry(container, "Model.Dat"), Text("model"));
    EXPECT_EQ(extract_zip_entry(container, "folder/"), std::nullopt);
    EXPECT_EQ(extract_zip_entry(container, "missing"), std::nullopt);
}

TEST(ZipEntries, DuplicateNamesResolveToTheFirst) {
    // The names differ only in case. Both are listed, but a lookup stops at the first, so the
    // second entry cannot be reached by name.
    const Bytes zip = Zip({{"x", Text("first")}, {"X", Text("second")}});
    const ZipContainer container = ZipContainer::open(zip);
    EXPECT_EQ(container.entry_names().size(), 2u);
    EXPECT_EQ(extract_zip_entry(container, "x"), Text("first"));
    EXPECT_EQ(extract_zip_entry(container, "X"), Text("first"));
}

TEST(ZipLimits, DeclaredSizesAtTheLimitAndOnePast) {
    struct Case {
        const char* name;
        std::uint64_t uncompressed;
        std::uint64_t compressed;
        std::string error;  // empty: no throw (the tiny real data then give nothing)
    };
    // The ratio is a whole-number quotient and may be at most 1000: 1048576 / 1048 gives 1000 and
    // passes, 1048576 / 1047 gives 1001 and is refused. It applies from 1 MiB upwards, so 1048575
    // bytes from a single byte pass. A compressed size of 0 is refused at that size without a
    // division. The entry one past the ceiling has ratio 1, so only the ceiling can stop it.
    const std::vector<Case> cases = {
        {"ceiling passes, ratio 999", 17179869184, 17179870, ""},
        {"ceiling passes, ratio decides", 17179869184, 17, "ZIP entry 'x' declares an implausible compression ratio "
                                                           "(17179869184 bytes from 17 bytes compressed) - likely a "
                                                           "decompression bomb"},
        {"one past the ceiling", 17179869185, 17179869185,
         "ZIP entry 'x' declares 17179869185 bytes uncompressed, exceeding the 17179869184-byte safety ceiling"},
        {"below one MiB", 1048575, 1, ""},
        {"quotient 1000", 1048576, 1048, ""},
        {"quotient 1001", 1048576, 1047,
         "ZIP entry 'x' declares an implausible compression ratio (1048576 bytes from 1047 bytes compressed) - likely "
         "a decompression bomb"},
        {"one MiB from nothing", 1048576, 0,
         "ZIP entry 'x' declares an implausible compression ratio (1048576 bytes from 0 bytes compressed) - likely a "
         "decompression bomb"},
        {"declared empty", 0, 5, ""},
        {"declared empty from nothing", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipEntry entry{"x", Text("tiny")};
        entry.declared_uncompressed = c.uncompressed;
        entry.declared_compressed = c.compressed;
        // Sizes such as 17179869184 do not fit the 32-bit header fields and need the ZIP64 ones.
        entry.zip64 = true;
        if (c.error.empty()) {
            EXPECT_EQ(ExtractOnly(entry), std::nullopt);
        } else {
            ExpectThrowText<SkpParseError>([&] { ExtractOnly(entry); }, c.error + " | stage=zip_extract");
        }
    }
}

TEST(ZipExtract, ReadableAndUnreadableEntries) {
    const Bytes data = Text("the quick brown fox jumps over the lazy dog, the quick brown fox");
    // Starts from a fresh, readable entry each time, so a case differs from it only in what its
    // change sets.
    const auto with = [&](auto change) {
        ZipEntry entry{"e", data};
        change(entry);
        return entry;
    };
    struct Case {
        const char* name;
        ZipEntry entry;
        std::optional<Bytes> expected;
    };
    // Zeroed sizes in the local header do no harm, because the directory supplies them. A declared
    // size that is off by one in either direction makes the entry unreadable; the data is neither
    // cut nor padded.
    const std::vector<Case> cases = {
        {"deflated", with([](ZipEntry&) {}), data},
        {"stored", with([](ZipEntry& e) { e.deflate = false; }), data},
        {"empty stored", ZipEntry{"e", {}, false}, Bytes{}},
        {"empty deflated", ZipEntry{"e", {}, true}, Bytes{}},
        {"local header sizes zeroed", with([](ZipEntry& e) { e.zero_local_header_sizes = true; }), data},
        {"ZIP64 fields", with([](ZipEntry& e) { e.zip64 = true; }), data},
        {"CRC mismatch", with([](ZipEntry& e) { e.crc = 1234; }), std::nullopt},
        {"method 12", with([](ZipEntry& e) { e.method = 12; }), std::nullopt},
        {"encrypted", with([](ZipEntry& e) { e.flags = 1; }), std::nullopt},
        {"local header past the block", with([](ZipEntry& e) { e.local_offset = 100000; }), std::nullopt},
        {"local offset on no header", with([](ZipEntry& e) { e.local_offset = 5; }), std::nullopt},
        {"data past the block", with([](ZipEntry& e) { e.declared_compressed = 100000; }), std::nullopt},
        {"declared larger", with([&data](ZipEntry& e) { e.declared_uncompressed = data.size() + 1; }), std::nullopt},
        {"declared smaller", with([&data](ZipEntry& e) { e.declared_uncompressed = data.size() - 1; }), std::nullopt},
        {"stored, sizes differ", with([](ZipEntry& e) { e.deflate = false; e.declared_compressed = 10; }),
         std::nullopt},
        {"deflate flagged as stored", with([](ZipEntry& e) { e.method = 0; }), std::nullopt},
        {"stored flagged as deflate", with([](ZipEntry& e) { e.deflate = false; e.method = 8; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing optionals keeps an empty entry, which gives empty bytes, apart from an
        // unreadable one, which gives nullopt.
        EXPECT_EQ(ExtractOnly(c.entry), c.expected);
    }
}

TEST(ZipExtract, InflationBudgetCountsRepeats) {
    const Bytes zip = Zip({{"a", Repeat('a', 8)}, {"b", Repeat('b', 8)}});
    const ZipContainer container = ZipContainer::open(zip);
    EXPECT_TRUE(extract_zip_entry(container, "a", 16));
    // 8 + 8 reaches the budget of 16 exactly, which is allowed. The next read would make 24 and
    // throws, although "a" was extracted before: repeats are charged again.
    EXPECT_TRUE(extract_zip_entry(container, "b", 16));
    EXPECT_EQ(container.inflated_bytes(), 16u);
    ExpectThrowText<SkpParseError>([&] { extract_zip_entry(container, "a", 16); },
                                   "ZIP entry 'a' would exceed the 16-byte inflation budget of this file | "
                                   "stage=zip_extract");
    // Checks that give "nothing" come first: a missing entry never reaches the budget.
    EXPECT_EQ(extract_zip_entry(container, "missing", 16), std::nullopt);
}

// Overwrites `value` at `offset` of the bytes.
void Patch(Bytes& bytes, std::size_t offset, const Bytes& value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST(ZipDirectory, HostileCentralDirectories) {
    const std::vector<ZipEntry> entries = {{"one", Text("1")}, {"two", Text("2")}};
    const Bytes good = Zip(entries);
    // An end record without a comment is 22 bytes long and closes the file.
    const std::size_t end = good.size() - 22;
    // The directory offset is a little-endian field at byte 16 of the end record. Its two low
    // bytes are enough for a file this small.
    const std::size_t directory = good[end + 16] | (good[end + 17] << 8);
    struct Case {
        const char* name;
        Bytes image;
    };
    // Works on a copy of the good file, so each case carries a single defect.
    const auto patched = [&](std::size_t offset, const Bytes& value) {
        Bytes bytes = good;
        Patch(bytes, offset, value);
        return bytes;
    };
    ZipOptions too_many;
    too_many.declared_count = 3;
    ZipOptions offset_out;
    offset_out.declared_directory_offset = 60000;
    ZipOptions size_out;
    size_out.declared_directory_size = 60000;
    ZipOptions size_short;
    // Each directory record takes at least 46 fixed bytes and 3 for the name, 49 in all, so 50
    // bytes cannot hold two.
    size_short.declared_directory_size = 50;
    // A ZIP64 field declaring 8 bytes where three 8-byte values are due.
    ZipEntry wide{"z", Text("z")};
    wide.zip64 = true;
    Bytes short_zip64 = Zip({wide});
    const std::size_t wide_end = short_zip64.size() - 22;
    const std::size_t wide_directory = short_zip64[wide_end + 16] | (short_zip64[wide_end + 17] << 8);
    // Skips the 46 fixed bytes, the one-letter name and the two-byte tag of the extra field to
    // reach that field's length.
    Patch(short_zip64, wide_directory + 46 + 1 + 2, U16(8));
    // Each defect makes open itself fail with the same error, so no part of a broken directory can
    // be listed. Dropping the last byte leaves 21 of the 22 bytes of the end record, which then no
    // longer counts as one. Bytes 28 and 30 of a directory record hold the name and extra lengths,
    // and byte 4 of the end record holds the disk number.
    const std::vector<Case> cases = {
        {"count beyond the records", Zip(entries, too_many)},
        {"directory offset past the block", Zip(entries, offset_out)},
        {"directory size past the block", Zip(entries, size_out)},
        {"directory cut short", Zip(entries, size_short)},
        {"no end record", Bytes(good.begin(), good.end() - 1)},
        {"name length past the directory", patched(directory + 28, U16(60000))},
        {"extra length past the directory", patched(directory + 30, U16(60000))},
        {"record signature broken", patched(directory, Bytes{0x50, 0x4B, 0x09, 0x09})},
        {"multi-disk", patched(end + 4, U16(1))},
        {"ZIP64 field too short", short_zip64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectThrowText<SkpParseError>([&] { ZipContainer::open(c.image); }, kInvalid);
    }
}

TEST(ZipDirectory, EndRecordSearchAndZip64End) {
    ZipOptions longest;
    // 65535 is the most that the 16-bit comment length can declare. The end record then starts 22
    // + 65535 = 65557 bytes before the end of the file, the farthest back that the search must
    // look.
    longest.comment = std::string(65535, 'c');
    const Bytes commented = Zip({{"a", Text("a")}}, longest);
    EXPECT_EQ(extract_zip_entry(ZipContainer::open(commented), "a"), Text("a"));
    ZipOptions zip64;
    zip64.zip64_end = true;
    const Bytes wide = Zip({{"a", Text("a")}, {"b", Text("bb")}}, zip64);
    // A directory reached through the ZIP64 end record must give the same names, order and data as
    // a plain one.
    const ZipContainer container = ZipContainer::open(wide);
    EXPECT_EQ(container.entry_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(extract_zip_entry(container, "b"), Text("bb"));
}

}  // namespace
}  // namespace skp_test
