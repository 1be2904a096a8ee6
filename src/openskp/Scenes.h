// The saved scenes (named camera views with their layer lists), held in one
// "0702" leaf record whose payload nests strict numeric-tag lists.
#pragma once

#include <vector>

#include "openskp/RawParsed.h"
#include "openskp/Tlv.h"

namespace openskp {

// The node itself when its tag is "0702", else the first "0702" below it, else null.
const TlvNode* find_scene_node(const TlvNode& node);
// The scenes with both eye and target, in file order. A layer-id item with a
// length byte above 8 throws std::overflow_error "varint exceeds 64 bits".
std::vector<RawScene> read_scenes(const TlvNode* node);

}  // namespace openskp
