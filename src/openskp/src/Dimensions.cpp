// The linear dimension scan.
#include "openskp/Dimensions.h"

#include <cstring>

#include "NumericFields.h"

namespace openskp {
namespace {

constexpr std::uint64_t kHeaderSize = 6;
constexpr std::uint64_t kMinimumDimensionPayload = 40;
// Records the scan's splits may examine: this many per byte of model data plus
// a fixed allowance. Real data hold few dimension records with short lists, and
// a carpet of nested headers costs one record per header; but a hostile file can
// align false headers so that each re-splits one long list (quadratic time).
// Past the budget the scan stops and keeps what it found.
constexpr std::uint64_t kScanRecordsPerByte = 4;
constexpr std::uint64_t kScanRecordAllowance = 1u << 20;

// Records left to the scan's splits.
struct SplitBudget {
    std::uint64_t left = 0;
    bool exhausted = false;
};

enum Tag : std::uint16_t {
    kDimension = 23500,
    kFirstPoint = 23501,
    kSecondPoint = 23502,
    kFirstVector = 23503,
    kSecondVector = 23504,
    kScalar = 23506,
    kPointBody = 21000,
    kPointMode = 21001,
    kExplicitPoint = 21002,
    kVertexReference = 21003,
    kReferenceBody = 21500,
    kVertexId = 21501,
    kPlacementKey = 21502,
};

// The strict split, counting each record against `budget` when one is given;
// an exhausted budget gives an empty list.
std::vector<NumericTlv> SplitWithin(ByteView bytes, SplitBudget* budget) {
    std::vector<NumericTlv> list;
    const std::uint64_t size = bytes.size();
    std::uint64_t p = 0;
    while (p < size) {
        if (size - p < kHeaderSize) return {};
        const std::uint16_t tag = read_u16(bytes, p);
        const std::uint64_t length = read_u32(bytes, p + 2);
        if (tag == 0 || length > size - p - kHeaderSize) return {};
        if (budget != nullptr) {
            if (budget->left == 0) {
                budget->exhausted = true;
                return {};
            }
            --budget->left;
        }
        list.push_back(NumericTlv{tag, bytes.subspan(static_cast<std::size_t>(p + kHeaderSize),
                                                     static_cast<std::size_t>(length))});
        p += kHeaderSize + length;
    }
    return list;
}

// The offset of the next dimension header (bytes CC 5B with a fitting length
// of at least the minimum payload) at or after `from`; the size when none.
std::uint64_t NextDimensionHeader(ByteView data, std::uint64_t from) {
    const std::uint64_t size = data.size();
    for (std::uint64_t h = from; h + 1 < size;) {
        const void* found = std::memchr(data.data() + h, 0xCC, static_cast<std::size_t>(size - 1 - h));
        if (found == nullptr) break;
        h = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) - data.data());
        if (data[h + 1] == 0x5B && size - h >= kHeaderSize) {
            const std::uint64_t length = read_u32(data, h + 2);
            if (length >= kMinimumDimensionPayload && length <= size - h - kHeaderSize) return h;
        }
        ++h;
    }
    return size;
}

std::optional<Triple> ResolvePoint(const VertexPositions& positions, const InstanceTransforms& transforms,
                                   std::optional<ByteView> payload, SplitBudget* budget) {
    if (!payload) return std::nullopt;
    const auto body_entry = detail::FirstNumeric(SplitWithin(*payload, budget), kPointBody);
    if (!body_entry) return std::nullopt;
    const auto body = SplitWithin(body_entry->payload, budget);
    const auto mode = detail::FirstNumeric(body, kPointMode);
    if (mode && mode->payload.size() == 4 && read_u32(mode->payload, 0) == 1) {
        return detail::TripleOf(detail::FirstNumeric(body, kExplicitPoint));
    }
    const auto reference = detail::FirstNumeric(body, kVertexReference);
    if (!reference) return std::nullopt;
    const auto reference_body = detail::FirstNumeric(SplitWithin(reference->payload, budget), kReferenceBody);
    if (!reference_body) return std::nullopt;
    const auto list = SplitWithin(reference_body->payload, budget);
    const auto vertex = detail::FirstNumeric(list, kVertexId);
    if (!vertex) return std::nullopt;
    const auto position = positions.find(hex_upper(vertex->payload));
    if (position == positions.end()) return std::nullopt;
    if (const auto key = detail::FirstNumeric(list, kPlacementKey); key && !key->payload.empty()) {
        const std::uint64_t n = key->payload[0];
        if (n >= 1 && n + 1 <= key->payload.size()) {
            const auto transform = transforms.find(hex_upper(key->payload.subspan(1, static_cast<std::size_t>(n))));
            if (transform != transforms.end() && !transform->second.empty()) {
                return transform_point(transform->second, position->second);
            }
        }
    }
    return position->second;
}

}  // namespace

bool may_hold_linear_dimensions(ByteView model_data) {
    return NextDimensionHeader(model_data, 0) < model_data.size();
}

std::vector<NumericTlv> split_numeric_tlv(ByteView bytes) { return SplitWithin(bytes, nullptr); }

std::optional<Triple> resolve_dimension_point(const VertexPositions& positions, const InstanceTransforms& transforms,
                                              std::optional<ByteView> payload) {
    return ResolvePoint(positions, transforms, payload, nullptr);
}

std::vector<RawLinearDimension> scan_linear_dimensions(ByteView data, const VertexPositions& positions,
                                                       const InstanceTransforms& transforms) {
    std::vector<RawLinearDimension> dimensions;
    const std::uint64_t size = data.size();
    SplitBudget budget{size * kScanRecordsPerByte + kScanRecordAllowance};
    for (std::uint64_t h = NextDimensionHeader(data, 0); h < size && !budget.exhausted;
         h = NextDimensionHeader(data, h + 1)) {
        const std::uint64_t length = read_u32(data, h + 2);
        const auto list = SplitWithin(
            data.subspan(static_cast<std::size_t>(h + kHeaderSize), static_cast<std::size_t>(length)), &budget);
        const auto first = detail::FirstNumeric(list, kFirstPoint);
        const auto second = detail::FirstNumeric(list, kSecondPoint);
        if (!first || !second) continue;
        const auto start = ResolvePoint(positions, transforms, first->payload, &budget);
        const auto end = ResolvePoint(positions, transforms, second->payload, &budget);
        if (!start || !end || budget.exhausted) continue;
        RawLinearDimension dimension;
        dimension.start = *start;
        dimension.end = *end;
        dimension.first_vector = detail::TripleOf(detail::FirstNumeric(list, kFirstVector));
        dimension.second_vector = detail::TripleOf(detail::FirstNumeric(list, kSecondVector));
        if (const auto scalar = detail::FirstNumeric(list, kScalar); scalar && scalar->payload.size() == 8) {
            dimension.scalar = read_f64(scalar->payload, 0);
        }
        dimensions.push_back(std::move(dimension));
    }
    return dimensions;
}

}  // namespace openskp
