/*
 * Keeps the current paint, a colour with an optional material behind it, and checks and carries
 * out edits of a material's colour. While the material is valid its own colour counts; the stored
 * colour is a copy that takes over once the material is gone. CheckMaterialColorEdit is the check
 * to make before EditMaterialColor, which does not test the colour's range itself.
 */
#include "application/PaintSettings.h"

#include <string>
#include <utility>

namespace application {
namespace {

constexpr int kRefused = 5;
constexpr model::Color kDefaultPaint{0.25F, 0.55F, 0.85F, 1.0F};

// +0, -0 or a positive value up to 1; NaN and infinities fail.
bool IsValidComponent(float value) { return value >= 0.0F && value <= 1.0F; }

bool IsValidColor(const model::Color& color) {
    return IsValidComponent(color.red) && IsValidComponent(color.green) && IsValidComponent(color.blue) &&
           IsValidComponent(color.alpha);
}

std::unexpected<document::DocumentError> Refuse(std::string message) {
    return std::unexpected(document::DocumentError{kRefused, std::move(message)});
}

}  // namespace

PaintSettings::PaintSettings() : color_(kDefaultPaint) {}

// A refused colour leaves the paint unchanged; nullopt clears both colour and material.
std::expected<void, document::DocumentError> PaintSettings::SetColor(std::optional<model::Color> color) {
    if (color && !IsValidColor(*color)) return Refuse("Invalid paint color");
    color_ = color;
    // A colour chosen directly is no longer tied to a material, whose own colour would otherwise
    // hide it in CurrentColor.
    material_.reset();
    return {};
}

void PaintSettings::SetMaterial(std::optional<model::Material> material) {
    if (!material) {
        // An invalid material takes neither branch, so the previous colour stays and CurrentColor
        // falls back to it.
        color_.reset();
    } else if (material->IsValid()) {
        color_ = material->GetColor();
    }
    material_ = std::move(material);
}

// Ties a plain colour to the first valid material of exactly that colour; a material that is still
// valid is kept.
void PaintSettings::AdoptMatchingMaterial(const model::Model& model) {
    if (!color_) return;
    if (material_ && material_->IsValid()) return;
    for (const model::Material& candidate : model.GetMaterials()) {
        if (candidate.IsValid() && candidate.GetColor() == *color_) {
            material_ = candidate;
            return;
        }
    }
}

void PaintSettings::UpdateMaterialColor(const EditMaterialColorCommand& edit) {
    // Keeps the stored copy in step, or the paint would fall back to the old colour when the
    // material goes away.
    if (material_ && *material_ == edit.material) color_ = edit.color;
}

std::optional<model::Color> PaintSettings::CurrentColor() const {
    if (material_ && material_->IsValid()) return material_->GetColor();
    return color_;
}

std::optional<model::Material> PaintSettings::CurrentMaterial() const {
    if (material_ && material_->IsValid()) return material_;
    return std::nullopt;
}

// Having no material is accepted. A valid one must also be in this model's list, which refuses a
// material of another model.
std::expected<void, document::DocumentError> CheckMaterialAvailable(const model::Model& model,
                                                                    const std::optional<model::Material>& material) {
    if (!material) return {};
    if (material->IsValid()) {
        for (const model::Material& candidate : model.GetMaterials()) {
            if (candidate == *material) return {};
        }
    }
    return Refuse("Material is unavailable");
}

// The value tells whether the edit would change anything: false means the material already has
// that colour.
std::expected<bool, document::DocumentError> CheckMaterialColorEdit(const model::Model& model,
                                                                   const EditMaterialColorCommand& edit) {
    if (auto available = CheckMaterialAvailable(model, edit.material); !available) {
        return std::unexpected(std::move(available.error()));
    }
    if (!IsValidColor(edit.color)) return Refuse("Invalid material color");
    // Component by component: -0 and 0 are the same colour.
    return edit.material.GetColor() != edit.color;
}

// Makes one operation of the change; a refused step returns before the commit and leaves the
// operation to roll back.
std::expected<void, document::DocumentError> EditMaterialColor(model::Model& model,
                                                               const EditMaterialColorCommand& edit) {
    auto operation = model.BeginOperation("Edit material color");
    if (!operation) return Refuse(operation.error().message);
    if (auto set = edit.material.SetColor(*operation, edit.color); !set) return Refuse(set.error().message);
    if (auto committed = operation->Commit(); !committed) return Refuse(committed.error().message);
    return {};
}

}  // namespace application
