// The model-wide tables of the TLV model data: layer names (the "8C3C"
// children of a "993A" list), material names ("C832" entries at any depth) and
// component definitions ("7C15" at any depth, each with its own entities).
// Each walks the whole node list recursively; missing records leave entries out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "openskp/RawParsed.h"
#include "openskp/Tlv.h"

namespace openskp {

void scan_layers(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& layer_names);
void scan_material_names(const std::vector<TlvNode>& nodes, std::map<std::int64_t, std::string>& names_by_id);
// A "7C15" without an entity id is dropped; its nested definitions are still read.
void scan_definitions(const std::vector<TlvNode>& nodes, std::map<std::int64_t, RawDefinition>& definitions);
// The integer id of a non-empty "DC05" payload: the inner DE05 record's value
// when it fits, else the whole payload as one integer (more than 8 bytes:
// std::overflow_error "varint exceeds 64 bits").
std::uint64_t read_block_id(ByteView payload);

}  // namespace openskp
