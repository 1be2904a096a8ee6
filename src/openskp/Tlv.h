// Tag-length-value records of the model data: a 2-byte tag (handled as its
// 4-character upper-case hex text in file order, "F601"), a u32 length and the
// payload. Container tags nest complete records; everything else is a leaf.
// Trees own copies of their payloads and outlive the image they came from.
// Container records nest at most kMaxTlvNesting levels; a deeper one throws
// std::runtime_error "tlv nesting too deep", so every walk over a tree stays
// within that many frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openskp/ByteReader.h"

namespace openskp {

inline constexpr std::uint32_t kMaxTlvNesting = 256;
inline constexpr const char* kTlvNestingTooDeep = "tlv nesting too deep";

struct TlvNode {
    std::uint64_t offset = 0;  // first header byte, in the image the tree was built from
    std::uint64_t length = 0;  // the record's payload length
    std::string tag;
    std::vector<TlvNode> children;  // records of a container's payload, in file order
    Bytes payload;                  // a leaf's bytes; empty for a node with children
};

struct TlvEntry {
    std::string tag;
    Bytes payload;
};

// What a tree holds as the read budget counts it (ReadBudget.h): per node two
// node sizes (the node and its vector's growth) and its payload bytes.
std::uint64_t tlv_tree_cost(const std::vector<TlvNode>& nodes);
std::uint64_t tlv_tree_cost(const TlvNode& node);

// Whether the tag text is one of the 36 container tags.
bool is_container_tag(std::string_view tag);

// Records in [start, end) of the image. A record running past the range ends
// the list (earlier ones kept); fewer than 6 trailing bytes are ignored.
// start > end or end > size: std::out_of_range "invalid TLV range". Every node
// is charged to the thread's read budget as tlv_tree_cost counts it (ReadTooLarge).
std::vector<TlvNode> parse_tlv_tree(ByteView image, std::uint64_t start, std::uint64_t end);
// One flat level of records over the whole bytes; no tag is a container.
std::vector<TlvEntry> split_tlv(ByteView bytes);

// First node with the tag in pre-order (a node before its children, children
// before the next sibling); null when none. Pointers into `nodes`.
const TlvNode* find_tlv(const std::vector<TlvNode>& nodes, std::string_view tag);
// Appends every node with the tag, in the same pre-order.
void collect_tlv(const std::vector<TlvNode>& nodes, std::string_view tag, std::vector<const TlvNode*>& out);

// The entity id of a node: from a direct "DE05" child (non-empty payload) or a
// "DC05" child holding a fitting inner DE05 record, first child first; else
// the same search below each child in turn, depth first. None when nothing gives one.
std::optional<std::uint64_t> tlv_entity_id(const TlvNode& node);
// A "DC05" payload's id bytes: the inner DE05 record's bytes when it fits,
// else the whole payload.
ByteView tlv_id_bytes(ByteView payload);
// Upper-case hex, two digits per byte in byte order.
std::string hex_upper(ByteView bytes);
// The tag text of the two bytes at `offset` (both must be in bounds).
std::string tag_text(ByteView image, std::uint64_t offset);

}  // namespace openskp
