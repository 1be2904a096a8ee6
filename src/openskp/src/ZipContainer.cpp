// Central-directory reader and entry extraction over zlib.
//
// Sections: locating and opening; lookup; extraction (limits, local header,
// stored and deflated data).
#include "openskp/ZipContainer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "CNumbers.h"
#include "openskp/ParseError.h"
#include "openskp/ReadBudget.h"

namespace openskp {
namespace {

// Finds a ZIP container inside a larger byte image, indexes its central directory and extracts
// single entries under size limits. Opening fixes the block at the first local header signature,
// locates the directory from the end of the data, parses its records and then builds the lookup
// indexes. Offsets read from the ZIP count from the start of that block, not of the image.
// Extraction looks a record up, applies the limits, and only then allocates, decodes and checks
// the CRC. A malformed directory or an exceeded limit throws, while an entry that is absent,
// unsupported or corrupt gives an empty result. The running total of extracted bytes lives in the
// container and is shared by successive extractions.
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kEndRecordSearch = 65557;  // end record plus the longest comment
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EndRecordSize = 56;
constexpr std::uint64_t kCentralRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;

[[noreturn]] void ThrowInvalid() { throw SkpParseError("Invalid ZIP container", ParseStage::zip_extract); }

bool HasSignature(ByteView block, std::uint64_t at, std::uint8_t third, std::uint8_t fourth) {
    return at <= block.size() && block.size() - at >= 4 && block[at] == 0x50 && block[at + 1] == 0x4B &&
           block[at + 2] == third && block[at + 3] == fourth;
}

// Whether [offset, offset + length) lies inside a range of `size` bytes.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Comparing with the remaining space avoids forming offset + length, which could wrap in 64
    // bits and appear to fit.
    return offset <= size && length <= size - offset;
}

std::uint64_t ReadU64(ByteView bytes, std::uint64_t offset) { return read_varint(bytes, offset, 8); }

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Searches backwards, since a comment of variable length may follow the end record. In a block of
// 100,000 bytes the search runs from 99,978 down to 34,443.
Directory ReadEndRecord(ByteView block) {
    const std::uint64_t m = block.size();
    if (m < kEndRecordSize) ThrowInvalid();
    const std::uint64_t lowest = m > kEndRecordSearch ? m - kEndRecordSearch : 0;
    std::uint64_t end = m - kEndRecordSize;
    while (!HasSignature(block, end, 0x05, 0x06)) {
        // Tested before the decrement, because `lowest` can be 0 and the unsigned position would
        // wrap.
        if (end == lowest) ThrowInvalid();
        --end;
    }
    if (read_u16(block, end + 4) != 0 || read_u16(block, end + 6) != 0) ThrowInvalid();  // multi-disk
    // The initializers follow the struct's order, not the record's: the offset at byte 16 comes
    // before the size at byte 12.
    Directory directory{read_u16(block, end + 10), read_u32(block, end + 16), read_u32(block, end + 12)};
    // All-ones values mark fields whose real value is in the ZIP64 record. If no locator directly
    // precedes the end record, they are taken literally, so 65,535 entries remains a possible
    // count.
    const bool saturated = directory.entries == 0xFFFF || directory.offset == 0xFFFFFFFF ||
                           directory.size == 0xFFFFFFFF || read_u16(block, end + 8) == 0xFFFF;
    if (saturated && end >= kZip64LocatorSize && HasSignature(block, end - kZip64LocatorSize, 0x06, 0x07)) {
        const std::uint64_t record = ReadU64(block, end - kZip64LocatorSize + 8);
        if (!Fits(record, kZip64EndRecordSize, end) || !HasSignature(block, record, 0x06, 0x06)) ThrowInvalid();
        directory = Directory{ReadU64(block, record + 32), ReadU64(block, record + 48), ReadU64(block, record + 40)};
    }
    if (!Fits(directory.offset, directory.size, m)) ThrowInvalid();
    // Each entry takes at least 46 bytes, so a 460-byte directory can declare at most 10. This
    // also bounds the later `reserve` by data that is really present.
    if (directory.entries > directory.size / kCentralRecordSize) ThrowInvalid();
    return directory;
}

// Applies the ZIP64 extended-information field to the saturated sizes and offset.
void ApplyZip64Extra(ByteView extra, ZipContainer::Record& record, bool wide_uncompressed, bool wide_compressed,
                     bool wide_offset) {
    std::uint64_t at = 0;
    // Each extra field has a 2-byte id and a 2-byte size before its data. The Fits check keeps
    // `at` within the span, so the subtraction cannot wrap; a tail under 4 bytes is ignored.
    while (extra.size() - at >= 4) {
        const std::uint16_t id = read_u16(extra, at);
        const std::uint16_t size = read_u16(extra, at + 2);
        if (!Fits(at + 4, size, extra.size())) ThrowInvalid();
        if (id == 0x0001) {
            const ByteView field = extra.subspan(static_cast<std::size_t>(at + 4), size);
            std::uint64_t f = 0;
            // The field holds only the saturated values, packed in this fixed order, so the cursor
            // moves only for values actually requested. If just the offset is saturated, it sits
            // at byte 0 of the field.
            auto next = [&](std::uint64_t& target) {
                if (!Fits(f, 8, field.size())) ThrowInvalid();
                target = ReadU64(field, f);
                f += 8;
            };
            if (wide_uncompressed) next(record.uncompressed_size);
            if (wide_compressed) next(record.compressed_size);
            if (wide_offset) next(record.local_header_offset);
            return;
        }
        at += 4 + size;
    }
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = detail::AsciiLower(c);
    return folded;
}

// Raw deflate into exactly `out.size()` bytes; false when the stream is bad,
// ends early or has more to give.
bool InflateExactly(ByteView in, Bytes& out) {
    z_stream stream{};
    // Negative window bits select raw deflate, because ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    std::uint8_t spare = 0;  // zlib needs a non-null output even for 0 bytes
    std::uint64_t in_done = 0;
    std::uint64_t out_done = 0;
    bool ended = false;
    while (true) {
        // zlib's counters are `uInt`, so larger buffers are handed over in pieces.
        const std::uint64_t in_chunk = std::min<std::uint64_t>(in.size() - in_done, UINT_MAX);
        const std::uint64_t out_chunk = std::min<std::uint64_t>(out.size() - out_done, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(in.data() + in_done);
        stream.avail_in = static_cast<uInt>(in_chunk);
        stream.next_out = out.empty() ? &spare : out.data() + out_done;
        stream.avail_out = static_cast<uInt>(out_chunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::uint64_t consumed = in_chunk - stream.avail_in;
        const std::uint64_t produced = out_chunk - stream.avail_out;
        in_done += consumed;
        out_done += produced;
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR alone is not fatal; the loop gives up once a call neither consumes nor
        // produces. That is how truncated input, or a stream with more data than `out` can take,
        // ends with `ended` still false.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (consumed == 0 && produced == 0)) break;
    }
    inflateEnd(&stream);
    // Both tests are needed: a stream may end properly yet yield fewer bytes than declared.
    return ended && out_done == out.size();
}

}  // namespace

// ---- Locating and opening --------------------------------------------------

ZipContainer ZipContainer::open(ByteView image) {
    const std::uint64_t n = image.size();
    if (n < 4) throw SkpParseError("No ZIP container found", ParseStage::zip_extract);
    std::optional<std::uint64_t> start;
    // Only starts within the signature window are tried, and the first match wins.
    for (std::uint64_t k = 0; k + 4 <= n && k < kZipSignatureWindow; ++k) {
        if (HasSignature(image, k, 0x03, 0x04)) {
            start = k;
            break;
        }
    }
    if (!start) throw SkpParseError("No ZIP container found", ParseStage::zip_extract);

    ZipContainer container;
    container.block_offset_ = *start;
    container.block_ = image.subspan(static_cast<std::size_t>(*start));
    const ByteView block = container.block_;
    const Directory directory = ReadEndRecord(block);
    const ByteView central = block.subspan(static_cast<std::size_t>(directory.offset),
                                           static_cast<std::size_t>(directory.size));
    std::uint64_t at = 0;
    container.records_.reserve(static_cast<std::size_t>(directory.entries));
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        // Each record must lie within the directory's declared size, not merely within the block.
        if (!Fits(at, kCentralRecordSize, central.size()) || !HasSignature(central, at, 0x01, 0x02)) ThrowInvalid();
        Record record;
        record.flags = read_u16(central, at + 8);
        record.method = read_u16(central, at + 10);
        record.crc32 = read_u32(central, at + 16);
        record.compressed_size = read_u32(central, at + 20);
        record.uncompressed_size = read_u32(central, at + 24);
        const std::uint64_t name_length = read_u16(central, at + 28);
        const std::uint64_t extra_length = read_u16(central, at + 30);
        const std::uint64_t comment_length = read_u16(central, at + 32);
        const std::uint32_t external = read_u32(central, at + 38);
        record.local_header_offset = read_u32(central, at + 42);
        const std::uint64_t variable = name_length + extra_length + comment_length;
        if (!Fits(at + kCentralRecordSize, variable, central.size())) ThrowInvalid();
        const auto name = central.subspan(static_cast<std::size_t>(at + kCentralRecordSize),
                                          static_cast<std::size_t>(name_length));
        record.name.assign(name.begin(), name.end());
        ApplyZip64Extra(central.subspan(static_cast<std::size_t>(at + kCentralRecordSize + name_length),
                                        static_cast<std::size_t>(extra_length)),
                        record, record.uncompressed_size == 0xFFFFFFFF, record.compressed_size == 0xFFFFFFFF,
                        record.local_header_offset == 0xFFFFFFFF);
        record.directory = (!record.name.empty() && record.name.back() == '/') || (external & kDosDirectoryAttribute);
        // Directories stay in `records_` but not in `names_`, so an index into one list is not
        // valid for the other.
        if (!record.directory) container.names_.push_back(record.name);
        container.records_.push_back(std::move(record));
        at += kCentralRecordSize + variable;
    }
    // Runs last because the indexes store positions in the finished lists.
    container.BuildIndexes();
    return container;
}

void ZipContainer::BuildIndexes() {
    // `try_emplace` keeps the first record when several names fold to the same text.
    for (std::size_t i = 0; i < records_.size(); ++i) first_record_by_folded_name_.try_emplace(Folded(records_[i].name), i);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
        // Names under five characters are left out along with those ending in lower-case ".xml".
        // Each candidate keeps its position in `names_`, which sorting would otherwise lose.
        if (name.size() >= 5 && !name.ends_with(".xml")) texture_candidates_.emplace_back(name, i);
    }
    std::sort(texture_candidates_.begin(), texture_candidates_.end());
    const std::size_t n = texture_candidates_.size();
    // Minimum tree with leaves at n to 2n - 1, node i covering 2i and 2i + 1, and slot 0 unused.
    // For positions 4, 0, 2 the leaves 3 to 5 hold 4, 0, 2, node 2 holds min(0, 2) = 0 and node 1
    // holds min(0, 4) = 0.
    smallest_position_tree_.assign(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i) smallest_position_tree_[n + i] = texture_candidates_[i].second;
    // Runs downwards so both children are filled before their parent.
    for (std::size_t i = n; i-- > 1;) {
        smallest_position_tree_[i] = std::min(smallest_position_tree_[2 * i], smallest_position_tree_[2 * i + 1]);
    }
}

// ---- Lookup ------------------------------------------------------------------

const ZipContainer::Record* ZipContainer::find(std::string_view name) const {
    // The result points into `records_`, so it must not outlive the container.
    const auto found = first_record_by_folded_name_.find(Folded(name));
    return found == first_record_by_folded_name_.end() ? nullptr : &records_[found->second];
}

// Returns the match that comes first in directory order, not in sorted order. Names sharing a
// prefix are adjacent once sorted, so two binary searches bound them and the tree gives the
// smallest list position between. Unlike `find`, the prefix comparison is case-sensitive.
const std::string* ZipContainer::first_non_xml_entry_under(std::string_view prefix) const {
    const auto begin = std::lower_bound(texture_candidates_.begin(), texture_candidates_.end(), prefix,
                                        [](const auto& candidate, std::string_view p) { return candidate.first < p; });
    const auto end = std::partition_point(begin, texture_candidates_.end(),
                                          [&](const auto& candidate) { return candidate.first.starts_with(prefix); });
    if (begin == end) return nullptr;
    // Smallest list position over the sorted range [lo, hi), bottom-up.
    const std::size_t n = texture_candidates_.size();
    std::size_t lo = static_cast<std::size_t>(begin - texture_candidates_.begin()) + n;
    std::size_t hi = static_cast<std::size_t>(end - texture_candidates_.begin()) + n;
    std::size_t best = names_.size();
    for (; lo < hi; lo /= 2, hi /= 2) {
        // An odd `lo` is a right child whose parent also covers a leaf outside the range, so it is
        // taken alone; an odd `hi` does the same for the node just before it. With n = 3 and the
        // last two candidates, lo = 4 and hi = 6 become 2 and 3, and node 2 answers for both.
        if (lo & 1) best = std::min(best, smallest_position_tree_[lo++]);
        if (hi & 1) best = std::min(best, smallest_position_tree_[--hi]);
    }
    return &names_[best];
}

// ---- Extraction --------------------------------------------------------------

std::optional<Bytes> extract_zip_entry(const ZipContainer& container, std::string_view name, std::uint64_t budget) {
    const ZipContainer::Record* record = container.find(name);
    if (record == nullptr || record->directory) return std::nullopt;
    const std::uint64_t u = record->uncompressed_size;
    const std::uint64_t c = record->compressed_size;
    if (u != 0) {
        if (u > kZipEntrySizeCeiling) {
            throw SkpParseError("ZIP entry '" + record->name + "' declares " + std::to_string(u) +
                                    " bytes uncompressed, exceeding the " + std::to_string(kZipEntrySizeCeiling) +
                                    "-byte safety ceiling",
                                ParseStage::zip_extract);
        }
        // Testing c == 0 first avoids a division by zero and rejects large output claimed from no
        // input. The quotient is truncated, so a ratio only fractionally above the maximum passes.
        if (u >= kZipRatioCheckedFrom && (c == 0 || u / c > kZipMaxRatio)) {
            throw SkpParseError("ZIP entry '" + record->name + "' declares an implausible compression ratio (" +
                                    std::to_string(u) + " bytes from " + std::to_string(c) +
                                    " bytes compressed) - likely a decompression bomb",
                                ParseStage::zip_extract);
        }
    }
    if ((record->flags & kEncryptedFlag) != 0) return std::nullopt;
    if (record->method != 0 && record->method != 8) return std::nullopt;
    // Stored data is copied unchanged, so its two sizes must agree.
    if (record->method == 0 && c != u) return std::nullopt;

    const ByteView block = container.block_;
    const std::uint64_t local = record->local_header_offset;
    if (!Fits(local, kLocalHeaderSize, block.size()) || !HasSignature(block, local, 0x03, 0x04)) return std::nullopt;
    // The name and extra lengths come from the local header, since they may differ from those in
    // the central directory.
    const std::uint64_t data = local + kLocalHeaderSize + read_u16(block, local + 26) + read_u16(block, local + 28);
    if (!Fits(data, c, block.size())) return std::nullopt;

    // The first test keeps the subtraction from wrapping when a call passes a budget below what is
    // already used. With a budget of 100 and 70 used, an entry of 40 exceeds the remaining 30 and
    // throws.
    if (container.inflated_ > budget || u > budget - container.inflated_) {
        throw SkpParseError("ZIP entry '" + record->name + "' would exceed the " + std::to_string(budget) +
                                "-byte inflation budget of this file",
                            ParseStage::zip_extract);
    }
    charge_read_cost(u, ParseStage::zip_extract);
    // Counted before decoding, so an entry that then fails still uses up budget, and extracting
    // the same entry twice counts twice.
    container.inflated_ += u;
    const ByteView compressed = block.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(c));
    Bytes bytes(static_cast<std::size_t>(u));
    if (record->method == 0) {
        // An empty vector may have a null data pointer, which `memcpy` must not receive even for 0
        // bytes.
        if (u != 0) std::memcpy(bytes.data(), compressed.data(), static_cast<std::size_t>(u));
    } else if (!InflateExactly(compressed, bytes)) {
        return std::nullopt;
    }
    // Checks the decoded bytes against the directory's CRC. For an empty entry the computed value
    // is 0.
    if (crc32_z(0, bytes.data(), bytes.size()) != record->crc32) return std::nullopt;
    return bytes;
}

}  // namespace openskp
