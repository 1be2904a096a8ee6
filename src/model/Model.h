// The value every part of the program holds for a model: a shared reference to
// one model state. Copies share the state; handles, operations and change sets
// refer to it weakly, so the model lives exactly as long as some copy does.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Component.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Geometry.h"
#include "model/Id.h"
#include "model/ModelChangeSet.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/UnitSettings.h"

namespace model {

class InstancePath;

class Model {
public:
    // Takes a finished state and brings its bounds caches up to date. Only the
    // model builder makes models this way; everyone else copies or moves one.
    explicit Model(std::shared_ptr<detail::ModelState> state);

    // Copies share the state; a moved-from model holds none and may only be
    // assigned to or destroyed.
    Model(const Model&) = default;
    Model(Model&&) noexcept = default;
    Model& operator=(const Model&) = default;
    Model& operator=(Model&&) noexcept = default;
    ~Model();

    // The state itself, for kernel code and the editing operations.
    const std::shared_ptr<detail::ModelState>& GetState() const { return state_; }

    // --- units ---
    std::uint32_t GetLengthUnit() const;
    UnitSettings GetUnitSettings() const;

    // --- contents ---
    // The root drawing context (index 0).
    Entities GetEntities() const;
    // Every component definition (those of groups too), ascending by id.
    std::vector<ComponentDefinition> GetDefinitions() const;
    std::vector<Material> GetMaterials() const;
    // A handle with the slot's kind when the id is in the table and not erased.
    std::optional<Entity> FindEntity(EntityId id) const;

    // Identifies this state among all states of the process (never 0).
    std::uint64_t GetSerial() const;
    // Grows with every committed change, undo and redo; never decreases.
    std::uint64_t GetRevision() const;
    // Grows with every recorded change, inside an open operation too, and once
    // more when a scope or an operation is rolled back; never decreases. With the
    // revision it names one content of the model: a cache keyed by both stays
    // fresh while they hold.
    std::uint64_t GetChangeCounter() const;

    // --- visibility ---
    // Whether the element (the leaf) or context a path names shows: false when
    // a container on the path is hidden and `show_hidden_objects` is off; a
    // hidden leaf shows only with `show_hidden_geometry`. Code 0 "invalid
    // drawing element path" for a path of another model, an invalid one or the
    // root path; "path must end in a drawing element" for a leaf that is not an
    // edge, face, instance or group.
    std::expected<bool, ModelError> IsDrawingElementVisible(const InstancePath& path, bool show_hidden_geometry,
                                                            bool show_hidden_objects) const;

    // ==== history, changes and unit-settings editing ====
    // Declared and implemented with the operation history; keep this block together.
    // Opens the model's one operation. Code 4 "model operations cannot be
    // nested" while one is open (checked first), "model operation name cannot
    // be empty" for an empty name.
    std::expected<ModelOperation, ModelError> BeginOperation(std::string name);
    // Steps the history back or forward; the revision grows by one either way.
    // Code 4 "cannot undo during a model operation" / "cannot redo during a model
    // operation"; code 5 "there is no model operation to undo" / "... to redo".
    std::expected<ModelChangeSet, ModelError> Undo();
    std::expected<ModelChangeSet, ModelError> Redo();
    // No operation open and an entry to undo / redo.
    bool CanUndo() const;
    bool CanRedo() const;
    // Name of the entry Undo / Redo would replay; nothing while an operation is open.
    std::optional<std::string> GetUndoName() const;
    std::optional<std::string> GetRedoName() const;
    // Latest revision of the last applied entry, 0 with none. Unlike the revision
    // it returns to its value when an entry is undone and redone: the document
    // is modified when it differs from the marker of the last save.
    std::uint64_t GetHistoryMarker() const;
    // An applied entry was committed or amended at `revision`.
    bool HistoryContains(std::uint64_t revision) const;
    // Moves out the changes accumulated since the last call; nothing when none.
    std::optional<ModelChangeSet> TakeChanges();
    // Changes the display units inside `operation` (active, of this model):
    // records ChangeFlags::Properties for the operation and no context; the
    // current settings record nothing. Code 4 "invalid model operation",
    // "invalid unit settings".
    std::expected<void, ModelError> SetUnitSettings(const ModelOperation& operation, const UnitSettings& settings);
    // ==== end of history, changes and unit-settings editing ====

private:
    std::shared_ptr<detail::ModelState> state_;
};

}  // namespace model
