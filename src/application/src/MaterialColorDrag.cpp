// Colour edits folded into one undo step while the same material is dragged.
#include "application/MaterialColorDrag.h"

#include <string>

#include "application/PaintSettings.h"

namespace application {
namespace {

constexpr const char* kOperationName = "Edit material color";

bool Continues(const model::Model& model, const EditMaterialColorCommand& edit,
               const std::optional<MaterialColorDrag>& drag) {
    return drag && edit.gesture != 0 && drag->gesture == edit.gesture && drag->material == edit.material &&
           drag->serial == model.GetSerial() &&
           drag->revision == model.GetRevision() && model.GetUndoName() == std::string(kOperationName);
}

// RestoreLast, the new colour and CommitAmend in one operation; false when any
// step is refused (the operation rolls back when it goes out of scope).
bool Amend(model::Model& model, const EditMaterialColorCommand& edit, std::uint64_t revision) {
    auto operation = model.BeginOperation(kOperationName);
    if (!operation) return false;
    if (!operation->RestoreLast(revision)) return false;
    if (!edit.material.SetColor(*operation, edit.color)) return false;
    return operation->CommitAmend(revision).has_value();
}

}  // namespace

std::expected<void, document::DocumentError> EditMaterialColorInDrag(model::Model& model,
                                                                     const EditMaterialColorCommand& edit,
                                                                     std::optional<MaterialColorDrag>& drag) {
    if (Continues(model, edit, drag) && Amend(model, edit, drag->revision)) {
        drag->revision = model.GetRevision();
        return {};
    }
    drag.reset();
    if (auto edited = EditMaterialColor(model, edit); !edited) return edited;
    drag = MaterialColorDrag{edit.material, edit.gesture, model.GetSerial(), model.GetRevision()};
    return {};
}

}  // namespace application
