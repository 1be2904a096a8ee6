// A TLV tree laid out flat for the scanners: the nodes of a record in
// pre-order in one vector, each node's descendants being the nodes after it up
// to its `end`, payloads viewing the bytes the tree was built from. The
// model data of a large file holds millions of records; built this way they
// cost no allocation apiece, and a search below a node is a walk over a slice.
// The scanners read these trees; their TlvNode forms (Tlv.h) flatten a tree
// and read the flat one, so both give the same results.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "openskp/ByteReader.h"
#include "openskp/RawParsed.h"
#include "openskp/Tlv.h"
#include "openskp/Transforms.h"

namespace openskp::detail {

// The two tag bytes in file order, the first high: "F601" is 0xF601.
using TagCode = std::uint16_t;

consteval TagCode Tag(const char (&text)[5]) {
    const auto digit = [](char c) -> unsigned {
        return c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : throw "not hex";
    };
    return static_cast<TagCode>(digit(text[0]) << 12 | digit(text[1]) << 8 | digit(text[2]) << 4 | digit(text[3]));
}

struct FlatNode {
    std::uint64_t offset = 0;  // first header byte, in the bytes the tree was built from
    std::uint64_t length = 0;  // the record's payload length
    ByteView payload;          // a leaf's bytes; empty for a node with children
    std::uint32_t end = 0;     // one past the node's last descendant
    TagCode tag = 0;
};

using FlatTree = std::vector<FlatNode>;
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

inline bool HasChildren(const FlatTree& tree, std::uint32_t node) { return tree[node].end > node + 1; }

// Calls `visit(index)` for each node of the sibling list [first, last).
template <class Visit>
void ForEachSibling(const FlatTree& tree, std::uint32_t first, std::uint32_t last, Visit&& visit) {
    for (std::uint32_t i = first; i < last; i = tree[i].end) visit(i);
}
template <class Visit>
void ForEachChild(const FlatTree& tree, std::uint32_t node, Visit&& visit) {
    ForEachSibling(tree, node + 1, tree[node].end, visit);
}

// The records of [start, end) of `image` appended to `tree`, with the checks,
// errors and read-budget charges of parse_tlv_tree (so a flat tree is refused
// exactly where a TlvNode tree would be).
void BuildFlatTree(ByteView image, std::uint64_t start, std::uint64_t end, FlatTree& tree);
// A TlvNode list as a flat tree viewing its payloads (`nodes` must outlive it).
FlatTree FlattenTree(const std::vector<TlvNode>& nodes);
FlatTree FlattenTree(const TlvNode& root);
// The TlvNode list of the sibling list [first, last), payloads copied.
std::vector<TlvNode> MaterializeTree(const FlatTree& tree, std::uint32_t first, std::uint32_t last);

// First node with the tag among [first, last) (pre-order); kNoNode when none.
std::uint32_t FindFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last, TagCode tag);
// First node with the tag below `node`, as find_tlv over its children.
inline std::uint32_t FindBelow(const FlatTree& tree, std::uint32_t node, TagCode tag) {
    return FindFlat(tree, node + 1, tree[node].end, tag);
}
// tlv_entity_id of the node.
std::optional<std::uint64_t> FlatEntityId(const FlatTree& tree, std::uint32_t node);

// Calls `visit(tag, payload)` for the records of one flat level of `bytes`, as
// split_tlv finds them, without copying.
template <class Visit>
void ForEachRecord(ByteView bytes, Visit&& visit) {
    constexpr std::uint64_t kHeader = 6;
    const std::uint64_t end = bytes.size();
    for (std::uint64_t position = 0; end - position >= kHeader;) {
        const std::uint64_t length = read_u32(bytes, position + 2);
        if (length > (end - position) - kHeader) break;
        const TagCode tag = static_cast<TagCode>(bytes[position] << 8 | bytes[position + 1]);
        visit(tag, bytes.subspan(static_cast<std::size_t>(position + kHeader), static_cast<std::size_t>(length)));
        position += kHeader + length;
    }
}

// The scanners over a flat tree; see EntityWalker.h, TableScanners.h and
// Transforms.h for what each reads. Ranges are sibling lists.
void ScanEntitiesFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last, RawEntities& entities);
void ScanLayersFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                    std::map<std::int64_t, std::string>& layer_names);
void ScanMaterialNamesFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                           std::map<std::int64_t, std::string>& names_by_id);
void ScanDefinitionsFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                         std::map<std::int64_t, RawDefinition>& definitions);
// With `keep` false the positions are charged but not kept (nothing will look
// them up).
void ScanVertexPositionsFlat(const FlatTree& tree, std::uint32_t root, VertexPositions& positions, bool keep);
void ScanInstanceTransformsFlat(const FlatTree& tree, std::uint32_t root, InstanceTransforms& transforms);

}  // namespace openskp::detail
