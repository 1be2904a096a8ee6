// Layer, material-name and definition scanners.
#include "openskp/TableScanners.h"

#include "openskp/EntityWalker.h"

namespace openskp {
namespace {

constexpr std::size_t kGuidBytes = 16;

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sets names[id of the first DC05 below] to the first `name_tag` payload below.
void ReadNamedEntry(const TlvNode& node, const char* name_tag, std::map<std::int64_t, std::string>& names) {
    const TlvNode* block = find_tlv(node.children, "DC05");
    const TlvNode* name = find_tlv(node.children, name_tag);
    if (block == nullptr || name == nullptr || block->payload.empty()) return;
    names[static_cast<std::int64_t>(read_block_id(block->payload))] = AsString(name->payload);
}

RawDefinition ReadDefinition(const TlvNode& node) {
    RawDefinition definition;
    for (const TlvNode& child : node.children) {
        if (child.tag == "7D15" && child.payload.size() == kGuidBytes) {
            definition.guid = hex_upper(child.payload);
        } else if (child.tag == "7E15") {
            definition.name = AsString(child.payload);
        } else if (child.tag == "8315" && !child.payload.empty()) {
            definition.flag_c = read_varint(child.payload, 0, child.payload.size()) == 2;
        } else if (child.tag == "581B") {
            for (const TlvEntry& entry : split_tlv(child.payload)) {
                if (entry.payload.empty()) continue;
                const bool one = read_varint(entry.payload, 0, entry.payload.size()) == 1;
                if (entry.tag == "5D1B") definition.flag_a = one;
                if (entry.tag == "5E1B") definition.flag_b = one;
            }
        }
    }
    scan_entities(node.children, definition.entities);
    return definition;
}

}  // namespace

std::uint64_t read_block_id(ByteView payload) {
    const std::uint64_t n = payload.size();
    if (n > 5 && payload[0] == 0xDE && payload[1] == 0x05) {
        const std::uint64_t inner = read_u32(payload, 2);
        if (inner <= n - 6) return read_varint(payload, 6, inner);
    }
    return read_varint(payload, 0, n);
}

void scan_layers(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& layer_names) {
    for (const TlvNode& node : nodes) {
        if (node.tag == "993A") {
            for (const TlvNode& layer : node.children) {
                if (layer.tag == "8C3C") ReadNamedEntry(layer, "8D3C", layer_names);
            }
        }
        scan_layers(node.children, layer_names);
    }
}

void scan_material_names(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& names_by_id) {
    for (const TlvNode& node : nodes) {
        if (node.tag == "C832") ReadNamedEntry(node, "CC32", names_by_id);
        scan_material_names(node.children, names_by_id);
    }
}

void scan_definitions(const std::vector<TlvNode>& nodes, std::map<std::int64_t, RawDefinition>& definitions) {
    for (const TlvNode& node : nodes) {
        if (node.tag == "7C15") {
            RawDefinition definition = ReadDefinition(node);
            if (const auto id = tlv_entity_id(node)) {
                definitions[static_cast<std::int64_t>(*id)] = std::move(definition);
            }
        }
        scan_definitions(node.children, definitions);
    }
}

}  // namespace openskp
