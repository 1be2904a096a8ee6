// Ending a model operation: commit (with or without amending the last undo
// entry), abort, and restoring the state before the last entry inside it.
#include "model/ModelOperation.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Model.h"
#include "model/src/ChangeLog.h"
#include "model/src/ChangedEntities.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/OperationHistory.h"
#include "model/src/edit/RegionFaces.h"

namespace model {
namespace {

// Both inputs must be ascending. An index in both appears once: {0, 2} and {2, 5} give {0, 2, 5}.
std::vector<std::uint64_t> SortedUnion(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::vector<std::uint64_t> out;
    out.reserve(a.size() + b.size());
    std::ranges::set_union(a, b, std::back_inserter(out));
    return out;
}

// Folds an amending operation into the last history entry (whose log already
// absorbed the operation's log).
void AmendEntry(detail::HistoryEntry& entry, const detail::OperationRecord& record, std::uint64_t revision) {
    // Only the latest revision moves; the one the entry was created with stays. An entry made at
    // revision 7 and amended at 8 keeps 7 as its first and lists 8 as amended.
    entry.latest_revision = revision;
    entry.amended_revisions.push_back(revision);
    entry.change_flags |= record.change_flags;
    const std::vector<std::uint64_t> touched(entry.touched_contexts.begin(), entry.touched_contexts.end());
    entry.touched_contexts = detail::CompactList<std::uint64_t>(SortedUnion(touched, record.touched_contexts));
    std::map<std::uint64_t, std::uint8_t> context_flags(entry.context_flags.begin(), entry.context_flags.end());
    // Flags of a context that both edits touched are combined; a context new to the entry starts
    // from 0.
    for (const auto& [context, flags] : record.context_flags) context_flags[context] |= flags;
    entry.context_flags = detail::CompactList<std::pair<std::uint64_t, std::uint8_t>>(context_flags);
}

}  // namespace

ModelOperation::ModelOperation(std::weak_ptr<detail::ModelState> state, std::uint64_t token)
    : state_(std::move(state)), token_(token) {}

// The source is left with token 0, which names no operation, so its destructor aborts nothing.
ModelOperation::ModelOperation(ModelOperation&& other) noexcept
    : state_(std::move(other.state_)), token_(std::exchange(other.token_, 0)) {}

ModelOperation& ModelOperation::operator=(ModelOperation&& other) noexcept {
    if (this != &other) {
        // An operation still held here is rolled back before its token is overwritten; otherwise
        // it would stay open with no owner to end it. The self-assignment test keeps an operation
        // from aborting itself.
        Abort();
        state_ = std::move(other.state_);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

// An operation that was not committed is undone here. After a commit the token is 0 and this does
// nothing.
ModelOperation::~ModelOperation() { Abort(); }

bool ModelOperation::IsActive() const {
    const auto state = state_.lock();
    return state && state->IsActiveOperation(token_);
}

bool ModelOperation::HasChanges() const {
    const auto state = state_.lock();
    // The token test comes first because the open operation may be dereferenced only while one is
    // open.
    return state && state->IsActiveOperation(token_) && state->history->open_operation->change_flags != 0;
}

bool ModelOperation::IsActiveFor(const Model& model) const {
    return model.GetState() && IsActiveFor(*model.GetState());
}

bool ModelOperation::IsActiveFor(const detail::ModelState& state) const {
    const auto locked = state_.lock();
    // An expired state locks to null, which never equals the address of a real one.
    return locked.get() == &state && state.IsActiveOperation(token_);
}

std::expected<ModelChangeSet, ModelError> ModelOperation::Commit() { return CommitImpl(std::nullopt); }

std::expected<ModelChangeSet, ModelError> ModelOperation::CommitAmend(std::uint64_t revision) {
    return CommitImpl(revision);
}

// Checks everything that can be refused first, then brings derived data up to date, closes the
// operation, and writes history, revision and pending changes. A refused commit leaves the
// operation open, so the caller can still commit or abort it.
std::expected<ModelChangeSet, ModelError> ModelOperation::CommitImpl(std::optional<std::uint64_t> amend_revision) {
    const auto state = state_.lock();
    if (!state || !state->IsActiveOperation(token_)) {
        return std::unexpected(detail::MakeOperationError("model operation is no longer active"));
    }
    detail::OperationHistory& history = *state->history;
    // Amending needs the named revision to be current and the newest entry to be applied. With
    // three entries and one undone, position 2 differs from size 3 and the amend is refused.
    if (amend_revision && (state->revision != *amend_revision || history.position == 0 ||
                           history.position != history.entries.size())) {
        return std::unexpected(detail::MakeOperationError("cannot amend an intervening history change"));
    }

    detail::RecheckChangedContexts(*state);
    // The names must be collected while the operation is open, because its log is moved out just
    // below. They serve both the bounds refresh and the entity lists of the change set.
    const detail::LoggedChanges logged = detail::CollectLoggedChanges(history.OpenLogs());
    state->RefreshBounds(&logged);
    detail::OperationRecord record = std::move(*history.open_operation);
    history.open_operation.reset();
    token_ = 0;

    const std::uint64_t base = state->revision;
    // With no flags recorded, history and revision stay as they are, and entries that were undone
    // can still be redone.
    if (record.change_flags == 0) return ModelChangeSet(state, base, base, false, 0, {}, {});

    // Entries from the current position on were undone, and a new commit drops them: with four
    // entries and position 2, the last two go. An amend has none, since its position equals the
    // size.
    history.entries.erase(history.entries.begin() + static_cast<std::ptrdiff_t>(history.position),
                          history.entries.end());
    if (amend_revision) {
        state->CaptureAfterImages(record.log);
        detail::HistoryEntry& entry = history.entries.back();
        detail::ChangeLog log = entry.log.Unpack();
        detail::ChangeLog::Merge(log, std::move(record.log));
        // The merged log also names slots that only the older entry changed. Capturing again takes
        // the after images of the whole log from the present state, so a redo of the amended entry
        // arrives there.
        state->CaptureAfterImages(log);
        entry.log = detail::PackedChangeLog(log);
        AmendEntry(entry, record, base + 1);
    } else {
        // The slots' after images go straight from the state into the entry.
        state->CaptureAfterSettings(record.log);
        // The context lists are copied into the entry because the change set below takes the
        // originals by move.
        history.entries.push_back(detail::HistoryEntry{base + 1, base + 1, std::move(record.name),
                                                       detail::PackedChangeLog(record.log, *state), record.change_flags,
                                                       detail::CompactList<std::uint64_t>(record.touched_contexts),
                                                       detail::CompactList<std::pair<std::uint64_t, std::uint8_t>>(
                                                           record.context_flags),
                                                       {}});
    }
    history.position = history.entries.size();
    // An amend advances the revision too, matching the latest revision stored in the entry.
    state->revision = base + 1;

    // Describes this operation alone, also for an amend: its base is the revision just before the
    // commit, not the one before the amended entry.
    ModelChangeSet changes(state, base, state->revision, false, record.change_flags,
                           std::move(record.touched_contexts), std::move(record.context_flags));
    detail::NameChangedEntities(*state, logged, changes);
    state->AddPendingChanges(changes);
    return changes;
}

void ModelOperation::Abort() {
    const auto state = state_.lock();
    if (state && state->IsActiveOperation(token_)) {
        detail::OperationHistory& history = *state->history;
        // The log is moved out first because closing the operation destroys the record that holds
        // it.
        const detail::ChangeLog log = std::move(history.open_operation->log);
        const bool changed = !log.IsEmpty() || history.open_operation->change_flags != 0;
        history.open_operation.reset();
        state->ApplyChangeLog(log, detail::ModelState::LogDirection::Backward);
        // As for a reverted scope: the counter keeps its increments and moves on
        // once more, so no (revision, change counter) pair names two contents.
        if (changed) ++state->change_counter;
    }
    // Cleared even when the model is gone or the operation was already ended.
    token_ = 0;
}

// Puts back what the last entry found, as new changes of the open operation. The entry stays in
// the history and the revision does not move; a later commit or amend settles both.
std::expected<void, ModelError> ModelOperation::RestoreLast(std::uint64_t revision) {
    const auto state = state_.lock();
    if (!state || !state->IsActiveOperation(token_)) {
        return std::unexpected(detail::MakeOperationError("model operation is no longer active"));
    }
    detail::OperationHistory& history = *state->history;
    // The entry must be the newest and applied, and the operation still empty with no open scope.
    // Its before values then fit the current state, and no other edit is overwritten.
    if (revision != state->revision || history.position == 0 || history.position != history.entries.size() ||
        HasChanges() || !history.scope_stack.empty()) {
        return std::unexpected(detail::MakeOperationError("cannot restore an intervening or active edit"));
    }
    const detail::HistoryEntry& entry = history.entries.back();
    // The steps below restore units, slots, memberships and follow values, but not whether a
    // context is live.
    if (entry.log.GetCounts().created_contexts != 0) {
        return std::unexpected(detail::MakeOperationError("cannot restore an operation that created contexts"));
    }

    const detail::ChangeLog found = entry.log.Unpack();
    detail::MutationWriter writer(*state);
    // Putting back what the entry found moves nothing the entry did not: each
    // context it touched gets back whether its faces followed its regions.
    const detail::FacePhaseScope restoring(*state);
    if (found.units_change) {
        // The current settings are logged before they are overwritten, so an abort can return to
        // them. This write bypasses the writer, hence the counter and flags are updated by hand.
        history.InnermostLog().units_change = detail::UnitsChange{state->unit_settings, found.units_change->before};
        state->unit_settings = found.units_change->before;
        ++state->change_counter;
        history.open_operation->change_flags |= ChangeFlags::Properties;
    }
    for (const auto& [id, change] : found.slot_changes) {
        if (change.before) {
            writer.GetMutableSlot(id) = *change.before;
        } else {
            // Without a before image the entry created this entity, so restoring means deleting
            // it.
            writer.MarkDeleted(id);
        }
    }
    for (const auto& [key, change] : found.membership_changes) {
        writer.SetMembership(key.context, static_cast<detail::EntityList>(key.list), key.id, change.before != 0);
    }
    for (const auto& [context, flags] : entry.context_flags) state->RecordChange(token_, context, flags);
    // Set after the changes are recorded, since recording a change can clear a context's follow
    // value.
    for (const auto& [context, change] : found.follow_changes) {
        state->SetFollowValue(context, change.before);
    }
    // Completes the writer only; the operation stays open for the caller to commit or abort.
    writer.Commit();
    return {};
}

}  // namespace model
