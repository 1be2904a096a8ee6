// Edit commands on the open document: checks, visibility with its hide records,
// undo and redo, units, delete, explode, group, component, rename, copy and paste.
#include "application/EditCommands.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Component.h"

namespace application {
namespace {

// Checks and carries out edit commands on a model, its editing path and its selection, all passed
// in by the caller. The Check and Request functions change nothing: they say whether a command is
// allowed and whether it has anything to do. The functions that edit open one named model
// operation, make their changes in it and commit, which gives undo a single step. The caller's
// selection and hide records are updated only after the commit, so a failed edit leaves them
// alone. Refusals share error code 5, set here and in CommandError.
document::DocumentError Refusal(std::string message) { return {5, std::move(message)}; }

// Groups and component instances are what Explode can take apart; other kinds count as loose
// geometry.
bool IsContainer(const model::DrawingElement& element) {
    return element.GetKind() == model::EntityKind::Group || element.GetKind() == model::EntityKind::ComponentInstance;
}

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The context of `entities` is the drawing context of `path`: same model, same index.
bool IsSameContext(const model::Entities& a, const model::Entities& b) {
    // Neither side ordering before the other means that both share one owner, which identifies the
    // model without comparing its contents.
    return !a.GetModelState().owner_before(b.GetModelState()) && !b.GetModelState().owner_before(a.GetModelState()) &&
           a.GetIndex() == b.GetIndex();
}

}  // namespace

// Puts the command's prefix before the model's own reason, for example "Could not explode: "
// followed by the message.
document::DocumentError CommandError(std::string_view prefix, const model::ModelError& error) {
    return {5, std::string(prefix) + error.message};
}

// An empty selection gives false, so callers that accept one must test for it first, as
// CheckSelectionInContext does.
bool IsSelectionInContext(const model::InstancePath& path, const model::Selection& selection) {
    if (!path.IsValid() || path.GetLeaf() || !(selection.GetContext() == path) || selection.GetElements().empty()) {
        return false;
    }
    const model::Entities entities = path.GetEntities();
    for (const model::DrawingElement& element : selection.GetElements()) {
        // A matching context path is not enough: an element may have left these entities since it
        // was selected, and one such element fails the whole selection.
        if (!entities.Contains(element)) return false;
    }
    return true;
}

// Has three outcomes: false for an empty selection, meaning nothing to do; true when the command
// can run; an error when the selection lies outside the context.
std::expected<bool, document::DocumentError> CheckSelectionInContext(const model::InstancePath& path,
                                                                     const model::Selection& selection) {
    if (selection.GetElements().empty()) return false;
    if (IsSelectionInContext(path, selection)) return true;
    return std::unexpected(Refusal("Selection is outside the active drawing context"));
}

// Passes on an error or an empty result unchanged, then looks for one container. A selection of
// edges alone gives false, which is no error.
std::expected<bool, document::DocumentError> CheckExplodeSelection(const model::InstancePath& path,
                                                                   const model::Selection& selection) {
    auto checked = CheckSelectionInContext(path, selection);
    if (!checked || !*checked) return checked;
    for (const model::DrawingElement& element : selection.GetElements()) {
        if (IsContainer(element)) return true;
    }
    return false;
}

// Gives false when the units equal the current ones, so a caller can avoid an undo step that
// changes nothing.
std::expected<bool, document::DocumentError> CheckUnitsChange(const model::Model& model,
                                                              const model::UnitSettings& units) {
    if (!units.IsValid()) return std::unexpected(Refusal("Invalid unit settings"));
    const model::UnitSettings current = model.GetUnitSettings();
    return units.length_unit != current.length_unit || units.decimals != current.decimals ||
           units.show_unit_suffix != current.show_unit_suffix;
}

// The model names a step only when there is one, so the presence of the name answers the question.
bool HasHistoryStep(const model::Model& model, bool redo) {
    return redo ? model.GetRedoName().has_value() : model.GetUndoName().has_value();
}

namespace {

// The current name of a rename target; empty for a target that cannot be renamed.
std::optional<std::string> CurrentName(const model::Model& model, const model::DrawingElement& target) {
    if (!target.IsValid()) return std::nullopt;
    const auto found = model.FindEntity(target.GetId());
    // Entity ids are looked up in this model, so a target from another model could match by id
    // alone; the comparison rules that out.
    if (!found || !(*found == target)) return std::nullopt;
    if (auto group = target.AsGroup()) return group->GetName();
    if (auto instance = target.AsComponentInstance()) return instance->GetName();
    if (auto definition = target.AsComponentDefinition()) return definition->GetName();
    return std::nullopt;
}

}  // namespace

// An unchanged name gives false and not an error. The new name is compared as typed, without
// trimming.
std::expected<bool, document::DocumentError> CheckRename(const model::Model& model, const RenameCommand& rename) {
    const auto current = CurrentName(model, rename.target);
    if (!current) return std::unexpected(Refusal("Invalid rename target"));
    return *current != rename.name;
}

// An exact comparison, so "Door" and "door" count as different names.
bool IsDefinitionNameTaken(const model::Model& model, std::string_view name) {
    for (const model::ComponentDefinition& definition : model.GetDefinitions()) {
        if (definition.GetName() == name) return true;
    }
    return false;
}

namespace {

constexpr std::string_view kComponentNamePrefix = "Component#";

// N when `name` is exactly "Component#N" as NextComponentName writes it (N from
// 1, decimal digits without a leading zero); otherwise empty.
std::optional<std::uint64_t> ComponentNameNumber(std::string_view name) {
    if (!name.starts_with(kComponentNamePrefix)) return std::nullopt;
    const std::string_view digits = name.substr(kComponentNamePrefix.size());
    // Refusing a leading zero keeps the match exact: "Component#07" does not block "Component#7",
    // and "Component#0" is no number in the series.
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole rest must be digits and fit in 64 bits, so "Component#12a" and an overflowing
    // number are both treated as ordinary names.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

}  // namespace

std::string NextComponentName(const model::Model& model) {
    // One pass over the names: with D definitions the answer is at most D + 1,
    // so only the numbers up to that can be in its way.
    const std::vector<model::ComponentDefinition> definitions = model.GetDefinitions();
    // Slots 0 to D + 1. Slot 0 stays unused because numbers start at 1. D names can fill at most D
    // of the slots 1 to D + 1, so the search below finds a free one before the end.
    std::vector<bool> taken(definitions.size() + 2, false);
    for (const model::ComponentDefinition& definition : definitions) {
        const std::optional<std::uint64_t> n = ComponentNameNumber(definition.GetName());
        // With three definitions named Component#1, Component#2 and Component#9 there are five
        // slots; 9 is out of range and ignored, 1 and 2 are marked, and the answer is Component#3.
        if (n && *n < taken.size()) taken[*n] = true;
    }
    std::uint64_t n = 1;
    while (taken[n]) ++n;
    return std::string(kComponentNamePrefix) + std::to_string(n);
}

// Returns the name to use, trimmed at both ends: "  Front door " gives "Front door", with the
// inner space kept. Callers must create the component with this result and not with the text as
// typed.
std::expected<std::string, document::DocumentError> CheckComponentName(const model::Model& model,
                                                                       const model::InstancePath& path,
                                                                       const model::Selection& selection,
                                                                       std::string_view name) {
    if (!IsSelectionInContext(path, selection)) return std::unexpected(Refusal("Select geometry to make a component"));
    while (!name.empty() && IsTrimmed(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsTrimmed(name.back())) name.remove_suffix(1);
    if (name.empty()) return std::unexpected(Refusal("Enter a component name"));
    // Tested after trimming, so spaces around a taken name do not get it through.
    if (IsDefinitionNameTaken(model, name)) return std::unexpected(Refusal("A component with that name already exists"));
    return std::string(name);
}

// An empty selection is accepted and gives a request without elements; only a selection outside
// the context is refused.
std::expected<VisibilityRequest, document::DocumentError> HideSelectionRequest(const model::InstancePath& path,
                                                                              const model::Selection& selection) {
    if (!selection.GetElements().empty() && !IsSelectionInContext(path, selection)) {
        return std::unexpected(Refusal("Invalid selection"));
    }
    return VisibilityRequest{selection.GetElements(), true, path.GetEntities()};
}

// Picks the elements to show again. The list may include elements that are already visible;
// SetVisibility skips those.
std::vector<model::DrawingElement> CollectUnhideTargets(const model::Model& model, const model::InstancePath& path,
                                                        const model::Selection& selection,
                                                        const std::vector<HideRecord>& records, UnhideMode mode) {
    const model::Entities context = path.GetEntities();
    switch (mode) {
        case UnhideMode::kSelected:
            return selection.GetElements();
        case UnhideMode::kAll:
            return context.GetElements();
        case UnhideMode::kLast:
            break;
    }
    // Goes from the newest record to the oldest and passes over those made in another context or
    // whose revision has left the model's history, so a hide that no longer applies is not picked.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!IsSameContext(record->context, context) || !model.HistoryContains(record->revision)) continue;
        std::vector<model::DrawingElement> targets;
        bool any_hidden = false;
        for (const model::DrawingElement& element : record->elements) {
            // Elements erased or moved out of the context since the hide are left out, and the
            // rest of the record can still be used.
            if (!element.IsValid() || !context.Contains(element)) continue;
            targets.push_back(element);
            any_hidden = any_hidden || element.IsHidden();
        }
        // A record with nothing hidden any more is passed over. If the newest hide has already
        // been shown again, the one before it is used, so repeated calls step back through the
        // hides.
        if (any_hidden) return targets;
    }
    return {};
}

std::expected<VisibilityRequest, document::DocumentError> UnhideRequest(const model::Model& model,
                                                                       const model::InstancePath& path,
                                                                       const model::Selection& selection,
                                                                       const std::vector<HideRecord>& records,
                                                                       UnhideMode mode) {
    // Only the selected mode depends on the selection; the other two work whatever is selected.
    if (mode == UnhideMode::kSelected && !selection.GetElements().empty() && !IsSelectionInContext(path, selection)) {
        return std::unexpected(Refusal("Invalid selection"));
    }
    return VisibilityRequest{CollectUnhideTargets(model, path, selection, records, mode), false, path.GetEntities()};
}

// Changes one element named by its path instead of the selection. The request's context is the
// parent's entities, where the element itself lives, so a later "unhide last" in that context can
// find the record.
std::expected<VisibilityRequest, document::DocumentError> PathVisibilityRequest(const model::Model& model,
                                                                               const SetHiddenCommand& command) {
    const model::InstancePath& path = command.path;
    // The root stands for the model itself and has no parent context in which it could be hidden.
    if (!path.IsValid() || path.IsRoot() || !model.IsDrawingElementVisible(path, true, true)) {
        return std::unexpected(Refusal("Invalid visibility target"));
    }
    auto parent = path.GetParent();
    if (!parent) return std::unexpected(Refusal("Invalid visibility target"));
    // A path without a leaf names its innermost container. back() has an element to return because
    // the root was refused above.
    const model::DrawingElement element = path.GetLeaf() ? *path.GetLeaf() : path.GetContainers().back();
    return VisibilityRequest{{element}, command.hidden, parent->GetEntities()};
}

// Applies a request as one operation. An error returns before the commit, and no hide record is
// written.
std::expected<void, document::DocumentError> SetVisibility(model::Model& model, std::vector<HideRecord>& records,
                                                           const VisibilityRequest& request) {
    auto operation = model.BeginOperation(request.hidden ? "Hide" : "Unhide");
    if (!operation) return std::unexpected(Refusal(operation.error().message));
    std::vector<model::DrawingElement> changed;
    for (const model::DrawingElement& element : request.elements) {
        // Elements already in the wanted state are skipped and stay out of the record. If one of
        // three selected elements is hidden already, the record lists the other two.
        if (!element.IsValid() || element.IsHidden() == request.hidden) continue;
        if (auto set = element.SetHidden(*operation, request.hidden); !set) {
            return std::unexpected(Refusal(set.error().message));
        }
        changed.push_back(element);
    }
    auto committed = operation->Commit();
    if (!committed) return std::unexpected(Refusal(committed.error().message));
    // The record needs the revision that the commit produced, so it is written afterwards.
    // Unhiding writes none, and neither does a hide that changed nothing.
    if (request.hidden && !changed.empty()) {
        records.push_back(HideRecord{committed->GetRevision(), request.context, std::move(changed)});
    }
    return {};
}

std::expected<void, document::DocumentError> UndoRedo(model::Model& model, bool redo) {
    // The name is read before the step is tried, both to see whether there is one and to name it
    // in a failure message such as "Could not undo Explode: " with the reason.
    const auto name = redo ? model.GetRedoName() : model.GetUndoName();
    if (!name) {
        return std::unexpected(Refusal(redo ? "There is no model operation to redo" : "There is no model operation to undo"));
    }
    auto done = redo ? model.Redo() : model.Undo();
    if (done) return {};
    return std::unexpected(Refusal((redo ? "Could not redo " : "Could not undo ") + *name + ": " + done.error().message));
}

std::expected<void, document::DocumentError> ChangeModelUnits(model::Model& model, const model::UnitSettings& units) {
    auto operation = model.BeginOperation("Change model units");
    if (!operation) return std::unexpected(Refusal(operation.error().message));
    if (auto set = model.SetUnitSettings(*operation, units); !set) return std::unexpected(Refusal(set.error().message));
    if (auto committed = operation->Commit(); !committed) return std::unexpected(Refusal(committed.error().message));
    return {};
}

// The elements are passed apart from the selection and must belong to the path's entities. The
// operation name comes from the caller, so other commands can delete under their own undo label.
std::expected<void, document::DocumentError> DeleteSelection(model::Model& model, const model::InstancePath& path,
                                                             model::Selection& selection,
                                                             std::span<const model::DrawingElement> elements,
                                                             std::string name) {
    constexpr std::string_view kPrefix = "Could not delete selection: ";
    auto operation = model.BeginOperation(std::move(name));
    if (!operation) return std::unexpected(CommandError(kPrefix, operation.error()));
    if (auto erased = path.GetEntities().EraseElements(*operation, elements); !erased) {
        return std::unexpected(CommandError(kPrefix, erased.error()));
    }
    if (auto committed = operation->Commit(); !committed) return std::unexpected(CommandError(kPrefix, committed.error()));
    // Cleared only after the commit: until then a failure must leave the user's selection as it
    // was.
    selection.Clear();
    return {};
}

// Explodes the containers and keeps the loose elements. Afterwards both the loose elements and the
// pieces are selected: one loose face and a group giving four elements end as a selection of five.
std::expected<void, document::DocumentError> ExplodeSelection(model::Model& model, const model::InstancePath& path,
                                                              model::Selection& selection,
                                                              std::span<const model::DrawingElement> elements) {
    constexpr std::string_view kPrefix = "Could not explode: ";
    std::vector<model::DrawingElement> containers;
    std::vector<model::DrawingElement> selected;
    for (const model::DrawingElement& element : elements) {
        (IsContainer(element) ? containers : selected).push_back(element);
    }
    auto operation = model.BeginOperation("Explode");
    if (!operation) return std::unexpected(CommandError(kPrefix, operation.error()));
    // Only the containers are passed on; the loose elements would have nothing to take apart.
    auto exploded = path.GetEntities().Explode(*operation, containers);
    if (!exploded) return std::unexpected(CommandError(kPrefix, exploded.error()));
    selected.insert(selected.end(), exploded->begin(), exploded->end());
    // The new selection is built separately and before the commit, so an element it cannot accept
    // stops the command while both the model and the caller's selection can stay as they were.
    model::Selection next(path);
    if (auto updated = next.Update(selected, model::SelectionMode::Replace); !updated) {
        return std::unexpected(CommandError(kPrefix, updated.error()));
    }
    if (auto committed = operation->Commit(); !committed) return std::unexpected(CommandError(kPrefix, committed.error()));
    selection = std::move(next);
    return {};
}

namespace {

// The shared frame for making a group or a component: open an operation, let create build the
// container in it, commit, then select the result. create runs once, which lets a caller move
// values into it.
template <typename Create>
std::expected<void, document::DocumentError> MakeContainer(model::Model& model, std::string name,
                                                           std::string_view prefix, model::Selection& selection,
                                                           Create create) {
    auto operation = model.BeginOperation(std::move(name));
    if (!operation) return std::unexpected(CommandError(prefix, operation.error()));
    auto container = create(*operation);
    if (!container) return std::unexpected(CommandError(prefix, container.error()));
    if (auto committed = operation->Commit(); !committed) return std::unexpected(CommandError(prefix, committed.error()));
    // The commit already stands here, so an error at this point concerns the selection and not the
    // new container.
    if (auto selected = selection.SelectOnly(*container); !selected) {
        return std::unexpected(CommandError(prefix, selected.error()));
    }
    return {};
}

}  // namespace

// The prefix and the operation name are all that sets this apart from MakeComponent, apart from
// the call that creates the container.
std::expected<void, document::DocumentError> MakeGroup(model::Model& model, const model::InstancePath& path,
                                                       model::Selection& selection,
                                                       std::span<const model::DrawingElement> elements) {
    return MakeContainer(model, "Make Group", "Could not make group: ", selection, [&](model::ModelOperation& operation) {
        return path.GetEntities().CreateGroup(operation, elements);
    });
}

std::expected<void, document::DocumentError> MakeComponent(model::Model& model, const model::InstancePath& path,
                                                           model::Selection& selection,
                                                           std::span<const model::DrawingElement> elements,
                                                           std::string name) {
    return MakeContainer(model, "Make Component", "Could not make component: ", selection,
                         [&](model::ModelOperation& operation) {
                             // Moving the name out of the captured variable is fine because
                             // MakeContainer calls this once.
                             return path.GetEntities().CreateComponent(operation, elements, std::move(name));
                         });
}

// Checks the target again on its own, so it does not rely on CheckRename having run, but unlike
// that function it does not compare the old and new names.
std::expected<void, document::DocumentError> RenameComponent(model::Model& model, const RenameCommand& rename) {
    const model::DrawingElement& target = rename.target;
    const bool valid = target.IsValid();
    const model::EntityKind kind = target.GetKind();
    if (!valid || (kind != model::EntityKind::Group && kind != model::EntityKind::ComponentInstance &&
                   kind != model::EntityKind::ComponentDefinition)) {
        return std::unexpected(Refusal("Invalid rename target"));
    }
    auto operation = model.BeginOperation(kind == model::EntityKind::Group ? "Rename group" : "Rename component");
    if (!operation) return std::unexpected(Refusal(operation.error().message));
    // A definition is renamed itself, while groups and instances share one path: both are
    // addressed as an instance, with kind telling them apart.
    auto renamed = kind == model::EntityKind::ComponentDefinition
                       ? model::ComponentDefinition(target.GetModelState(), target.GetId()).Rename(*operation, rename.name)
                       : model::ComponentInstance(target.GetModelState(), target.GetId(), kind)
                             .SetName(*operation, rename.name);
    if (!renamed) return std::unexpected(Refusal(renamed.error().message));
    if (auto committed = operation->Commit(); !committed) return std::unexpected(Refusal(committed.error().message));
    return {};
}

// An empty selection gives an empty optional and no error, so the caller can tell "nothing to
// copy" from a refusal.
std::expected<std::optional<ClipboardEntry>, document::DocumentError> CaptureSelection(
    const model::InstancePath& path, const model::Selection& selection) {
    if (selection.GetElements().empty()) return std::optional<ClipboardEntry>{};
    if (!IsSelectionInContext(path, selection)) {
        return std::unexpected(Refusal("Selection is outside the active context"));
    }
    auto snapshot = model::EntitySnapshot::Capture(path.GetEntities(), selection.GetElements());
    if (!snapshot) return std::unexpected(Refusal(snapshot.error().message));
    // The snapshot is shared and constant, so copies of the entry are cheap and several pastes can
    // use the same content. The path's transform is kept to find the original place again.
    return ClipboardEntry{std::make_shared<const model::EntitySnapshot>(std::move(*snapshot)), path.GetTransform()};
}

// Puts the content back where it was copied, even when another group or component is now open for
// editing.
std::expected<void, document::DocumentError> PasteInPlace(model::Model& model, const model::InstancePath& path,
                                                          model::Selection& selection, const ClipboardEntry& entry) {
    auto operation = model.BeginOperation("Paste in Place");
    if (!operation) return std::unexpected(Refusal(operation.error().message));
    // Goes from the source context to the world and from there into the current context. Copied
    // from a context shifted by 10 along x into one shifted by 4, content moves by 6: a point at 1
    // lands at 7, and 10 + 1 equals 4 + 7.
    const cgmath::Affine3<double> transform = path.GetTransform().Inverse() * entry.source_transform;
    auto pasted = path.GetEntities().PasteEntities(*operation, *entry.snapshot, transform);
    if (!pasted) return std::unexpected(Refusal(pasted.error().message));
    if (auto committed = operation->Commit(); !committed) return std::unexpected(Refusal(committed.error().message));
    // The pasted elements replace the selection after the commit. The result of Add is ignored on
    // purpose: an element that cannot be selected does not turn a finished paste into a failure.
    selection.Clear();
    for (const model::DrawingElement& element : *pasted) (void)selection.Add(element);
    return {};
}

}  // namespace application
