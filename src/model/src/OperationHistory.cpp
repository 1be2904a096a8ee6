// The model's undo history as the facade offers it: beginning operations,
// undo and redo, the history queries and the unit-settings edit.
#include "model/src/OperationHistory.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/ChangeLog.h"
#include "model/src/ChangedEntities.h"
#include "model/src/ModelState.h"
#include "model/src/Resolve.h"

namespace model {
namespace detail {

// Without an open scope this dereferences `open_operation`, so callers must have an operation
// open.
ChangeLog& OperationHistory::InnermostLog() {
    return scope_stack.empty() ? open_operation->log : scope_stack.back();
}

// Ordered from the outside in: an operation with two open scopes gives three pointers, the
// innermost log last. They point at the live logs, so they must not be kept once a scope is
// committed or reverted.
std::vector<const ChangeLog*> OperationHistory::OpenLogs() const {
    std::vector<const ChangeLog*> logs;
    if (open_operation) logs.push_back(&open_operation->log);
    for (const ChangeLog& log : scope_stack) logs.push_back(&log);
    return logs;
}

ScratchOperation::ScratchOperation(ModelState& state) : state_(state) {
    if (state_.history->open_operation) {
        CheckFailed("CHECK FAILED: !open_operation ", __FILE__, __LINE__,
                    "a scratch operation needs a state without an open operation");
    }
    // Takes no number from `next_token` and sets no name, unlike BeginOperation.
    state_.history->open_operation.emplace();
}

// Drops the record together with its log, without replaying it or adding a history entry. Changes
// that no scope has reverted therefore stay in the state and cannot be undone.
ScratchOperation::~ScratchOperation() { state_.history->open_operation.reset(); }

namespace {

// The change set of one applied history entry, also added to the pending set;
// `logged` is what replaying the entry's log named.
ModelChangeSet EntryChanges(const std::shared_ptr<ModelState>& state, const HistoryEntry& entry,
                            std::uint64_t base_revision, const LoggedChanges& logged) {
    // The caller has already raised the revision, so the set spans `base_revision` to the current
    // one. Contexts and flags are copied because the entry stays in the history for the next undo
    // or redo.
    ModelChangeSet changes(state, base_revision, state->revision, false, entry.change_flags,
                           std::vector<std::uint64_t>(entry.touched_contexts.begin(), entry.touched_contexts.end()),
                           std::map<std::uint64_t, std::uint8_t>(entry.context_flags.begin(), entry.context_flags.end()));
    // Runs before the set is added to the pending changes, so that those receive the named
    // entities too.
    NameChangedEntities(*state, logged, changes);
    state->AddPendingChanges(changes);
    return changes;
}

}  // namespace
}  // namespace detail

std::expected<ModelOperation, ModelError> Model::BeginOperation(std::string name) {
    detail::OperationHistory& history = *state_->history;
    if (history.open_operation) {
        return std::unexpected(detail::MakeOperationError("model operations cannot be nested"));
    }
    if (name.empty()) return std::unexpected(detail::MakeOperationError("model operation name cannot be empty"));
    // Drawn only after both checks, so a refused call uses up no token. The returned handle
    // carries the same token as the open record, which is how later calls are matched to it.
    const std::uint64_t token = history.next_token++;
    history.open_operation.emplace();
    history.open_operation->token = token;
    history.open_operation->name = std::move(name);
    return ModelOperation(state_, token);
}

std::expected<ModelChangeSet, ModelError> Model::Undo() {
    detail::OperationHistory& history = *state_->history;
    if (history.open_operation) return std::unexpected(detail::MakeOperationError("cannot undo during a model operation"));
    if (history.position == 0) {
        return std::unexpected(ModelError{ModelError::kNothingToUndo, "there is no model operation to undo"});
    }
    // `position` counts the applied entries; those from it onwards can be redone. With three
    // entries, all applied, undo steps from 3 to 2 and reverts entries[2].
    --history.position;
    const detail::HistoryEntry& entry = history.entries[history.position];
    const detail::LoggedChanges logged = state_->ApplyChangeLog(
        entry.log.UnpackFlat(detail::PackedChangeLog::Images::Before), detail::ModelState::LogDirection::Backward);
    // Undo also moves the revision forward. From revision 7 it reports base 7 and leaves 8; a redo
    // after it leaves 9, although the content is that of 7 again.
    const std::uint64_t base = state_->revision++;
    return detail::EntryChanges(state_, entry, base, logged);
}

std::expected<ModelChangeSet, ModelError> Model::Redo() {
    detail::OperationHistory& history = *state_->history;
    if (history.open_operation) return std::unexpected(detail::MakeOperationError("cannot redo during a model operation"));
    if (history.position == history.entries.size()) {
        return std::unexpected(ModelError{ModelError::kNothingToUndo, "there is no model operation to redo"});
    }
    // Takes the entry at `position` and steps past it only after the replay, the mirror image of
    // Undo, which steps back first.
    const detail::HistoryEntry& entry = history.entries[history.position];
    const detail::LoggedChanges logged = state_->ApplyChangeLog(
        entry.log.UnpackFlat(detail::PackedChangeLog::Images::After), detail::ModelState::LogDirection::Forward);
    ++history.position;
    const std::uint64_t base = state_->revision++;
    return detail::EntryChanges(state_, entry, base, logged);
}

bool Model::CanUndo() const {
    const detail::OperationHistory& history = *state_->history;
    return !history.open_operation && history.position > 0;
}

bool Model::CanRedo() const {
    const detail::OperationHistory& history = *state_->history;
    return !history.open_operation && history.position < history.entries.size();
}

std::optional<std::string> Model::GetUndoName() const {
    if (!CanUndo()) return std::nullopt;
    const detail::OperationHistory& history = *state_->history;
    // CanUndo has established that `position` is above 0, so the unsigned subtraction cannot wrap.
    // This is the entry Undo would revert.
    return history.entries[history.position - 1].name;
}

std::optional<std::string> Model::GetRedoName() const {
    if (!CanRedo()) return std::nullopt;
    const detail::OperationHistory& history = *state_->history;
    return history.entries[history.position].name;
}

// Depends on which entry was applied last, not on the state's revision. An undo followed by a redo
// thus returns to the same marker, while the revision has moved on by two. With nothing applied
// the marker is 0.
std::uint64_t Model::GetHistoryMarker() const {
    const detail::OperationHistory& history = *state_->history;
    return history.position == 0 ? 0 : history.entries[history.position - 1].latest_revision;
}

bool Model::HistoryContains(std::uint64_t revision) const {
    const detail::OperationHistory& history = *state_->history;
    // Stops at `position`, so the revisions of undone entries are not found until they are redone.
    // An entry matches by its first revision or by one that amended it.
    for (std::uint64_t i = 0; i < history.position; ++i) {
        const detail::HistoryEntry& entry = history.entries[i];
        if (entry.first_revision == revision) return true;
        if (std::ranges::find(entry.amended_revisions, revision) != entry.amended_revisions.end()) return true;
    }
    return false;
}

std::expected<void, ModelError> Model::SetUnitSettings(const ModelOperation& operation, const UnitSettings& settings) {
    if (!operation.IsActiveFor(*state_)) return std::unexpected(detail::MakeOperationError("invalid model operation"));
    if (!settings.IsValid()) return std::unexpected(detail::MakeOperationError("invalid unit settings"));
    // Setting equal units succeeds without a log entry, a counter step or a change flag.
    if (settings == state_->unit_settings) return {};

    detail::OperationHistory& history = *state_->history;
    detail::ChangeLog& log = history.InnermostLog();
    if (!log.units_change) log.units_change = detail::UnitsChange{state_->unit_settings, settings};
    state_->unit_settings = settings;
    ++state_->change_counter;
    // Only the operation's overall flags are set. The units belong to the whole model, so no
    // drawing context is recorded as touched.
    history.open_operation->change_flags |= ChangeFlags::Properties;
    return {};
}

}  // namespace model
