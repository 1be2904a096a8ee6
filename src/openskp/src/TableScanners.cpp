// Layer, material-name and definition scanners.
#include "openskp/TableScanners.h"

#include "openskp/EntityWalker.h"

#include "FlatTlv.h"

namespace openskp {
namespace {

using detail::FindBelow;
using detail::FlatTree;
using detail::kNoNode;
using detail::Tag;
using detail::TagCode;

// Collects layer names, material names and component definitions from TLV trees into maps keyed by
// numeric id. The work is done on flat trees, where a node's subtree is the index range from the
// node up to its end; the functions taking TlvNode lists flatten them and scan the full range. A
// definition takes its own fields from its direct children and its entities from the whole
// subtree. A repeated id overwrites the earlier entry.
constexpr std::size_t kGuidBytes = 16;

std::string AsString(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// The whole tree of a sibling list, as a range of the flat tree.
std::uint32_t EndOf(const FlatTree& tree) { return static_cast<std::uint32_t>(tree.size()); }

// Sets names[id of the first DC05 below] to the first `name_tag` payload below.
void ReadNamedEntry(const FlatTree& tree, std::uint32_t node, TagCode name_tag,
                    std::map<std::int64_t, std::string>& names) {
    const std::uint32_t block = FindBelow(tree, node, Tag("DC05"));
    const std::uint32_t name = FindBelow(tree, node, name_tag);
    // Without a name or a non-empty id block there is nothing to file the entry under, so it is
    // skipped.
    if (block == kNoNode || name == kNoNode || tree[block].payload.empty()) return;
    names[static_cast<std::int64_t>(read_block_id(tree[block].payload))] = AsString(tree[name].payload);
}

RawDefinition ReadDefinition(const FlatTree& tree, std::uint32_t node) {
    RawDefinition definition;
    // Visits direct children only, so the fields of a definition nested deeper are not mistaken
    // for this one's.
    detail::ForEachChild(tree, node, [&](std::uint32_t child) {
        const TagCode tag = tree[child].tag;
        const ByteView payload = tree[child].payload;
        // A payload of any other size leaves the guid as it was; 16 bytes become 32 hex digits.
        if (tag == Tag("7D15") && payload.size() == kGuidBytes) {
            definition.guid = hex_upper(payload);
        } else if (tag == Tag("7E15")) {
            definition.name = AsString(payload);
        } else if (tag == Tag("8315") && !payload.empty()) {
            // This flag is set by the value 2, whereas the two flags below are set by the value 1.
            definition.flag_c = read_varint(payload, 0, payload.size()) == 2;
        } else if (tag == Tag("581B")) {
            // The flags sit in records inside this payload, so it is split on the spot.
            detail::ForEachRecord(payload, [&](TagCode entry_tag, ByteView entry) {
                if (entry.empty()) return;
                const bool one = read_varint(entry, 0, entry.size()) == 1;
                if (entry_tag == Tag("5D1B")) definition.flag_a = one;
                if (entry_tag == Tag("5E1B")) definition.flag_b = one;
            });
        }
    });
    // The range starts after the definition's own node and ends with its subtree, which keeps
    // entities of the following siblings out.
    detail::ScanEntitiesFlat(tree, node + 1, tree[node].end, definition.entities);
    return definition;
}

}  // namespace

// Accepts an id block in two shapes: a nested DE 05 record with a four-byte length, or the bare
// value. Seven bytes with a stated length of 1 pass the check 1 <= 7 - 6, and the single byte at
// index 6 is read. If the length does not fit, the whole payload is read as the value.
std::uint64_t read_block_id(ByteView payload) {
    const std::uint64_t n = payload.size();
    // Requiring more than five bytes also keeps n - 6 below from wrapping around.
    if (n > 5 && payload[0] == 0xDE && payload[1] == 0x05) {
        const std::uint64_t inner = read_u32(payload, 2);
        if (inner <= n - 6) return read_varint(payload, 6, inner);
    }
    return read_varint(payload, 0, n);
}

void scan_layers(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& layer_names) {
    const FlatTree tree = detail::FlattenTree(nodes);
    detail::ScanLayersFlat(tree, 0, EndOf(tree), layer_names);
}

void scan_material_names(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& names_by_id) {
    const FlatTree tree = detail::FlattenTree(nodes);
    detail::ScanMaterialNamesFlat(tree, 0, EndOf(tree), names_by_id);
}

void scan_definitions(const std::vector<TlvNode>& nodes, std::map<std::int64_t, RawDefinition>& definitions) {
    const FlatTree tree = detail::FlattenTree(nodes);
    detail::ScanDefinitionsFlat(tree, 0, EndOf(tree), definitions);
}

namespace detail {

// Each scanner visits every node of the range in pre-order.
void ScanLayersFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                    std::map<std::int64_t, std::string>& layer_names) {
    // Since the range is in pre-order, a plain index loop also reaches "993A" nodes nested at any
    // depth.
    for (std::uint32_t node = first; node < last; ++node) {
        if (tree[node].tag != Tag("993A")) continue;
        // Layers have to be direct children of the "993A" node, whereas their id and name may lie
        // anywhere below the layer.
        ForEachChild(tree, node, [&](std::uint32_t layer) {
            if (tree[layer].tag == Tag("8C3C")) ReadNamedEntry(tree, layer, Tag("8D3C"), layer_names);
        });
    }
}

void ScanMaterialNamesFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                           std::map<std::int64_t, std::string>& names_by_id) {
    for (std::uint32_t node = first; node < last; ++node) {
        if (tree[node].tag == Tag("C832")) ReadNamedEntry(tree, node, Tag("CC32"), names_by_id);
    }
}

void ScanDefinitionsFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last,
                         std::map<std::int64_t, RawDefinition>& definitions) {
    for (std::uint32_t node = first; node < last; ++node) {
        if (tree[node].tag != Tag("7C15")) continue;
        RawDefinition definition = ReadDefinition(tree, node);
        // A definition without an id is discarded, as nothing could refer to it.
        if (const auto id = FlatEntityId(tree, node)) definitions[static_cast<std::int64_t>(*id)] = std::move(definition);
    }
}

}  // namespace detail
}  // namespace openskp
