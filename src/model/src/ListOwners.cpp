// The context index of every listed entity, kept up to date membership by membership.
#include "model/src/ListOwners.h"

#include "model/src/ModelState.h"

namespace model::detail {

void ListOwners::Build(const std::vector<DrawingContextData>& contexts) {
    owner_.clear();
    built_ = contexts.size() < kNone;  // more contexts than an index can name: stay unbuilt
    if (!built_) return;
    for (std::uint64_t c = 0; c < contexts.size(); ++c) {
        for (const std::vector<std::uint64_t>& list : contexts[c].lists) {
            for (const std::uint64_t id : list) NoteAdded(id, c);
        }
    }
}

void ListOwners::Drop() {
    built_ = false;
    owner_.clear();
    owner_.shrink_to_fit();
}

void ListOwners::NoteAdded(std::uint64_t id, std::uint64_t context) {
    if (!built_) return;
    if (context >= kNone) {
        Drop();
        return;
    }
    if (id >= owner_.size()) owner_.resize(id + 1, kNone);
    owner_[id] = static_cast<std::uint32_t>(context);
}

void ListOwners::NoteRemoved(const std::vector<DrawingContextData>& contexts, std::uint64_t id,
                             std::uint64_t context) {
    if (!built_ || Find(id) != context) return;
    // An edge leaves its edge list and the element list one after the other.
    for (const std::vector<std::uint64_t>& list : contexts[context].lists) {
        if (ListContains(list, id)) return;
    }
    owner_[id] = kNone;
}

}  // namespace model::detail
