// Change sets: construction, per-context lookup, merging, and the model's
// pending change set that scene synchronisation takes.
#include "model/ModelChangeSet.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/Model.h"
#include "model/src/ModelState.h"

namespace model {

using detail::SameOwner;

// Turns each touched context index into a handle that shares the set's weak model pointer, and
// makes sure each one has a flags entry. Merge walks the touched contexts as ascending lists, so
// the indices must arrive in that order.
ModelChangeSet::ModelChangeSet(std::weak_ptr<detail::ModelState> model, std::uint64_t base_revision,
                               std::uint64_t revision, bool full_rebuild, std::uint8_t change_flags,
                               std::vector<std::uint64_t> touched_contexts,
                               std::map<std::uint64_t, std::uint8_t> context_flags)
    : model_(std::move(model)),
      base_revision_(base_revision),
      revision_(revision),
      full_rebuild_(static_cast<std::uint8_t>(full_rebuild)),
      change_flags_(change_flags),
      context_flags_(std::move(context_flags)) {
    touched_contexts_.reserve(touched_contexts.size());
    for (const std::uint64_t index : touched_contexts) {
        touched_contexts_.emplace_back(model_, index);
        // A context passed without flags of its own gets the flags of the whole set, while one
        // that has an entry keeps it. With contexts 0 and 3, flags {3: 2} and change flags 6, the
        // result is {0: 6, 3: 2}.
        context_flags_.try_emplace(index, change_flags_);
    }
}

std::uint8_t ModelChangeSet::GetContextFlags(const Entities& context) const {
    // An index means something only within its own model: context 0 of another model would
    // otherwise match an entry here.
    if (!SameOwner(model_, context.GetModelState())) return 0;
    const auto it = context_flags_.find(context.GetIndex());
    return it == context_flags_.end() ? 0 : it->second;
}

const ContextEntityChanges* ModelChangeSet::GetEntityChanges(const Entities& context) const {
    if (!SameOwner(model_, context.GetModelState())) return nullptr;
    const auto it = entity_changes_.find(context.GetIndex());
    return it == entity_changes_.end() ? nullptr : &it->second;
}

void ModelChangeSet::SetEntityChanges(std::uint64_t context, ContextEntityChanges changes) {
    // Keeps every key of the entity lists among the context flags. Merge relies on this when it
    // takes a context without flags as untouched.
    if (!context_flags_.contains(context)) return;
    entity_changes_.insert_or_assign(context, std::move(changes));
}

namespace {

// Both lists sorted without duplicates. Changes pile up over many operations until they are
// taken, so a merge usually adds a few ids to a long list: those it lacks are appended and
// merged in place, the list itself copied only when they fall among its ids.
void UniteInto(std::vector<EntityId>& into, const std::vector<EntityId>& from) {
    if (from.empty()) return;
    // Kept as an offset because push_back may reallocate. The search covers just this original,
    // sorted part.
    const auto held = static_cast<std::ptrdiff_t>(into.size());
    for (const EntityId id : from)
        if (!std::binary_search(into.begin(), into.begin() + held, id)) into.push_back(id);
    const auto added = into.begin() + held;
    // The appended ids are ascending already, so a merge is needed only if the first of them is
    // below the last held one. Adding {5, 11} to {2, 5, 9} appends 11 and stops; adding {5, 7}
    // appends 7 and merges to {2, 5, 7, 9}.
    if (held > 0 && added != into.end() && *added < *(added - 1)) std::inplace_merge(into.begin(), added, into.end());
}

}  // namespace

bool ModelChangeSet::BelongsTo(const Model& model) const { return SameOwner(model_, model.GetState()); }

// The base revision stays, so the merged set spans from this set's base to the later set's
// revision.
void ModelChangeSet::Merge(const ModelChangeSet& later) {
    revision_ = later.revision_;
    full_rebuild_ = static_cast<std::uint8_t>(full_rebuild_ != 0 || later.full_rebuild_ != 0);
    change_flags_ |= later.change_flags_;
    for (const auto& [context, flags] : later.context_flags_) {
        const auto mine = entity_changes_.find(context);
        const auto theirs = later.entity_changes_.find(context);
        if (!context_flags_.contains(context)) {
            // Untouched here: the later set's list (or its absence) stands alone.
            if (theirs != later.entity_changes_.end()) entity_changes_.insert_or_assign(context, theirs->second);
        } else if (mine != entity_changes_.end()) {
            if (theirs == later.entity_changes_.end()) {
                // The later set touched this context without naming entities, so a union would
                // look complete when it is not. For the same reason a list is not adopted when
                // this set touched the context but holds none.
                entity_changes_.erase(mine);
            } else {
                UniteInto(mine->second.faces, theirs->second.faces);
                UniteInto(mine->second.edges, theirs->second.edges);
                UniteInto(mine->second.guides, theirs->second.guides);
            }
        }
        // Must come last in the loop body: it creates the entry whose absence marks the context as
        // untouched above.
        context_flags_[context] |= flags;
    }

    std::vector<Entities> merged;
    merged.reserve(touched_contexts_.size() + later.touched_contexts_.size());
    auto mine = touched_contexts_.begin();
    auto theirs = later.touched_contexts_.begin();
    while (mine != touched_contexts_.end() || theirs != later.touched_contexts_.end()) {
        if (theirs == later.touched_contexts_.end() ||
            (mine != touched_contexts_.end() && mine->GetIndex() <= theirs->GetIndex())) {
            // Equal indices yield one handle, the one held here. {0, 2} and {2, 5} give {0, 2, 5}.
            if (theirs != later.touched_contexts_.end() && mine->GetIndex() == theirs->GetIndex()) ++theirs;
            merged.push_back(std::move(*mine++));
        } else {
            merged.push_back(*theirs++);
        }
    }
    touched_contexts_ = std::move(merged);
}

namespace detail {

void ModelState::AddPendingChanges(const ModelChangeSet& changes) {
    if (changes.GetBaseRevision() == changes.GetRevision()) return;
    if (pending_changes) {
        pending_changes->Merge(changes);
    } else {
        pending_changes = changes;
    }
}

}  // namespace detail

// The exchange empties the optional, where a plain move would leave it engaged. The next commit
// then starts a new set with its own base revision.
std::optional<ModelChangeSet> Model::TakeChanges() { return std::exchange(state_->pending_changes, std::nullopt); }

}  // namespace model
