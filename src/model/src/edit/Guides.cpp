// Entities::AddGuide: construction guide lines and points of a drawing context.
#include <cmath>

#include "cgmath/CoordinateLimit.h"
#include "model/ChangeFlags.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model {
namespace {

// Shortest non-zero guide direction, as a squared length (1e-12 m).
constexpr double kMinGuideDirectionSquared = 1e-24;

}  // namespace

// Stores the direction as given, without normalising it, and accepts an all-zero one. Each check
// returns before the writer exists, so a refused call changes nothing in the model.
std::expected<Guide, ModelError> Entities::AddGuide(ModelOperation& operation, const cgmath::Point3<double>& position,
                                                    const cgmath::Point3<double>& direction) const {
    // The local shared pointer keeps the state alive for the whole call; an expired model yields
    // null and is refused with the same error as an inactive operation.
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("guide creation requires the active operation for this model"));
    }
    const std::uint64_t context = GetIndex();
    const double squared = cgmath::LengthSquared(direction);
    // The size test must come first, since it guards the indexing after it.
    const bool context_live = context < state->contexts.size() && state->contexts[context].live;
    // The squared length covers all three direction components at once: a NaN, an infinity or an
    // overflowing square makes it non-finite. A length of 1e-13 squares to 1e-26, below the 1e-24
    // floor, and is refused, while exactly 0 passes.
    if (!context_live || !cgmath::IsFinite(position) || !std::isfinite(squared) ||
        (squared > 0 && squared < kMinGuideDirectionSquared)) {
        return std::unexpected(detail::MakeOperationError("guide requires finite position and valid direction"));
    }
    if (!cgmath::IsWithinCoordinateLimit(position)) {
        return std::unexpected(ModelError{ModelError::kUnsupported, cgmath::kCoordinateLimitMessage});
    }
    detail::MutationWriter writer(*state);
    const std::uint64_t id =
        writer.CreateEntity(detail::KindValue(EntityKind::Guide), detail::GuideData{position, direction});
    writer.AddToContext(context, id);
    writer.Commit();
    state->RecordChange(operation.GetToken(), context, ChangeFlags::Geometry);
    return Guide(GetModelState(), EntityId{id});
}

}  // namespace model
