// What changed in one model between two revisions, per drawing context and as
// a whole. Every commit, undo and redo returns one; scene and query builders
// use it to rebuild only the contexts that changed and, in a large context,
// only the faces, edges and guides the change reaches. Keeps no model alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/Entities.h"

namespace model {

// The faces, edges and guides of one drawing context whose drawn or queried
// form may differ between the two revisions: created, erased, changed, or
// reading a vertex, edge, edge use or loop that was (a face its rings, an edge
// its end vertices). May name more than really changed, and ids no longer in
// the context; never leaves out one that changed. Each list ascending, each id once.
struct ContextEntityChanges {
    std::vector<EntityId> faces;
    std::vector<EntityId> edges;
    std::vector<EntityId> guides;

    std::size_t Size() const { return faces.size() + edges.size() + guides.size(); }
    friend bool operator==(const ContextEntityChanges&, const ContextEntityChanges&) = default;
};

class Model;
namespace detail {
class ModelState;
}

class ModelChangeSet {
public:
    // The touched contexts become one Entities per index, in the given order
    // (callers pass them sorted without duplicates); an index without an entry
    // in `context_flags` gets `change_flags` as its entry.
    ModelChangeSet(std::weak_ptr<detail::ModelState> model, std::uint64_t base_revision, std::uint64_t revision,
                   bool full_rebuild, std::uint8_t change_flags, std::vector<std::uint64_t> touched_contexts,
                   std::map<std::uint64_t, std::uint8_t> context_flags);

    // Revision before and after the changes; equal when nothing changed.
    std::uint64_t GetBaseRevision() const { return base_revision_; }
    std::uint64_t GetRevision() const { return revision_; }
    // Consumers must rebuild everything; every kernel operation produces false.
    bool RequiresFullRebuild() const { return full_rebuild_ != 0; }
    // OR of all recorded ChangeFlags.
    std::uint8_t GetChangeFlags() const { return change_flags_; }

    // Flags recorded for `context`; 0 for a context of another model state or
    // one without a recorded change.
    std::uint8_t GetContextFlags(const Entities& context) const;
    // The entities of `context` the changes reach; null when the change set
    // does not name them (then anything in the context may have changed): a
    // context of another model state, one without a recorded change, one the
    // change reached too widely to list, or a change set not made by the model.
    const ContextEntityChanges* GetEntityChanges(const Entities& context) const;
    // Names the entities of the touched context with index `context`; the
    // model does so as it makes a change set. Ignored for an untouched context.
    void SetEntityChanges(std::uint64_t context, ContextEntityChanges changes);

    // The change set and the model share one state.
    bool BelongsTo(const Model& model) const;

    // The contexts that received a recorded change, ascending by index.
    const std::vector<Entities>& GetTouchedContexts() const { return touched_contexts_; }
    std::vector<Entities>::const_iterator begin() const { return touched_contexts_.begin(); }
    std::vector<Entities>::const_iterator end() const { return touched_contexts_.end(); }

    // Folds a later change set of the same model into this one: the base
    // revision stays, the revision becomes the later one's, flags are ORed and
    // touched contexts united (this set's element kept for equal indexes).
    // Entity lists are united where both sets name them for a context the
    // later set touched; the result names none for a context either leaves open.
    void Merge(const ModelChangeSet& later);

private:
    std::weak_ptr<detail::ModelState> model_;
    std::uint64_t base_revision_ = 0;
    std::uint64_t revision_ = 0;
    std::uint8_t full_rebuild_ = 0;
    std::uint8_t change_flags_ = 0;
    std::vector<Entities> touched_contexts_;
    std::map<std::uint64_t, std::uint8_t> context_flags_;
    std::map<std::uint64_t, ContextEntityChanges> entity_changes_;
};

}  // namespace model
