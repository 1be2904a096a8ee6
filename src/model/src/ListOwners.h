// Which drawing context lists each entity: a model never lists one entity in
// two contexts (validation refuses it), so a change to one slot can find the
// context it concerns directly instead of searching every context's lists.
// Derived from the lists: built on first use, then told of every membership
// change, so that it costs what changes and not what the model holds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace model::detail {

struct DrawingContextData;

class ListOwners {
public:
    bool IsBuilt() const { return built_; }
    // Every id in any list of every context (lists 0-9) names that context.
    void Build(const std::vector<DrawingContextData>& contexts);
    void Drop();

    // The context that last listed `id`, when the index knows one. Callers
    // confirm in that context's lists which of them holds it.
    std::optional<std::uint64_t> Find(std::uint64_t id) const {
        if (id >= owner_.size() || owner_[id] == kNone) return std::nullopt;
        return owner_[id];
    }
    // `id` joined a list of `context` (no effect while not built).
    void NoteAdded(std::uint64_t id, std::uint64_t context);
    // `id` left a list of `context`, whose lists are already updated.
    void NoteRemoved(const std::vector<DrawingContextData>& contexts, std::uint64_t id, std::uint64_t context);

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    bool built_ = false;
    std::vector<std::uint32_t> owner_;  // per entity id: a context index, or kNone
};

}  // namespace model::detail
