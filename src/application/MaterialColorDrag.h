// A colour drag in the material editor sends one colour edit per frame; the
// model keeps them as one undo step. The first edit of a gesture commits
// "Edit material color"; each following edit of the same gesture and material,
// while the model has not changed since, puts the colour before that step back
// and folds its new colour into the same step. A new press is a new gesture and
// so a new step, however soon it follows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "application/EditMaterialColorCommand.h"
#include "document/DocumentError.h"
#include "model/Component.h"
#include "model/Model.h"

namespace application {

// The last colour edit: its material and the revision its commit produced.
struct MaterialColorDrag {
    model::Material material;
    std::uint64_t gesture = 0;   // the edit's gesture (never 0)
    std::uint64_t serial = 0;    // the model it was made in
    std::uint64_t revision = 0;  // the model revision right after its commit
};

// Sets the material's colour as one undo step "Edit material color", folded
// into the previous step when `drag` names the same gesture (not 0) and material
// of this model and nothing changed the model since. Errors are code 5 with the model's message;
// the model then stays as it was. On success `drag` describes this edit.
std::expected<void, document::DocumentError> EditMaterialColorInDrag(model::Model& model,
                                                                     const EditMaterialColorCommand& edit,
                                                                     std::optional<MaterialColorDrag>& drag);

}  // namespace application
