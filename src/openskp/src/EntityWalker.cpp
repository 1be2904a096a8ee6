// The entity walker and the property and texture-block readers.
#include "openskp/EntityWalker.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "openskp/ReadBudget.h"

#include "FlatTlv.h"
#include "IdOrderedMaps.h"

namespace openskp {
namespace {

using detail::FindBelow;
using detail::FlatEntityId;
using detail::FlatTree;
using detail::ForEachRecord;
using detail::MaterializeTree;
using detail::ForEachChild;
using detail::Tag;
using detail::TagCode;
using detail::kNoNode;

// An ordered map's node as the read budget counts it: links, key and the
// allocator's header (the value's size comes on top).
constexpr std::uint64_t kEntryCost = 64;

// 2 tag bytes plus a 4-byte length.
constexpr std::uint64_t kHeaderSize = 6;
constexpr std::size_t kTripleBytes = 24;
constexpr std::size_t kTransformNumbers = 13;
constexpr std::size_t kTransformBytes = kTransformNumbers * 8;
constexpr std::size_t kGuidBytes = 16;
constexpr std::size_t kTextureBlockBytes = 72;

// Tags whose payload ScanPropertyRange walks as further records. Other tags are stepped over
// whole, apart from the name and value records it reads.
constexpr std::array<std::string_view, 7> kPropertyContainers = {"DD05", "B036", "B136", "B236",
                                                                 "B336", "B536", "A438"};

// An empty payload gives none, not 0, so callers can tell a missing number from a zero. More than
// 8 bytes throws std::overflow_error out of read_varint, and nothing in this file catches it.
std::optional<std::uint64_t> Varint(ByteView payload) {
    if (payload.empty()) return std::nullopt;
    return read_varint(payload, 0, payload.size());
}

// The 64 bits are reinterpreted, not sign-extended from the payload's width: eight FF bytes give
// -1, but a single FF gives 255.
std::optional<std::int64_t> SignedVarint(ByteView payload) {
    const auto value = Varint(payload);
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// Callers check for at least 24 bytes first; a shorter payload would throw from read_f64 and end
// the whole scan.
Triple ReadTriple(ByteView payload) {
    return Triple{read_f64(payload, 0), read_f64(payload, 8), read_f64(payload, 16)};
}

// The result points into `entries`, so it is valid only while that vector lives unchanged.
const TlvEntry* FirstEntry(const std::vector<TlvEntry>& entries, std::string_view tag) {
    for (const TlvEntry& entry : entries) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

std::string AsString(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// The payload of the first node with the tag below `node`; none when there is none.
std::optional<ByteView> PayloadBelow(const FlatTree& tree, std::uint32_t node, TagCode tag) {
    const std::uint32_t found = FindBelow(tree, node, tag);
    if (found == kNoNode) return std::nullopt;
    return tree[found].payload;
}

void ScanVertex(const FlatTree& tree, std::uint32_t node, RawEntities& entities) {
    const auto id = FlatEntityId(tree, node);
    const auto position = PayloadBelow(tree, node, Tag("C509"));
    // A vertex is stored only when complete. Bytes after the first 24 are ignored.
    if (!id || !position || position->size() < kTripleBytes) return;
    detail::AssignById(entities.vertices, static_cast<std::int64_t>(*id), ReadTriple(*position));
}

void ScanEdge(const FlatTree& tree, std::uint32_t node, RawEntities& entities) {
    const auto id = FlatEntityId(tree, node);
    if (!id) return;
    const auto key = static_cast<std::int64_t>(*id);
    RawEdge edge;
    // Missing or empty end records leave that end as none, and the edge is still stored under its
    // id.
    if (const auto start = PayloadBelow(tree, node, Tag("B90B"))) edge.start_vertex = SignedVarint(*start);
    if (const auto end = PayloadBelow(tree, node, Tag("BA0B"))) edge.end_vertex = SignedVarint(*end);
    detail::AssignById(entities.edges, key, edge);
    ForEachChild(tree, node, [&](std::uint32_t data) {
        if (tree[data].tag != Tag("D007")) return;
        ForEachChild(tree, data, [&](std::uint32_t field) {
            const ByteView payload = tree[field].payload;
            if (tree[field].tag == Tag("D307") && !payload.empty()) {
                // The whole first byte is kept as the edge's flags, whereas faces and placements
                // reduce the same record to its lowest bit.
                detail::AssignById(entities.edge_flags, key, std::int32_t{payload[0]});
            }
        });
    });
}

// DC05 > DD05 > B136 > B236 > 1027, the first entry of each level; then the
// front ("1127") and back ("1227") blocks.
void ReadFaceTextures(ByteView block, RawFace& face) {
    std::vector<TlvEntry> entries = split_tlv(block);
    for (const std::string_view tag : {"DD05", "B136", "B236", "1027"}) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const TlvEntry& entry) { return entry.tag == tag; });
        if (found == entries.end()) return;
        // `found` points into `entries`, which the next statement replaces, so the payload moves
        // to a local that outlives the record. A level missing on the way down returns before
        // either texture is touched.
        const Bytes payload = std::move(found->payload);
        entries = split_tlv(payload);
    }
    face.front_texture = read_texture_block(entries, "1127");
    face.back_texture = read_texture_block(entries, "1227");
}

// The uses of a loop: every "A00F" below it with both an edge and an orientation.
std::vector<RawLoopUse> ReadLoop(const FlatTree& tree, std::uint32_t loop) {
    std::vector<RawLoopUse> result;
    // Nodes lie in pre-order and `end` is one past a node's subtree, so stepping by one from loop
    // + 1 visits descendants at every depth, not just direct children.
    for (std::uint32_t use = loop + 1; use < tree[loop].end; ++use) {
        if (tree[use].tag != Tag("A00F")) continue;
        std::optional<std::int64_t> edge;
        std::optional<std::int64_t> orientation;
        ForEachRecord(tree[use].payload, [&](TagCode tag, ByteView payload) {
            if (tag == Tag("A10F") && !payload.empty()) edge = SignedVarint(payload);
            // Zero means forward: payload 00 gives 1, payload 01 gives -1. A later record with the
            // same tag overwrites the earlier value.
            if (tag == Tag("A20F") && !payload.empty()) orientation = *Varint(payload) == 0 ? 1 : -1;
        });
        if (edge && orientation) result.push_back(RawLoopUse{*edge, *orientation});
    }
    return result;
}

void ScanFace(const FlatTree& tree, std::uint32_t node, RawEntities& entities) {
    const auto id = FlatEntityId(tree, node);
    if (!id) return;
    RawFace face;
    if (const auto normal = PayloadBelow(tree, node, Tag("AD0D")); normal && normal->size() >= kTripleBytes) {
        face.normal = ReadTriple(*normal);
    }
    if (const std::uint32_t loops = FindBelow(tree, node, Tag("AE0D")); loops != kNoNode) {
        // This also steps node by node, so a "9411" nested inside another one becomes a loop of
        // its own as well.
        for (std::uint32_t loop = loops + 1; loop < tree[loops].end; ++loop) {
            if (tree[loop].tag != Tag("9411")) continue;
            auto uses = ReadLoop(tree, loop);
            // A loop without a single complete use is dropped, so stored loops are never empty.
            if (!uses.empty()) face.loops.push_back(std::move(uses));
        }
    }
    ForEachChild(tree, node, [&](std::uint32_t child) {
        if (tree[child].tag == Tag("D007")) {
            ForEachChild(tree, child, [&](std::uint32_t field) {
                const TagCode tag = tree[field].tag;
                const ByteView payload = tree[field].payload;
                if (tag == Tag("D107")) {
                    // The id is assigned only when the payload holds one, so an empty record can't
                    // clear an id read earlier.
                    if (auto material = SignedVarint(payload)) face.front_material_id = material;
                } else if (tag == Tag("D307") && !payload.empty()) {
                    // Only bit 0 counts: a byte of 3 hides the face, a byte of 2 does not.
                    face.hidden = (payload[0] & 1) != 0;
                } else if (tag == Tag("DC05")) {
                    ReadFaceTextures(payload, face);
                }
            });
        } else if (tree[child].tag == Tag("AF0D") && !tree[child].payload.empty()) {
            face.back_material_id = SignedVarint(tree[child].payload);
        }
    });
    // A face's size depends on its loops, so it is charged after they are read. Capacity is
    // counted rather than size, since that is what the vectors hold, and the charge comes before
    // the face is stored.
    std::uint64_t cost = sizeof(RawFace) + kEntryCost;
    for (const auto& loop : face.loops) cost += 2 * sizeof(loop) + sizeof(RawLoopUse) * loop.capacity();
    charge_read_cost(cost, ParseStage::tlv_walk);
    detail::AssignById(entities.faces, static_cast<std::int64_t>(*id), std::move(face));
}

void ScanPlacement(const FlatTree& tree, std::uint32_t node, RawEntities& entities) {
    RawInstance instance;
    instance.record_offset = tree[node].offset;
    // Only a payload of exactly 16 bytes is taken, giving 32 hex digits; with another length the
    // field keeps its default.
    if (const auto guid = PayloadBelow(tree, node, Tag("6819")); guid && guid->size() == kGuidBytes) {
        instance.definition_guid = hex_upper(*guid);
    }
    if (const auto definition = PayloadBelow(tree, node, Tag("6719"))) {
        instance.definition_id = SignedVarint(*definition);
    }
    if (const auto name = PayloadBelow(tree, node, Tag("6519"))) instance.name = AsString(*name);
    // At least 13 * 8 = 104 bytes are needed and only the first 104 are read. A shorter record
    // adds no numbers, so the transform is never partly filled.
    if (const auto transform = PayloadBelow(tree, node, Tag("6619")); transform && transform->size() >= kTransformBytes) {
        for (std::size_t i = 0; i < kTransformNumbers; ++i) instance.transform.push_back(read_f64(*transform, i * 8));
    }
    // ScanEntitiesFlat doesn't descend into a placement, so the records below it reach the result
    // only through this copy, not as entities of the surrounding list.
    instance.children = MaterializeTree(tree, node + 1, tree[node].end);
    ForEachChild(tree, node, [&](std::uint32_t data) {
        if (tree[data].tag != Tag("D007")) return;
        ForEachChild(tree, data, [&](std::uint32_t field) {
            const TagCode tag = tree[field].tag;
            const ByteView payload = tree[field].payload;
            if (tag == Tag("D107")) {
                if (auto material = SignedVarint(payload)) instance.material_id = material;
            } else if (tag == Tag("D207")) {
                // The layer number is kept as decimal text: bytes 0C 01 read as 268 and become
                // "268".
                if (auto layer = Varint(payload)) instance.layer = std::to_string(*layer);
            } else if (tag == Tag("DC05")) {
                scan_properties(payload, instance.properties);
            } else if (tag == Tag("D307") && !payload.empty()) {
                instance.hidden = (payload[0] & 1) != 0;
            }
        });
    });
    // The copied children, the entry (twice, for the vector's growth) and its texts.
    std::uint64_t cost = tlv_tree_cost(instance.children) + 2 * sizeof(RawInstance) + 2 * kEntryCost +
                         instance.name.size() + instance.definition_guid.size();
    for (const auto& [key, value] : instance.properties) cost += kEntryCost + key.size() + value.size();
    charge_read_cost(cost, ParseStage::tlv_walk);
    entities.instances.push_back(std::move(instance));
}

// Walks the records in [begin, end) and recurses into containers. `key` is shared by reference
// across all levels, so a name read in one container can be paired with a value that follows in
// another.
void ScanPropertyRange(ByteView payload, std::uint64_t begin, std::uint64_t end, std::string& key,
                       std::map<std::string, std::string>& properties, std::uint32_t level) {
    std::uint64_t p = begin;
    // p never passes `end`, because each length is checked before p moves, so the subtraction
    // can't wrap. Fewer than 6 bytes left over are ignored.
    while (end - p >= kHeaderSize) {
        const std::string tag = tag_text(payload, p);
        const std::uint64_t length = read_u32(payload, p + 2);
        // An overlong record ends only this range: properties found so far stay, and the caller
        // goes on after the container.
        if (length > (end - p) - kHeaderSize) return;
        // The top level is 1, so a complete record at level 257 throws. This bounds the recursion
        // on nested containers.
        if (level > kMaxTlvNesting) throw std::runtime_error(kTlvNestingTooDeep);
        const std::uint64_t body = p + kHeaderSize;
        // The text is copied only when called, so records that are neither name nor value cost no
        // copy.
        const auto text = [&] {
            const auto bytes = payload.subspan(static_cast<std::size_t>(body), static_cast<std::size_t>(length));
            return std::string(bytes.begin(), bytes.end());
        };
        if (std::find(kPropertyContainers.begin(), kPropertyContainers.end(), tag) != kPropertyContainers.end()) {
            ScanPropertyRange(payload, body, body + length, key, properties, level + 1);
        } else if (tag == "B636") {
            // A second name before any value replaces the first.
            key = text();
        } else if (tag == "AD38" && !key.empty()) {
            // Clearing the name lets it take one value only: name "a", value "1", value "2" stores
            // a = "1" and skips "2". A name that comes again later with a new value overwrites the
            // stored one.
            properties[key] = text();
            key.clear();
        }
        p = body + length;
    }
}

}  // namespace

void scan_entities(const std::vector<TlvNode>& nodes, RawEntities& entities) {
    const FlatTree tree = detail::FlattenTree(nodes);
    detail::ScanEntitiesFlat(tree, 0, static_cast<std::uint32_t>(tree.size()), entities);
}

void scan_properties(ByteView payload, std::map<std::string, std::string>& properties) {
    // The name starts empty on each call, so one left without a value in this payload can't pair
    // with a value in the next.
    std::string key;
    ScanPropertyRange(payload, 0, payload.size(), key, properties, 1);
}

// Descends from `tag` through "1327" to "1527", taking the first match at each level, and gives
// none when a level is missing or the numbers are not exactly 72 bytes, nine doubles. `middle` and
// `inner` stay named locals because the entry pointers point into them.
std::optional<TextureBlock> read_texture_block(const std::vector<TlvEntry>& entries, std::string_view tag) {
    const TlvEntry* outer = FirstEntry(entries, tag);
    if (outer == nullptr) return std::nullopt;
    const auto middle = split_tlv(outer->payload);
    const TlvEntry* placement = FirstEntry(middle, "1327");
    if (placement == nullptr) return std::nullopt;
    const auto inner = split_tlv(placement->payload);
    const TlvEntry* numbers = FirstEntry(inner, "1527");
    if (numbers == nullptr || numbers->payload.size() != kTextureBlockBytes) return std::nullopt;
    TextureBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = read_f64(numbers->payload, i * 8);
    return block;
}

namespace detail {

// Visits the siblings in [first, last) and hands the four entity tags to their own readers. Other
// nodes with children are searched recursively, so entities are found inside wrapper records of
// any tag, while an entity nested in a vertex, edge or face is not collected separately.
void ScanEntitiesFlat(const FlatTree& tree, std::uint32_t first, std::uint32_t last, RawEntities& entities) {
    detail::ForEachSibling(tree, first, last, [&](std::uint32_t node) {
        const TagCode tag = tree[node].tag;
        if (tag == Tag("C409")) {
            // Vertices and edges have a fixed cost, so they are charged before reading, even when
            // the record then proves incomplete and is dropped. Faces and placements charge
            // themselves once their size is known.
            charge_read_cost(kEntryCost + sizeof(Triple), ParseStage::tlv_walk);
            ScanVertex(tree, node, entities);
        } else if (tag == Tag("B80B")) {
            charge_read_cost(2 * kEntryCost + sizeof(RawEdge), ParseStage::tlv_walk);  // the edge and its flags
            ScanEdge(tree, node, entities);
        } else if (tag == Tag("AC0D")) {
            ScanFace(tree, node, entities);
        } else if (tag == Tag("6419")) {
            ScanPlacement(tree, node, entities);
        } else if (detail::HasChildren(tree, node)) {
            ScanEntitiesFlat(tree, node + 1, tree[node].end, entities);
        }
    });
}

}  // namespace detail
}  // namespace openskp
