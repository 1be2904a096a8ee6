// The entity walker and the property and texture-block readers.
#include "openskp/EntityWalker.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "openskp/ReadBudget.h"

namespace openskp {
namespace {

// An ordered map's node as the read budget counts it: links, key and the
// allocator's header (the value's size comes on top).
constexpr std::uint64_t kEntryCost = 64;

constexpr std::uint64_t kHeaderSize = 6;
constexpr std::size_t kTripleBytes = 24;
constexpr std::size_t kTransformNumbers = 13;
constexpr std::size_t kTransformBytes = kTransformNumbers * 8;
constexpr std::size_t kGuidBytes = 16;
constexpr std::size_t kTextureBlockBytes = 72;

constexpr std::array<std::string_view, 7> kPropertyContainers = {"DD05", "B036", "B136", "B236",
                                                                 "B336", "B536", "A438"};

std::optional<std::uint64_t> Varint(const Bytes& payload) {
    if (payload.empty()) return std::nullopt;
    return read_varint(payload, 0, payload.size());
}

std::optional<std::int64_t> SignedVarint(const Bytes& payload) {
    const auto value = Varint(payload);
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

Triple ReadTriple(const Bytes& payload) {
    return Triple{read_f64(payload, 0), read_f64(payload, 8), read_f64(payload, 16)};
}

const TlvEntry* FirstEntry(const std::vector<TlvEntry>& entries, std::string_view tag) {
    for (const TlvEntry& entry : entries) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void ScanVertex(const TlvNode& node, RawEntities& entities) {
    const auto id = tlv_entity_id(node);
    const TlvNode* position = find_tlv(node.children, "C509");
    if (!id || position == nullptr || position->payload.size() < kTripleBytes) return;
    entities.vertices[static_cast<std::int64_t>(*id)] = ReadTriple(position->payload);
}

void ScanEdge(const TlvNode& node, RawEntities& entities) {
    const auto id = tlv_entity_id(node);
    if (!id) return;
    const auto key = static_cast<std::int64_t>(*id);
    RawEdge edge;
    if (const TlvNode* start = find_tlv(node.children, "B90B")) edge.start_vertex = SignedVarint(start->payload);
    if (const TlvNode* end = find_tlv(node.children, "BA0B")) edge.end_vertex = SignedVarint(end->payload);
    entities.edges[key] = edge;
    for (const TlvNode& data : node.children) {
        if (data.tag != "D007") continue;
        for (const TlvNode& field : data.children) {
            if (field.tag == "D307" && !field.payload.empty()) entities.edge_flags[key] = field.payload[0];
        }
    }
}

// DC05 > DD05 > B136 > B236 > 1027, the first entry of each level; then the
// front ("1127") and back ("1227") blocks.
void ReadFaceTextures(const Bytes& block, RawFace& face) {
    std::vector<TlvEntry> entries = split_tlv(block);
    for (const std::string_view tag : {"DD05", "B136", "B236", "1027"}) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const TlvEntry& entry) { return entry.tag == tag; });
        if (found == entries.end()) return;
        const Bytes payload = std::move(found->payload);
        entries = split_tlv(payload);
    }
    face.front_texture = read_texture_block(entries, "1127");
    face.back_texture = read_texture_block(entries, "1227");
}

std::vector<RawLoopUse> ReadLoop(const TlvNode& loop) {
    std::vector<const TlvNode*> uses;
    collect_tlv(loop.children, "A00F", uses);
    std::vector<RawLoopUse> result;
    for (const TlvNode* use : uses) {
        std::optional<std::int64_t> edge;
        std::optional<std::int64_t> orientation;
        for (const TlvEntry& entry : split_tlv(use->payload)) {
            if (entry.tag == "A10F" && !entry.payload.empty()) edge = SignedVarint(entry.payload);
            if (entry.tag == "A20F" && !entry.payload.empty()) orientation = *Varint(entry.payload) == 0 ? 1 : -1;
        }
        if (edge && orientation) result.push_back(RawLoopUse{*edge, *orientation});
    }
    return result;
}

void ScanFace(const TlvNode& node, RawEntities& entities) {
    const auto id = tlv_entity_id(node);
    if (!id) return;
    RawFace face;
    if (const TlvNode* normal = find_tlv(node.children, "AD0D"); normal && normal->payload.size() >= kTripleBytes) {
        face.normal = ReadTriple(normal->payload);
    }
    if (const TlvNode* loops = find_tlv(node.children, "AE0D")) {
        std::vector<const TlvNode*> loop_nodes;
        collect_tlv(loops->children, "9411", loop_nodes);
        for (const TlvNode* loop : loop_nodes) {
            auto uses = ReadLoop(*loop);
            if (!uses.empty()) face.loops.push_back(std::move(uses));
        }
    }
    for (const TlvNode& child : node.children) {
        if (child.tag == "D007") {
            for (const TlvNode& field : child.children) {
                if (field.tag == "D107") {
                    if (auto material = SignedVarint(field.payload)) face.front_material_id = material;
                } else if (field.tag == "D307" && !field.payload.empty()) {
                    face.hidden = (field.payload[0] & 1) != 0;
                } else if (field.tag == "DC05") {
                    ReadFaceTextures(field.payload, face);
                }
            }
        } else if (child.tag == "AF0D" && !child.payload.empty()) {
            face.back_material_id = SignedVarint(child.payload);
        }
    }
    std::uint64_t cost = sizeof(RawFace) + kEntryCost;
    for (const auto& loop : face.loops) cost += 2 * sizeof(loop) + sizeof(RawLoopUse) * loop.capacity();
    charge_read_cost(cost, ParseStage::tlv_walk);
    entities.faces[static_cast<std::int64_t>(*id)] = std::move(face);
}

void ScanPlacement(const TlvNode& node, RawEntities& entities) {
    RawInstance instance;
    instance.record_offset = node.offset;
    if (const TlvNode* guid = find_tlv(node.children, "6819"); guid && guid->payload.size() == kGuidBytes) {
        instance.definition_guid = hex_upper(guid->payload);
    }
    if (const TlvNode* definition = find_tlv(node.children, "6719")) {
        instance.definition_id = SignedVarint(definition->payload);
    }
    if (const TlvNode* name = find_tlv(node.children, "6519")) instance.name = AsString(name->payload);
    if (const TlvNode* transform = find_tlv(node.children, "6619");
        transform && transform->payload.size() >= kTransformBytes) {
        for (std::size_t i = 0; i < kTransformNumbers; ++i) {
            instance.transform.push_back(read_f64(transform->payload, i * 8));
        }
    }
    instance.children = node.children;
    for (const TlvNode& data : node.children) {
        if (data.tag != "D007") continue;
        for (const TlvNode& field : data.children) {
            if (field.tag == "D107") {
                if (auto material = SignedVarint(field.payload)) instance.material_id = material;
            } else if (field.tag == "D207") {
                if (auto layer = Varint(field.payload)) instance.layer = std::to_string(*layer);
            } else if (field.tag == "DC05") {
                scan_properties(field.payload, instance.properties);
            } else if (field.tag == "D307" && !field.payload.empty()) {
                instance.hidden = (field.payload[0] & 1) != 0;
            }
        }
    }
    // The copied children, the entry (twice, for the vector's growth) and its texts.
    std::uint64_t cost = tlv_tree_cost(instance.children) + 2 * sizeof(RawInstance) + 2 * kEntryCost +
                         instance.name.size() + instance.definition_guid.size();
    for (const auto& [key, value] : instance.properties) cost += kEntryCost + key.size() + value.size();
    charge_read_cost(cost, ParseStage::tlv_walk);
    entities.instances.push_back(std::move(instance));
}

void ScanPropertyRange(ByteView payload, std::uint64_t begin, std::uint64_t end, std::string& key,
                       std::map<std::string, std::string>& properties, std::uint32_t level) {
    std::uint64_t p = begin;
    while (end - p >= kHeaderSize) {
        const std::string tag = tag_text(payload, p);
        const std::uint64_t length = read_u32(payload, p + 2);
        if (length > (end - p) - kHeaderSize) return;
        if (level > kMaxTlvNesting) throw std::runtime_error(kTlvNestingTooDeep);
        const std::uint64_t body = p + kHeaderSize;
        const auto text = [&] {
            const auto bytes = payload.subspan(static_cast<std::size_t>(body), static_cast<std::size_t>(length));
            return std::string(bytes.begin(), bytes.end());
        };
        if (std::find(kPropertyContainers.begin(), kPropertyContainers.end(), tag) != kPropertyContainers.end()) {
            ScanPropertyRange(payload, body, body + length, key, properties, level + 1);
        } else if (tag == "B636") {
            key = text();
        } else if (tag == "AD38" && !key.empty()) {
            properties[key] = text();
            key.clear();
        }
        p = body + length;
    }
}

}  // namespace

void scan_entities(const std::vector<TlvNode>& nodes, RawEntities& entities) {
    for (const TlvNode& node : nodes) {
        if (node.tag == "C409") {
            charge_read_cost(kEntryCost + sizeof(Triple), ParseStage::tlv_walk);
            ScanVertex(node, entities);
        } else if (node.tag == "B80B") {
            charge_read_cost(2 * kEntryCost + sizeof(RawEdge), ParseStage::tlv_walk);  // the edge and its flags
            ScanEdge(node, entities);
        } else if (node.tag == "AC0D") {
            ScanFace(node, entities);
        } else if (node.tag == "6419") {
            ScanPlacement(node, entities);
        } else if (!node.children.empty()) {
            scan_entities(node.children, entities);
        }
    }
}

void scan_properties(ByteView payload, std::map<std::string, std::string>& properties) {
    std::string key;
    ScanPropertyRange(payload, 0, payload.size(), key, properties, 1);
}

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

}  // namespace openskp
