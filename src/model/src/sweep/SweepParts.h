// The pieces the sweep is made of: its error value, the polygon check every ring set and
// side face passes, the side faces between two ring sets, the profile's drawing context
// and the vertex pool the commit shares corners through.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "model/ModelError.h"
#include "model/Sweep.h"

namespace model::detail {

class ModelState;
class MutationWriter;

// Code 1 with `message` and no ids.
ModelError MakeSweepError(std::string message);

// The polygon check of extrusions, its messages starting with "Sweep" instead.
std::expected<void, ModelError> ValidateSweepPolygon(const SweepPolygon& polygon);

// Appends the faces joining every ring edge of `from` to the same edge of `to` (sets of
// equal shape), dropping coinciding corners and faces collapsed to a point or a line.
std::expected<void, ModelError> AppendSweepSideFaces(const SweepPolygon& from, const SweepPolygon& to,
                                                     std::vector<SweepPolygon>& out);

// The first live context listing the face, else the root.
std::uint64_t FindFaceContext(const ModelState& state, std::uint64_t face_id);

// How many live edge uses of the context run along each edge.
std::map<std::uint64_t, int> CountEdgeUses(const ModelState& state, std::uint64_t context);

// Finds a live vertex of one context at a point (first in list order within 1e-8 m) or
// creates it there; vertices made earlier are found again.
class SweepVertexPool {
public:
    SweepVertexPool(MutationWriter& writer, std::uint64_t context) : writer_(writer), context_(context) {}
    std::uint64_t FindOrCreate(const cgmath::Point3<double>& point);

private:
    MutationWriter& writer_;
    std::uint64_t context_;
};

}  // namespace model::detail
