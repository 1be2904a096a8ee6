// Selections bound to one context path, the set update in four modes, the
// selected curve, curve expansion, and the command numbering of modes.
#include "model/Selection.h"

#include <unordered_set>
#include <utility>

#include "model/src/Resolve.h"

namespace model {
namespace {

// An invalid id is left out of the error, so a handle without a valid id gives an error with an
// empty id list.
ModelError NotInContext(const Entity& element) {
    std::vector<EntityId> ids;
    if (element.GetId().IsValid()) ids.push_back(element.GetId());
    return ModelError{ModelError::kInvalidArgument, "selected element does not belong to the active context",
                      std::move(ids)};
}

// The element as an edge handle when it claims kind Edge and its slot is a live edge.
std::optional<Edge> LiveEdge(const DrawingElement& element) {
    if (element.GetKind() != EntityKind::Edge) return std::nullopt;
    const detail::EntitySlot* slot = detail::LookupSlot(element.GetModelState(), element.GetId());
    // LookupSlot also returns deleted slots, so the deleted mark is tested here; the slot's own
    // kind is tested too because the handle's kind is only a claim.
    if (slot == nullptr || slot->deleted != 0 || slot->kind != detail::KindValue(EntityKind::Edge)) return std::nullopt;
    return Edge(element.GetModelState(), element.GetId());
}

}  // namespace

// The numbers are mapped one by one because a cast would mix up modes: Update takes Toggle as the
// highest enumerator, while here Remove has the higher number. An unknown number gives null.
std::optional<SelectionMode> SelectionModeFromCommand(std::uint32_t command_mode) {
    switch (command_mode) {
        case 0: return SelectionMode::Replace;
        case 1: return SelectionMode::Add;
        case 2: return SelectionMode::Toggle;
        case 3: return SelectionMode::Remove;
        default: return std::nullopt;
    }
}

Selection::Selection(InstancePath context) : context_(std::move(context)) {
    // A path with a leaf is cut back to its parent; without a parent the context becomes the empty
    // path, in which no element lies.
    if (context_.GetLeaf()) context_ = context_.GetParent().value_or(InstancePath());
}

bool Selection::LiesInContext(const DrawingElement& element) const {
    // GetEntities is an empty collection unless the path is valid and leafless.
    return context_.GetEntities().Contains(element);
}

// Null once the model is gone; otherwise the pair of counters that tells whether the content
// changed since elements_ was last checked.
std::optional<Selection::ContentStamp> Selection::CurrentStamp() const {
    const std::shared_ptr<detail::ModelState> state = context_.GetModelState().lock();
    if (!state) return std::nullopt;
    return ContentStamp{state->revision, state->change_counter};
}

// Rebuilds ids_ from elements_ and marks them as checked now, so callers must have tested
// elements_ against the context first.
void Selection::Reindex() {
    ids_.clear();
    ids_.reserve(elements_.size());
    for (const DrawingElement& element : elements_) ids_.insert(element.GetId());
    checked_at_ = CurrentStamp();
}

std::expected<bool, ModelError> Selection::Add(const DrawingElement& element) {
    // Unchanged content keeps every element in the context: nothing to prune.
    const std::optional<ContentStamp> stamp = CurrentStamp();
    // A missing stamp is tested on its own: two empty optionals compare equal, and a vanished
    // model would otherwise pass as unchanged.
    if (!stamp || stamp != checked_at_) Prune();
    if (!LiesInContext(element)) return std::unexpected(NotInContext(element));
    // It lies in the context, so it belongs to the selected elements' model.
    if (!ids_.insert(element.GetId()).second) return false;
    elements_.push_back(element);
    return true;
}

// Needs no context check, so an element deleted from the model can still be taken out. Both
// elements_ and ids_ must lose it, or a later Add would misjudge it as a repeat.
bool Selection::Remove(const DrawingElement& element) {
    if (!Contains(element)) return false;
    std::erase_if(elements_, [&](const DrawingElement& e) { return e == element; });
    ids_.erase(element.GetId());
    return true;
}

bool Selection::Contains(const DrawingElement& element) const {
    // Ids can coincide between models, so the owner is compared as well.
    return ids_.contains(element.GetId()) && detail::SameOwner(element.GetModelState(), context_.GetModelState());
}

// True means the element is now selected, false that it was taken out; an error can come only from
// Add.
std::expected<bool, ModelError> Selection::Toggle(const DrawingElement& element) {
    if (Remove(element)) return false;
    return Add(element);
}

std::expected<void, ModelError> Selection::SelectOnly(const DrawingElement& element) {
    if (!LiesInContext(element)) return std::unexpected(NotInContext(element));
    elements_.assign(1, element);
    Reindex();
    return {};
}

// All given elements are checked before anything changes, so an error leaves the selection as it
// was. With 1, 2 selected and 2, 3, 3 given, Replace leaves 2, 3; Add leaves 1, 2, 3; Remove
// leaves 1; Toggle leaves 1, 3.
std::expected<void, ModelError> Selection::Update(std::span<const DrawingElement> elements, SelectionMode mode) {
    if (static_cast<std::uint32_t>(mode) > static_cast<std::uint32_t>(SelectionMode::Toggle)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "unknown selection mode"});
    }
    if (mode == SelectionMode::Replace && elements.empty()) {
        Clear();
        return {};
    }
    const Entities context = context_.GetEntities();
    std::unordered_set<EntityId> given;
    for (const DrawingElement& element : elements) {
        if (!context.Contains(element)) return std::unexpected(NotInContext(element));
        given.insert(element.GetId());
    }

    std::vector<DrawingElement> result;
    result.reserve(elements_.size() + elements.size());
    std::unordered_set<EntityId> current;
    const bool drop_given = mode == SelectionMode::Remove || mode == SelectionMode::Toggle;
    if (mode != SelectionMode::Replace) {
        for (const DrawingElement& element : elements_) {
            // Selected elements that left the context are dropped in passing, as Prune would do.
            if (!context.Contains(element)) continue;
            // Recorded before the drop test, so that the second loop does not put back an element
            // just toggled off.
            current.insert(element.GetId());
            if (drop_given && given.contains(element.GetId())) continue;
            result.push_back(element);
        }
    }
    if (mode != SelectionMode::Remove) {
        for (const DrawingElement& element : elements) {
            // This uses up `given`, so the loop must run after the one above that still reads it.
            if (given.erase(element.GetId()) == 0) continue;  // a repeat
            if (current.contains(element.GetId())) continue;  // already selected, or toggled off
            result.push_back(element);
        }
    }
    elements_ = std::move(result);
    Reindex();
    return {};
}

void Selection::Prune() {
    const Entities context = context_.GetEntities();
    const std::size_t removed = std::erase_if(elements_, [&](const DrawingElement& e) { return !context.Contains(e); });
    if (removed != 0) {
        Reindex();
    } else {
        // The ids are still right; only the stamp is renewed, which lets the next Add skip
        // pruning.
        checked_at_ = CurrentStamp();
    }
}

std::expected<void, ModelError> Selection::SetContext(InstancePath context) {
    if (context.GetLeaf() || !context.IsValid()) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "selection context must be a valid leafless path"});
    }
    // Setting an equal path keeps the selection; a different one empties it, since its elements
    // were checked against the old context.
    if (!(context == context_)) {
        Clear();
        checked_at_.reset();
    }
    context_ = std::move(context);
    return {};
}

std::optional<Curve> Selection::GetSelectedCurve() const {
    if (elements_.empty()) return std::nullopt;
    const std::optional<Edge> first = LiveEdge(elements_.front());
    const std::optional<Curve> curve = first ? first->GetCurve() : std::nullopt;
    // elements_ holds no repeats, so equal counts plus the membership test below mean the whole
    // curve is selected: 11 edges of a 12-edge curve give null.
    if (!curve || curve->GetEdges().size() != elements_.size()) return std::nullopt;
    for (const DrawingElement& element : elements_) {
        const std::optional<Edge> edge = LiveEdge(element);
        const std::optional<Curve> edge_curve = edge ? edge->GetCurve() : std::nullopt;
        if (!edge_curve || !(*edge_curve == *curve)) return std::nullopt;
    }
    return curve;
}

// An element that is not a live edge on a curve comes back alone.
std::vector<DrawingElement> ExpandToCurve(const DrawingElement& element) {
    const std::optional<Edge> edge = LiveEdge(element);
    const std::optional<Curve> curve = edge ? edge->GetCurve() : std::nullopt;
    if (!curve) return {element};
    std::vector<DrawingElement> edges;
    for (const Edge& curve_edge : curve->GetEdges()) edges.push_back(curve_edge);
    return edges;
}

}  // namespace model
