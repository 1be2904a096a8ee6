// The ZIP container of a newer .skp image: found by its first local-header
// signature at offsets 0 to 4095, read through our own central-directory
// reader over the block [k, n) of the image (never copied; the image must
// outlive the container), entries inflated with zlib under safety limits
// decided on the declared sizes before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openskp/ByteReader.h"

namespace openskp {

inline constexpr std::uint64_t kZipEntrySizeCeiling = 17179869184;    // 16 GiB; equal passes
inline constexpr std::uint64_t kZipRatioCheckedFrom = 1048576;        // ratio tested from 1 MiB
inline constexpr std::uint64_t kZipMaxRatio = 1000;                   // integer quotient u / c
inline constexpr std::uint64_t kZipInflationBudget = 4294967296;      // bytes inflated per parse
inline constexpr std::uint64_t kZipSignatureWindow = 4096;            // signature offsets 0 .. 4095

class ZipContainer {
public:
    // One central-directory record, as declared (ZIP64 fields applied).
    struct Record {
        std::string name;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint64_t local_header_offset = 0;  // from the block's start
        std::uint32_t crc32 = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        bool directory = false;  // name ends in "/" or the DOS directory attribute 0x10
    };

    // Finds the signature and reads the central directory. Throws SkpParseError
    // (stage zip_extract) "No ZIP container found" (fewer than 4 bytes or no
    // signature at 0 .. 4095) or "Invalid ZIP container" (no end record in the
    // last 22 .. 65557 bytes, a multi-disk archive, or any directory record,
    // name or ZIP64 field outside the block).
    static ZipContainer open(ByteView image);

    // Names of the non-directory entries, in central-directory order.
    const std::vector<std::string>& entry_names() const { return names_; }
    // The first record whose name equals `name` ignoring ASCII case; null when
    // none. Constant time (a table built at opening).
    const Record* find(std::string_view name) const;
    // The first entry name, in list order, that starts with `prefix`, is at
    // least 5 bytes long and does not end in ".xml" (a material's texture
    // fallback); null when none. Logarithmic time, so that many materials in a
    // large container cost no more than their number times a lookup.
    const std::string* first_non_xml_entry_under(std::string_view prefix) const;
    // Where the block starts in the image.
    std::uint64_t block_offset() const { return block_offset_; }
    // Bytes inflated so far through this container, repeats included.
    std::uint64_t inflated_bytes() const { return inflated_; }

private:
    friend std::optional<Bytes> extract_zip_entry(const ZipContainer&, std::string_view, std::uint64_t);
    ZipContainer() = default;

    void BuildIndexes();

    ByteView block_;
    std::uint64_t block_offset_ = 0;
    std::vector<Record> records_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> first_record_by_folded_name_;
    // Entries that may stand in for a texture, sorted by name, with their list
    // positions; a segment tree of the smallest list position over the sorted order.
    std::vector<std::pair<std::string_view, std::size_t>> texture_candidates_;
    std::vector<std::size_t> smallest_position_tree_;
    mutable std::uint64_t inflated_ = 0;
};

// The entry's bytes (an empty vector for an empty entry), or nothing when it is
// missing, a directory, encrypted, of a method other than 0 (stored) or 8
// (deflated), its local header or data lie outside the block, the data do not
// give exactly the declared size, or the CRC-32 differs. Throws SkpParseError
// (stage zip_extract) before allocating when the declared size passes the
// ceiling ("ZIP entry '<name>' declares <u> bytes uncompressed, exceeding the
// 17179869184-byte safety ceiling"), the ratio ("ZIP entry '<name>' declares an
// implausible compression ratio (<u> bytes from <c> bytes compressed) - likely a
// decompression bomb") or the container's inflation budget ("ZIP entry '<name>'
// would exceed the <budget>-byte inflation budget of this file").
std::optional<Bytes> extract_zip_entry(const ZipContainer& container, std::string_view name,
                                       std::uint64_t budget = kZipInflationBudget);

}  // namespace openskp
