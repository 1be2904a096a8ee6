// Model-wide lookup tables keyed by the text form of entity ids (hex of the
// "DC05" id bytes), used only to place the end points of linear dimensions:
// vertex positions, and each placement's transform accumulated along the
// nesting. A file transform has 13 numbers: T0..T8 a 3 x 3 matrix by rows,
// T9..T11 the translation, T12 a factor (multiplied on composition, not used
// to map points).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "openskp/RawParsed.h"
#include "openskp/Tlv.h"

namespace openskp {

using VertexPositions = std::map<std::string, Triple>;
using InstanceTransforms = std::map<std::string, std::vector<double>>;

// Every "C409" of the tree with a "DC05" and a "C509" of exactly 24 bytes below it.
void scan_vertex_positions(const TlvNode& root, VertexPositions& positions);
// Every "6419" keyed by the first "DC05" under its first "D007", with
// compose(parent, own "6619" of exactly 104 bytes) or the parent's transform.
void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms);
// Maps a point through `local`, then through `parent` (an empty side gives a
// copy of the other; missing entries read 0, entry 12 reads 1.0).
std::vector<double> compose_transforms(const std::vector<double>& parent, const std::vector<double>& local);
// With at least 12 numbers, the mapping by T0..T11; otherwise p unchanged.
Triple transform_point(const std::vector<double>& transform, const Triple& point);

}  // namespace openskp
