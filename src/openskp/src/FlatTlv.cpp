// Building, flattening and searching flat TLV trees.
#include "FlatTlv.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "openskp/ReadBudget.h"

namespace openskp::detail {
namespace {

// Parses nested records of a 2-byte tag, a 4-byte length and a payload into one pre-order vector,
// and converts between that form and TlvNode lists. BuildFlatTree checks the range, reserves room
// from CountTree's estimate, and lets BuildLevel append a node per record, recursing where the tag
// is a container. A node's `end` is filled in after its descendants are appended, so searches and
// conversions are plain index walks. Leaf payloads are views, so the source bytes must outlive the
// tree.
constexpr std::uint64_t kHeaderSize = 6;
// What parse_tlv_tree charges per node (Tlv.cpp), so that both kinds of tree
// are refused alike.
constexpr std::uint64_t kNodeCost = sizeof(TlvNode) + 32;

constexpr std::array<TagCode, 36> kContainerTags = {
    Tag("0F01"), Tag("F401"), Tag("F601"), Tag("F701"), Tag("F801"), Tag("F901"), Tag("D007"), Tag("C409"),
    Tag("B80B"), Tag("AC0D"), Tag("AE0D"), Tag("9411"), Tag("9511"), Tag("8813"), Tag("8913"), Tag("8A13"),
    Tag("8B13"), Tag("8C13"), Tag("8D13"), Tag("9013"), Tag("9713"), Tag("7C15"), Tag("7017"), Tag("7117"),
    Tag("6419"), Tag("4C1D"), Tag("401F"), Tag("D430"), Tag("D530"), Tag("C832"), Tag("983A"), Tag("993A"),
    Tag("8C3C"), Tag("8D3C"), Tag("384A"), Tag("2C4C")};

// One bit per tag code.
using TagSet = std::array<std::uint64_t, 1024>;

constexpr TagSet kContainerSet = [] {
    // The tag's upper ten bits pick one of 1024 words and its lower six a bit, so any 16-bit tag
    // indexes within the array: 0xF601 is word 984, bit 1.
    TagSet set{};
    for (const TagCode tag : kContainerTags) set[tag >> 6] |= std::uint64_t{1} << (tag & 63);
    return set;
}();

bool IsContainer(TagCode tag) { return (kContainerSet[tag >> 6] >> (tag & 63) & 1) != 0; }

// The length field of the header at `position`; the caller has checked that
// the header lies within the bytes.
std::uint64_t HeaderLength(ByteView image, std::uint64_t position) {
    // Skips the tag and reads little-endian: 10 02 00 00 is 528. Widening each byte first keeps a
    // top byte of 0x80 or more from turning into a negative int when shifted.
    const std::uint8_t* p = image.data() + position + 2;
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
}

// Tags are read high byte first, unlike the lengths, to match the codes made by Tag().
TagCode TagAt(ByteView image, std::uint64_t offset) {
    return static_cast<TagCode>(image[static_cast<std::size_t>(offset)] << 8 |
                                image[static_cast<std::size_t>(offset + 1)]);
}

// The code of a tag text; texts not made by tag_text give codes no scanner asks for.
TagCode CodeOf(const std::string& text) {
    if (text.size() != 4) return 0;
    unsigned code = 0;
    for (const char c : text) {
        const unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : 0;
        code = code << 4 | digit;
    }
    return static_cast<TagCode>(code);
}

// Both counting and building stay within [start, end), which lies within the image.
std::uint64_t CountLevel(ByteView image, std::uint64_t start, std::uint64_t end) {
    std::uint64_t count = 0;
    // `position` never passes `end`, so the subtraction cannot wrap. Fewer than six bytes left
    // over end the level without an error, as does a length that overruns it.
    for (std::uint64_t position = start; end - position >= kHeaderSize; ++count) {
        const std::uint64_t length = HeaderLength(image, position);
        if (length > (end - position) - kHeaderSize) break;
        position += kHeaderSize + length;
    }
    return count;
}

// The nodes BuildLevel makes of [start, end), counted no deeper than it may go.
std::uint64_t CountTree(ByteView image, std::uint64_t start, std::uint64_t end, std::uint32_t level) {
    // Past the nesting limit the count is cut off, not refused; the result only sizes a
    // reservation, and BuildLevel does the refusing.
    if (level > kMaxTlvNesting) return 0;
    std::uint64_t count = 0;
    for (std::uint64_t position = start; end - position >= kHeaderSize; ++count) {
        const std::uint64_t length = HeaderLength(image, position);
        if (length > (end - position) - kHeaderSize) break;
        const std::uint64_t body = position + kHeaderSize;
        if (length > 0 && IsContainer(TagAt(image, position))) count += CountTree(image, body, body + length, level + 1);
        position = body + length;
    }
    return count;
}

std::uint32_t IndexOf(std::size_t size) {
    // The size kNoNode itself is refused too, since as an index it would read as "no node"; below
    // it the cast loses nothing.
    if (size >= kNoNode) throw ReadTooLarge(ParseStage::tlv_walk);
    return static_cast<std::uint32_t>(size);
}

// The order of checks and charges is ParseLevel's (Tlv.cpp).
void BuildLevel(ByteView image, std::uint64_t start, std::uint64_t end, std::uint32_t level, FlatTree& tree) {
    const std::uint64_t count = CountLevel(image, start, end);
    // Only a level that holds at least one whole record can be too deep; a container body at the
    // limit with no such record passes and becomes a leaf payload.
    if (count > 0 && level > kMaxTlvNesting) throw std::runtime_error(kTlvNestingTooDeep);
    // The whole level is paid for before its first node is appended, so an oversized one is
    // refused before it takes memory.
    charge_read_cost(count * kNodeCost, ParseStage::tlv_walk);
    std::uint64_t position = start;
    while (end - position >= kHeaderSize) {
        const std::uint64_t length = HeaderLength(image, position);
        if (length > (end - position) - kHeaderSize) break;
        // Kept as an index, not a reference, because appending descendants may move the vector's
        // storage.
        const std::uint32_t index = IndexOf(tree.size());
        const TagCode tag = TagAt(image, position);
        tree.push_back(FlatNode{position, length, {}, 0, tag});
        const std::uint64_t body = position + kHeaderSize;
        if (length > 0 && IsContainer(tag)) BuildLevel(image, body, body + length, level + 1, tree);
        // Nothing appended since this node means it is a leaf, and that includes a container tag
        // whose body held no whole record: a 4-byte body is too short for a header and is kept as
        // payload. Only leaves pay for their bytes, so nested payloads are not charged again at
        // every level.
        if (tree.size() == index + 1u && length > 0) {
            charge_read_cost(length, ParseStage::tlv_walk);
            tree[index].payload = image.subspan(static_cast<std::size_t>(body), static_cast<std::size_t>(length));
        }
        // A leaf at index 3 gets end 4; a node at 3 with two leaf children gets 6. Sibling walks
        // jump to this value, so it must be past the node itself.
        tree[index].end = IndexOf(tree.size());
        position = body + length;
    }
}

// Appends the node before its children to keep pre-order, then closes `end` as BuildLevel does.
// The payload views the TlvNode's own bytes.
void FlattenInto(const TlvNode& node, FlatTree& tree) {
    const std::uint32_t index = IndexOf(tree.size());
    tree.push_back(FlatNode{node.offset, node.length, node.payload, 0, CodeOf(node.tag)});
    for (const TlvNode& child : node.children) FlattenInto(child, tree);
    tree[index].end = IndexOf(tree.size());
}

// The id a single child gives directly, if any (DirectId of Tlv.cpp).
std::optional<std::uint64_t> DirectId(const FlatNode& child) {
    if (child.tag == Tag("DE05") && !child.payload.empty()) {
        return read_varint(child.payload, 0, child.payload.size());
    }
    // DC05 is not a container tag, so a record inside it is still raw payload and its header is
    // decoded here.
    if (child.tag == Tag("DC05")) {
        const ByteView p = child.payload;
        // More than five bytes means a full header is present, so the subtraction below cannot
        // wrap. For DE 05 02 00 00 00 and two more bytes, the inner length 2 fits the 8 - 6 bytes
        // left.
        if (p.size() > 5 && p[0] == 0xDE && p[1] == 0x05) {
            const std::uint64_t inner = read_u32(p, 2);
            if (inner <= p.size() - kHeaderSize) return read_varint(p, kHeaderSize, inner);
        }
    }
    return std::nullopt;
}

}  // namespace

// Appends to whatever `tree` already holds; `end` values count from the start of the vector, not
// of this range. After a throw the nodes added so far remain, some with `end` still 0, so such a
// tree must not be walked.
void BuildFlatTree(ByteView image, std::uint64_t start, std::uint64_t end, FlatTree& tree) {
    if (start > end || end > image.size()) throw std::out_of_range("invalid TLV range");
    // Reserved at once, but never past what the budget could pay for: a
    // record of more nodes is refused while it is built.
    const std::uint64_t nodes = std::min(CountTree(image, start, end, 1), read_cost_left() / kNodeCost);
    tree.reserve(tree.size() + static_cast<std::size_t>(nodes));
    BuildLevel(image, start, end, 1, tree);
}

FlatTree FlattenTree(const std::vector<TlvNode>& nodes) {
    FlatTree tree;
    for (const TlvNode& node : nodes) FlattenInto(node, tree);
    return tree;
}

FlatTree FlattenTree(const TlvNode& root) {
    FlatTree tree;
    FlattenInto(root, tree);
    return tree;
}

std::vector<TlvNode> MaterializeTree(const FlatTree& tree, std::uint32_t first, std::uint32_t last) {
    std::size_t count = 0;
    // A first pass over the siblings alone gives the exact size to reserve.
    ForEachSibling(tree, first, last, [&](std::uint32_t) { ++count; });
    std::vector<TlvNode> nodes;
    nodes.reserve(count);
    ForEachSibling(tree, first, last, [&](std::uint32_t i) {
        const FlatNode& flat = tree[i];
        const std::uint8_t tag[2] = {static_cast<std::uint8_t>(flat.tag >> 8), static_cast<std::uint8_t>(flat.tag)};
        // The children are the slice from i + 1 to the node's end, which is empty for a leaf and
        // so stops the recursion.
        nodes.push_back(TlvNode{flat.offset, flat.length, hex_upper(tag), MaterializeTree(tree, i + 1, flat.end),
                                Bytes(flat.payload.begin(), flat.payload.end())});
    });
    return nodes;
}

std::uint32_t FindFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last, TagCode tag) {
    // Steps by one instead of jumping to `end`, so descendants are searched too: a match deep
    // inside an early sibling wins over a later sibling's own tag.
    for (std::uint32_t i = first; i < last; ++i) {
        if (tree[i].tag == tag) return i;
    }
    return kNoNode;
}

std::optional<std::uint64_t> FlatEntityId(const FlatTree& tree, std::uint32_t node) {
    // All direct children are tried before any is descended into, so a shallow id wins over a
    // deeper one even when the deeper one comes earlier in the file.
    for (std::uint32_t i = node + 1; i < tree[node].end; i = tree[i].end) {
        if (auto id = DirectId(tree[i])) return id;
    }
    for (std::uint32_t i = node + 1; i < tree[node].end; i = tree[i].end) {
        if (auto id = FlatEntityId(tree, i)) return id;
    }
    return std::nullopt;
}

}  // namespace openskp::detail
