// Turns the raw result of either container kind into the parsed model: layer
// ids of placements become names, definitions and the root are converted,
// layers, scenes, dimensions, materials and styles listed, and material ids
// mapped to materials. Large pieces are moved out of `raw`. Never fails on a
// dangling reference: an unreadable layer id logs level 0 "Failed to resolve
// layer id '<text>' to a name" and keeps its text.
#pragma once

#include "openskp/ParseError.h"
#include "openskp/ParsedModel.h"
#include "openskp/RawParsed.h"

namespace openskp {

ParsedModel resolve_raw_parsed(RawParsed&& raw, const ParseOptions& options);

}  // namespace openskp
