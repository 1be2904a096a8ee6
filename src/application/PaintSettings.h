// What the Paint tool applies: a plain colour, a chosen model material, or
// neither (the default paint, which removes materials). The document session
// owns one and changes it from user commands and tool responses. Choosing a
// colour drops the material; choosing a material copies its colour. The
// chosen material is a weak handle: once it is erased, CurrentMaterial is
// empty and CurrentColor answers the colour copied last.
// Beside the holder stand the checks and the model operation of the session's
// material commands.
#pragma once

#include <expected>
#include <optional>

#include "application/EditMaterialColorCommand.h"
#include "document/DocumentError.h"
#include "model/Color.h"
#include "model/Model.h"
#include "tools/PaintSource.h"

namespace application {

class PaintSettings final : public tools::PaintSource {
public:
    // Colour (0.25, 0.55, 0.85, 1.0), no material.
    PaintSettings();

    // --- choosing ---
    // An empty colour chooses the default paint. Code 5 "Invalid paint color"
    // when a component is not in [0, 1] (-0 counts as 0; NaN never passes);
    // nothing changes then. Clears the material.
    std::expected<void, document::DocumentError> SetColor(std::optional<model::Color> color);
    // Chooses the material, or the default paint when empty, and copies the
    // material's colour. Callers check the material first
    // (CheckMaterialAvailable); a material that no longer lives keeps the
    // colour as it was.
    void SetMaterial(std::optional<model::Material> material);
    // After a paint with a plain colour: with a colour and no living material
    // chosen, chooses the first model material (in the model's list order) of
    // exactly that colour; the colour stays. Without a match nothing changes.
    void AdoptMatchingMaterial(const model::Model& model);
    // Takes the edit's colour when its material is the chosen one.
    void UpdateMaterialColor(const EditMaterialColorCommand& edit);

    // --- what the Paint tool reads ---
    std::optional<model::Color> CurrentColor() const override;
    std::optional<model::Material> CurrentMaterial() const override;

private:
    std::optional<model::Color> color_;
    std::optional<model::Material> material_;
};

// --- the session's material commands ---
// Accepts no material (the default) and a living material of `model`; code 5
// "Material is unavailable" otherwise.
std::expected<void, document::DocumentError> CheckMaterialAvailable(const model::Model& model,
                                                                    const std::optional<model::Material>& material);
// The material must be available (its error unchanged) and the colour valid
// (code 5 "Invalid material color"); answers whether the colour differs from
// the material's current one in any component.
std::expected<bool, document::DocumentError> CheckMaterialColorEdit(const model::Model& model,
                                                                   const EditMaterialColorCommand& edit);
// Sets the material's colour in the model operation "Edit material color"
// (one undo step). A refused begin, change or commit answers code 5 with the
// model's message and leaves the model unchanged.
std::expected<void, document::DocumentError> EditMaterialColor(model::Model& model,
                                                               const EditMaterialColorCommand& edit);

}  // namespace application
