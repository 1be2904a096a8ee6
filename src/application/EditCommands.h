// The edit commands on the open document: each works on the model, the active
// editing path and the selection inside it, runs its model changes as one named
// operation (its undo step) and refuses with code 5. The checks also tell the
// interface which edit entries are enabled.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/OpenDocument.h"
#include "application/UiCommand.h"
#include "cgmath/Affine3.h"
#include "document/DocumentError.h"
#include "model/Entities.h"
#include "model/EntitySnapshot.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelError.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"

namespace application {

// The session's clipboard: the copied elements and the world transform of the
// context they were copied from.
struct ClipboardEntry {
    std::shared_ptr<const model::EntitySnapshot> snapshot;
    cgmath::Affine3<double> source_transform;
};

struct VisibilityRequest {
    std::vector<model::DrawingElement> elements;
    bool hidden = false;  // the state to reach
    model::Entities context;
};

// {5, prefix + the model error's message}.
document::DocumentError CommandError(std::string_view prefix, const model::ModelError& error);

// --- checks
bool IsSelectionInContext(const model::InstancePath& path, const model::Selection& selection);
// False for an empty selection; {5, "Selection is outside the active drawing context"}.
std::expected<bool, document::DocumentError> CheckSelectionInContext(const model::InstancePath& path,
                                                                     const model::Selection& selection);
std::expected<bool, document::DocumentError> CheckExplodeSelection(const model::InstancePath& path,
                                                                   const model::Selection& selection);
std::expected<bool, document::DocumentError> CheckUnitsChange(const model::Model& model,
                                                              const model::UnitSettings& units);
bool HasHistoryStep(const model::Model& model, bool redo);
std::expected<bool, document::DocumentError> CheckRename(const model::Model& model, const RenameCommand& rename);
// The name trimmed of tabs, line breaks and spaces at both ends.
std::expected<std::string, document::DocumentError> CheckComponentName(const model::Model& model,
                                                                       const model::InstancePath& path,
                                                                       const model::Selection& selection,
                                                                       std::string_view name);
bool IsDefinitionNameTaken(const model::Model& model, std::string_view name);
// "Component#N" with the smallest N not taken.
std::string NextComponentName(const model::Model& model);

// --- visibility
std::expected<VisibilityRequest, document::DocumentError> HideSelectionRequest(const model::InstancePath& path,
                                                                              const model::Selection& selection);
std::vector<model::DrawingElement> CollectUnhideTargets(const model::Model& model, const model::InstancePath& path,
                                                        const model::Selection& selection,
                                                        const std::vector<HideRecord>& records, UnhideMode mode);
std::expected<VisibilityRequest, document::DocumentError> UnhideRequest(const model::Model& model,
                                                                       const model::InstancePath& path,
                                                                       const model::Selection& selection,
                                                                       const std::vector<HideRecord>& records,
                                                                       UnhideMode mode);
std::expected<VisibilityRequest, document::DocumentError> PathVisibilityRequest(const model::Model& model,
                                                                               const SetHiddenCommand& command);
std::expected<void, document::DocumentError> SetVisibility(model::Model& model, std::vector<HideRecord>& records,
                                                           const VisibilityRequest& request);

// --- operations
std::expected<void, document::DocumentError> UndoRedo(model::Model& model, bool redo);
std::expected<void, document::DocumentError> ChangeModelUnits(model::Model& model, const model::UnitSettings& units);
std::expected<void, document::DocumentError> DeleteSelection(model::Model& model, const model::InstancePath& path,
                                                             model::Selection& selection,
                                                             std::span<const model::DrawingElement> elements,
                                                             std::string name);
std::expected<void, document::DocumentError> ExplodeSelection(model::Model& model, const model::InstancePath& path,
                                                              model::Selection& selection,
                                                              std::span<const model::DrawingElement> elements);
std::expected<void, document::DocumentError> MakeGroup(model::Model& model, const model::InstancePath& path,
                                                       model::Selection& selection,
                                                       std::span<const model::DrawingElement> elements);
std::expected<void, document::DocumentError> MakeComponent(model::Model& model, const model::InstancePath& path,
                                                           model::Selection& selection,
                                                           std::span<const model::DrawingElement> elements,
                                                           std::string name);
std::expected<void, document::DocumentError> RenameComponent(model::Model& model, const RenameCommand& rename);
// No entry for an empty selection.
std::expected<std::optional<ClipboardEntry>, document::DocumentError> CaptureSelection(
    const model::InstancePath& path, const model::Selection& selection);
// Pastes at the same world position the elements were copied from; they become the selection.
std::expected<void, document::DocumentError> PasteInPlace(model::Model& model, const model::InstancePath& path,
                                                          model::Selection& selection, const ClipboardEntry& entry);

}  // namespace application
