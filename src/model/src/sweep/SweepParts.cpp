// The sweep's shared pieces: error value, polygon check, side faces, context lookup,
// edge-use census and the commit's vertex pool.
#include "model/src/sweep/SweepParts.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "model/Entity.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {
namespace {

using P3 = cgmath::Point3<double>;

// Corners closer than this are one corner.
constexpr double kSweepPointTolerance = 1e-8;
// A degenerate side face whose corners lie this close to one line is merely collapsed.
constexpr double kCollinearTolerance = 1e-9;

double DistanceToLine(const P3& p, const P3& a, const P3& b) {
    const P3 direction = b - a;
    return cgmath::Length(cgmath::Cross(p - a, direction)) / cgmath::Length(direction);
}

}  // namespace

ModelError MakeSweepError(std::string message) { return ModelError{ModelError::kGeometry, std::move(message)}; }

std::expected<void, ModelError> ValidateSweepPolygon(const SweepPolygon& polygon) {
    auto checked = extrusion::ValidatePolygon(polygon);
    if (checked) return {};
    std::string message = std::move(checked.error().message);
    constexpr std::string_view kOwnWord = "extrusion";
    if (message.starts_with(kOwnWord)) message.replace(0, kOwnWord.size(), "Sweep");
    return std::unexpected(MakeSweepError(std::move(message)));
}

std::expected<void, ModelError> AppendSweepSideFaces(const SweepPolygon& from, const SweepPolygon& to,
                                                     std::vector<SweepPolygon>& out) {
    for (std::size_t r = 0; r < from.size(); ++r) {
        const auto& a = from[r];
        const auto& b = to[r];
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::size_t j = (i + 1) % a.size();
            std::vector<P3> corners;
            for (const P3& p : {a[i], a[j], b[j], b[i]})
                if (corners.empty() || cgmath::Distance(p, corners.back()) >= kSweepPointTolerance)
                    corners.push_back(p);
            if (corners.size() > 1 && cgmath::Distance(corners.back(), corners.front()) < kSweepPointTolerance)
                corners.pop_back();
            if (corners.size() < 3) continue;
            if (!PolygonNormal(corners)) {
                bool collinear = true;
                for (const P3& p : corners)
                    collinear = collinear && DistanceToLine(p, corners[0], corners[1]) < kCollinearTolerance;
                if (collinear) continue;
                return std::unexpected(MakeSweepError("Sweep would produce a folded side face."));
            }
            SweepPolygon face{std::move(corners)};
            if (auto valid = ValidateSweepPolygon(face); !valid) return std::unexpected(valid.error());
            out.push_back(std::move(face));
        }
    }
    return {};
}

std::uint64_t FindFaceContext(const ModelState& state, std::uint64_t face_id) {
    for (std::uint64_t c = 0; c < state.contexts.size(); ++c)
        if (state.contexts[c].live && ListContains(state.contexts[c].List(EntityList::Faces), face_id)) return c;
    return 0;
}

std::map<std::uint64_t, int> CountEdgeUses(const ModelState& state, std::uint64_t context) {
    std::map<std::uint64_t, int> counts;
    for (const std::uint64_t id : state.contexts[context].List(EntityList::EdgeUses)) {
        const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
        if (slot != nullptr) ++counts[std::get<EdgeUseData>(slot->payload).edge.value];
    }
    return counts;
}

std::uint64_t SweepVertexPool::FindOrCreate(const P3& point) {
    for (const std::uint64_t id : writer_.GetState().contexts[context_].List(EntityList::Vertices)) {
        const EntitySlot& slot = writer_.GetSlot(id);
        if (slot.deleted == 0 && cgmath::Distance(std::get<VertexData>(slot.payload).position, point) <
                                     kSweepPointTolerance)
            return id;
    }
    const std::uint64_t id = writer_.CreateEntity(KindValue(EntityKind::Vertex), VertexData{point});
    writer_.AddToContext(context_, id);
    return id;
}

}  // namespace model::detail
