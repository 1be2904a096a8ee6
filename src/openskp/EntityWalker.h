// Reading the entities of a TLV node list into RawEntities: vertices ("C409"),
// edges ("B80B"), faces ("AC0D") with loops and texture blocks, and placements
// ("6419") with their key-value properties. Records of other tags are walked
// into; an entity record's own subtree is not. Missing or wrong-sized records
// leave fields at their defaults; nothing is reported.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openskp/RawParsed.h"
#include "openskp/Tlv.h"

namespace openskp {

void scan_entities(const std::vector<TlvNode>& nodes, RawEntities& entities);

// Key ("B636") and value ("AD38") texts of a "DC05" payload into `properties`,
// through the containers DD05, B036, B136, B236, B336, B536 and A438 (at most
// kMaxTlvNesting deep, beyond that std::runtime_error "tlv nesting too deep").
void scan_properties(ByteView payload, std::map<std::string, std::string>& properties);

// The nine numbers under the first entry with `tag`: its first "1327" entry's
// first "1527" entry of exactly 72 bytes; none otherwise.
std::optional<TextureBlock> read_texture_block(const std::vector<TlvEntry>& entries, std::string_view tag);

}  // namespace openskp
