// One named undo step. Begun on a model (Model::BeginOperation), it collects the
// changes of every edit made with it and is either committed as one entry of
// the model's undo history or aborted, which puts the model back as it was.
// Move-only; refers to its model weakly; at most one is open per model.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "model/ModelChangeSet.h"
#include "model/ModelError.h"

namespace model {

class Model;
namespace detail {
class ModelState;
}

class ModelOperation {
public:
    ModelOperation(ModelOperation&& other) noexcept;
    // Aborts the operation held before, then takes the other's.
    ModelOperation& operator=(ModelOperation&& other) noexcept;
    ModelOperation(const ModelOperation&) = delete;
    ModelOperation& operator=(const ModelOperation&) = delete;
    // Aborts an operation that is still active.
    ~ModelOperation();

    // --- state
    // The model exists and this is its open operation.
    bool IsActive() const;
    // Active and at least one change was recorded with it.
    bool HasChanges() const;
    // True when active and `model` is the model it was begun on.
    bool IsActiveFor(const Model& model) const;
    bool IsActiveFor(const detail::ModelState& state) const;
    // Token that edits pass to the state's change recording; 0 once inactive.
    std::uint64_t GetToken() const { return token_; }

    // --- ending
    // Closes the operation. When it recorded a change, appends one undo entry,
    // drops the undone entries and advances the revision; otherwise the history
    // and revision stay and the change set's base equals its revision.
    // Code 4 "model operation is no longer active" when not active.
    std::expected<ModelChangeSet, ModelError> Commit();
    // As Commit, but folds the changes into the last undo entry, which the
    // caller's previous commit produced at `revision`. Code 4 "cannot amend an
    // intervening history change" when the model moved on since (another commit,
    // undo or redo); the operation then stays open.
    std::expected<ModelChangeSet, ModelError> CommitAmend(std::uint64_t revision);
    // Puts the state before the last undo entry back, inside this operation
    // (the entry stays). `revision` is the revision the entry's commit produced.
    // Code 4: "model operation is no longer active"; "cannot restore an
    // intervening or active edit" when the model moved on, the operation already
    // has changes or an edit is under way; "cannot restore an operation that
    // created contexts" for an entry that created a group or definition.
    std::expected<void, ModelError> RestoreLast(std::uint64_t revision);
    // Rolls every change of the operation back and closes it; revision, history
    // and pending change set stay. No effect on an inactive operation.
    void Abort();

private:
    friend class Model;
    ModelOperation(std::weak_ptr<detail::ModelState> state, std::uint64_t token);

    std::expected<ModelChangeSet, ModelError> CommitImpl(std::optional<std::uint64_t> amend_revision);

    std::weak_ptr<detail::ModelState> state_;
    std::uint64_t token_ = 0;
};

}  // namespace model
