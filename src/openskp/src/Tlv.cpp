// TLV trees, flat splits, finders and entity ids.
#include "openskp/Tlv.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "openskp/ReadBudget.h"

namespace openskp {
namespace {

// Parses and searches TLV data: a two-byte tag, a four-byte length, then the body. Tags are
// handled as four uppercase hex digits. parse_tlv_tree recurses into the container tags listed
// here, charging the read budget as it goes, while split_tlv splits a single level. The finders
// and id readers then work on the resulting nodes. A tag missing from this list has its body kept
// as raw payload, and the array size must be raised along with any new tag.
constexpr std::array<std::string_view, 36> kContainerTags = {
    "0F01", "F401", "F601", "F701", "F801", "F901", "D007", "C409", "B80B", "AC0D", "AE0D", "9411",
    "9511", "8813", "8913", "8A13", "8B13", "8C13", "8D13", "9013", "9713", "7C15", "7017", "7117",
    "6419", "4C1D", "401F", "D430", "D530", "C832", "983A", "993A", "8C3C", "8D3C", "384A", "2C4C"};

constexpr std::uint64_t kHeaderSize = 6;
// A node in its parent's vector (reserved exactly) and the heap blocks of its
// own vectors.
constexpr std::uint64_t kNodeCost = sizeof(TlvNode) + 32;

// How many records ParseLevel finds in [start, end), without keeping them.
std::uint64_t CountLevel(ByteView image, std::uint64_t start, std::uint64_t end) {
    // Needs start <= end, as the subtraction is unsigned. The stop conditions have to mirror
    // ParseLevel, or the charge and the reservation would not match the nodes built.
    std::uint64_t count = 0;
    for (std::uint64_t position = start; end - position >= kHeaderSize; ++count) {
        const std::uint64_t length = read_u32(image, position + 2);
        if (length > (end - position) - kHeaderSize) break;
        position += kHeaderSize + length;
    }
    return count;
}

std::vector<TlvNode> ParseLevel(ByteView image, std::uint64_t start, std::uint64_t end, std::uint32_t level) {
    std::vector<TlvNode> nodes;
    // Reserved exactly, so that a level of millions of records never holds a
    // vector twice its size while it grows.
    const std::uint64_t count = CountLevel(image, start, end);
    // Raised only if this level really holds records, so a container at the limit whose body does
    // not split is still kept as payload.
    if (count > 0 && level > kMaxTlvNesting) throw std::runtime_error(kTlvNestingTooDeep);
    // Charged before the reservation, so a level that exceeds the budget fails ahead of the
    // allocation.
    charge_read_cost(count * kNodeCost, ParseStage::tlv_walk);
    nodes.reserve(static_cast<std::size_t>(count));
    std::uint64_t position = start;
    while (end - position >= kHeaderSize) {
        const std::uint64_t length = read_u32(image, position + 2);
        if (length > (end - position) - kHeaderSize) break;
        TlvNode node;
        node.offset = position;
        node.length = length;
        node.tag = tag_text(image, position);
        const std::uint64_t body = position + kHeaderSize;
        if (length > 0 && is_container_tag(node.tag)) {
            node.children = ParseLevel(image, body, body + length, level + 1);
        }
        // A container whose body yields no records falls back to keeping its bytes. When it does
        // yield some, leftover bytes are not stored: of a 9-byte body with one 7-byte record, the
        // last 2 appear in neither children nor payload.
        if (node.children.empty() && length > 0) {
            charge_read_cost(length, ParseStage::tlv_walk);
            node.payload.assign(image.begin() + static_cast<std::ptrdiff_t>(body),
                                image.begin() + static_cast<std::ptrdiff_t>(body + length));
        }
        nodes.push_back(std::move(node));
        position = body + length;
    }
    return nodes;
}

// Depth-first in document order: a match inside an earlier node is found before a later sibling.
// The pointer refers into nodes and lasts as long as they stay unchanged.
const TlvNode* FindIn(const std::vector<TlvNode>& nodes, std::string_view tag) {
    for (const TlvNode& node : nodes) {
        if (node.tag == tag) return &node;
        if (const TlvNode* found = FindIn(node.children, tag)) return found;
    }
    return nullptr;
}

// The id a single child gives directly, if any.
std::optional<std::uint64_t> DirectId(const TlvNode& child) {
    if (child.tag == "DE05" && !child.payload.empty()) {
        return read_varint(child.payload, 0, child.payload.size());
    }
    if (child.tag == "DC05") {
        const Bytes& p = child.payload;
        // A "DC05" payload counts only in its wrapped form; unlike read_block_id, this does not
        // fall back to the bare value, and the search moves on to other nodes.
        if (p.size() > 5 && p[0] == 0xDE && p[1] == 0x05) {
            const std::uint64_t inner = read_u32(p, 2);
            if (inner <= p.size() - kHeaderSize) return read_varint(p, kHeaderSize, inner);
        }
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t tlv_tree_cost(const std::vector<TlvNode>& nodes) {
    std::uint64_t cost = 0;
    for (const TlvNode& node : nodes) cost += tlv_tree_cost(node);
    return cost;
}

// Adds up to what ParseLevel charges for the same tree, one node cost each plus the payload bytes,
// so a copied subtree is metered alike.
std::uint64_t tlv_tree_cost(const TlvNode& node) {
    return kNodeCost + node.payload.size() + tlv_tree_cost(node.children);
}

bool is_container_tag(std::string_view tag) {
    return std::find(kContainerTags.begin(), kContainerTags.end(), tag) != kContainerTags.end();
}

// The two bytes are written in file order: F4 01 gives "F401". The caller must make sure both
// exist at the offset.
std::string tag_text(ByteView image, std::uint64_t offset) {
    return hex_upper(image.subspan(static_cast<std::size_t>(offset), 2));
}

std::vector<TlvNode> parse_tlv_tree(ByteView image, std::uint64_t start, std::uint64_t end) {
    // ParseLevel relies on this check, since its unsigned subtractions need an ordered range
    // within the image.
    if (start > end || end > image.size()) throw std::out_of_range("invalid TLV range");
    return ParseLevel(image, start, end, 1);
}

// Each entry owns a copy of its payload, so the result does not depend on the input bytes. A
// length that runs past the end stops the split and keeps the entries before it.
std::vector<TlvEntry> split_tlv(ByteView bytes) {
    std::vector<TlvEntry> entries;
    std::uint64_t position = 0;
    const std::uint64_t end = bytes.size();
    while (end - position >= kHeaderSize) {
        const std::uint64_t length = read_u32(bytes, position + 2);
        if (length > (end - position) - kHeaderSize) break;
        const auto body = bytes.subspan(static_cast<std::size_t>(position + kHeaderSize),
                                        static_cast<std::size_t>(length));
        entries.push_back(TlvEntry{tag_text(bytes, position), Bytes(body.begin(), body.end())});
        position += kHeaderSize + length;
    }
    return entries;
}

const TlvNode* find_tlv(const std::vector<TlvNode>& nodes, std::string_view tag) { return FindIn(nodes, tag); }

// Appends to out in document order and also descends into matches, so a match nested in another is
// collected too.
void collect_tlv(const std::vector<TlvNode>& nodes, std::string_view tag, std::vector<const TlvNode*>& out) {
    for (const TlvNode& node : nodes) {
        if (node.tag == tag) out.push_back(&node);
        collect_tlv(node.children, tag, out);
    }
}

// Checks the direct children for an id before going deeper, so an id at this level beats one
// nested inside an earlier sibling.
std::optional<std::uint64_t> tlv_entity_id(const TlvNode& node) {
    for (const TlvNode& child : node.children) {
        if (auto id = DirectId(child)) return id;
    }
    for (const TlvNode& child : node.children) {
        if (auto id = tlv_entity_id(child)) return id;
    }
    return std::nullopt;
}

// Returns the inside of a wrapped id, or the whole payload if the wrapper is absent or its length
// does not fit. Either way it is a view into the caller's bytes.
ByteView tlv_id_bytes(ByteView payload) {
    if (payload.size() > 5 && payload[0] == 0xDE && payload[1] == 0x05) {
        const std::uint64_t inner = read_u32(payload, 2);
        if (inner <= payload.size() - kHeaderSize) {
            return payload.subspan(kHeaderSize, static_cast<std::size_t>(inner));
        }
    }
    return payload;
}

std::string hex_upper(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace openskp
