// What changed in one model between two revisions, per drawing context and as
// a whole. Every commit, undo and redo returns one; scene and query builders
// use it to rebuild only the contexts that changed. Keeps no model alive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/Entities.h"

namespace model {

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
    // The change set and the model share one state.
    bool BelongsTo(const Model& model) const;

    // The contexts that received a recorded change, ascending by index.
    const std::vector<Entities>& GetTouchedContexts() const { return touched_contexts_; }
    std::vector<Entities>::const_iterator begin() const { return touched_contexts_.begin(); }
    std::vector<Entities>::const_iterator end() const { return touched_contexts_.end(); }

    // Folds a later change set of the same model into this one: the base
    // revision stays, the revision becomes the later one's, flags are ORed and
    // touched contexts united (this set's element kept for equal indexes).
    void Merge(const ModelChangeSet& later);

private:
    std::weak_ptr<detail::ModelState> model_;
    std::uint64_t base_revision_ = 0;
    std::uint64_t revision_ = 0;
    std::uint8_t full_rebuild_ = 0;
    std::uint8_t change_flags_ = 0;
    std::vector<Entities> touched_contexts_;
    std::map<std::uint64_t, std::uint8_t> context_flags_;
};

}  // namespace model
