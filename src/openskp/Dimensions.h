// Linear dimensions, found by searching the raw model data for their record
// tag (bytes CC 5B) at every offset, with end points resolved through the
// vertex positions and placement transforms. The sub-records carry numeric
// 16-bit tags in the same 6-byte header layout and are split strictly. All
// splits are views into the searched bytes, so the search stays linear.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "openskp/RawParsed.h"
#include "openskp/Transforms.h"

namespace openskp {

struct NumericTlv {
    std::uint16_t tag = 0;
    ByteView payload;  // a view into the split bytes
};

// An exact record sequence, or empty (a zero tag or a record past the end
// anywhere fails the whole split).
std::vector<NumericTlv> split_numeric_tlv(ByteView bytes);

// Every well-formed dimension record in byte order. The splits of one scan may
// examine at most 4 records per byte of data plus 2^20; a file that aligns false
// headers to need more (quadratic time otherwise) keeps the dimensions found so far.
std::vector<RawLinearDimension> scan_linear_dimensions(ByteView model_data, const VertexPositions& positions,
                                                       const InstanceTransforms& transforms);

// Whether `model_data` holds a dimension header whose length fits (a record
// scan_linear_dimensions would split); without one it needs no positions.
bool may_hold_linear_dimensions(ByteView model_data);

// An end point's position: explicit (21001 = 1 with a 24-byte 21002), or a
// vertex (21501 id bytes) moved by the transform its 21502 key names, if any.
std::optional<Triple> resolve_dimension_point(const VertexPositions& positions, const InstanceTransforms& transforms,
                                              std::optional<ByteView> payload);

}  // namespace openskp
