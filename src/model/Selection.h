// The drawing elements a user has selected, bound to one leafless context path:
// elements of any other context are never selectable, and changing the context
// empties the selection. It never follows the model by itself: callers prune
// after edits, undo and redo. Adding one element costs what that element does,
// not what is already selected: the selection keeps an index of its ids and
// remembers the model content at which it last found all of them in the
// context, so Add prunes again only when the model has changed since.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/Entity.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {

// The model's numbering of selection modes (32-bit).
enum class SelectionMode : std::uint32_t {
    Replace = 0,  // the given elements, in the given order
    Add = 1,      // the current ones, then the given ones not yet selected
    Remove = 2,   // the current ones not among the given ones
    Toggle = 3,   // the current ones not given, then the given ones not selected
};

// The interface commands number the same modes differently (outliner, select
// path): 0 replace, 1 add, 2 toggle, 3 remove. Converts a command's raw mode
// to the model's; empty for a value above 3.
std::optional<SelectionMode> SelectionModeFromCommand(std::uint32_t command_mode);

class Selection {
public:
    // Context: `context`, or its parent when it has a leaf, or an empty path
    // when it has a leaf and no parent. No elements.
    explicit Selection(InstancePath context);

    const InstancePath& GetContext() const { return context_; }
    // In selection order, without duplicates.
    const std::vector<DrawingElement>& GetElements() const { return elements_; }

    // Refusals below are code 0 "selected element does not belong to the active
    // context" with the element's id (none for the invalid id); also when the
    // context is not a valid leafless path. They change nothing (Add prunes first).
    // Prunes; then false when already selected, else appends and true.
    std::expected<bool, ModelError> Add(const DrawingElement& element);
    // Removes every equal entry; true when the count changed.
    bool Remove(const DrawingElement& element);
    bool Contains(const DrawingElement& element) const;
    // Selected: removes it and answers false; otherwise what Add answers.
    std::expected<bool, ModelError> Toggle(const DrawingElement& element);
    // The selection becomes exactly `element`.
    std::expected<void, ModelError> SelectOnly(const DrawingElement& element);
    // Applies a whole set in one mode. Every given element is checked before
    // anything changes (the first outsider is refused); repeats count once. An
    // empty set in Replace clears without any check. A mode value outside 0-3
    // is refused with "unknown selection mode".
    std::expected<void, ModelError> Update(std::span<const DrawingElement> elements, SelectionMode mode);
    // Keeps the context.
    void Clear() {
        elements_.clear();
        ids_.clear();
    }
    // Removes, keeping the order, the elements that no longer lie in the context
    // (all of them when the context is not a valid leafless path).
    void Prune();
    // "selection context must be a valid leafless path" for an invalid path or
    // one with a leaf (no change); clears the elements when the path differs.
    std::expected<void, ModelError> SetContext(InstancePath context);

    // The curve when the selection is exactly all live edges of one curve, in any order.
    std::optional<Curve> GetSelectedCurve() const;

private:
    // One content of the context's model: no two differ in both numbers.
    struct ContentStamp {
        std::uint64_t revision = 0;
        std::uint64_t changes = 0;
        friend bool operator==(const ContentStamp&, const ContentStamp&) = default;
    };

    // The context path is valid and leafless and its collection lists the element.
    bool LiesInContext(const DrawingElement& element) const;
    // The present content of the context's model; empty once the model is gone.
    std::optional<ContentStamp> CurrentStamp() const;
    // After the element vector was replaced by elements that all lie in the context now.
    void Reindex();

    InstancePath context_;
    std::vector<DrawingElement> elements_;
    // The ids of `elements_`. Every element lies in the context when it is
    // added, so all of them belong to the context's model and an id names one.
    std::unordered_set<EntityId> ids_;
    // A content at which every element lay in the context.
    std::optional<ContentStamp> checked_at_;
};

}  // namespace model
