// Whole-model face normalisation: the run around the per-face repair.
//
// The per-face repair (splitting hole edges where other holes cross them and
// re-forming one hole loop per region of the union) is not built yet: until it
// is, a model none of whose faces needs repair gives 0 and stays unchanged, as
// the full run would leave it, and a face that needs repair is refused with
// the strict validation's error for it.
#include "model/src/FaceNormalization.h"

#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/OperationHistory.h"

namespace model::detail {

std::expected<std::size_t, ModelError> NormalizeAllFaces(ModelState& state) {
    if (state.history->open_operation) {
        return std::unexpected(MakeOperationError("face normalization cannot run during a model operation"));
    }
    if (std::optional<ModelError> error = ValidateModel(state, false)) return std::unexpected(std::move(*error));
    std::expected<std::size_t, ModelError> result = 0;
    if (std::optional<ModelError> error = ValidateModel(state, true)) result = std::unexpected(std::move(*error));
    for (std::uint64_t c = 0; c < state.contexts.size(); ++c) state.MarkContextBoundsStale(c);
    return result;
}

}  // namespace model::detail
