// Instance paths: validity walk, the three constructors, parent, collection,
// composed transform and equality.
#include "model/InstancePath.h"

#include <algorithm>
#include <utility>

#include "model/Model.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"
#include "model/src/Resolve.h"

namespace model {
namespace {

bool IsContainerKind(EntityKind kind) { return kind == EntityKind::ComponentInstance || kind == EntityKind::Group; }

// The live placement payload of a container handle whose slot has the handle's kind.
const detail::PlacementData* PlacementOf(const detail::ModelState& state, const Entity& container) {
    const detail::EntitySlot* slot = state.FindLiveSlot(container.GetId());
    // A handle carries its own claimed kind; if the slot holds another, for example a group where
    // the handle says component instance, the container counts as having no placement.
    if (slot == nullptr || slot->kind != detail::KindValue(container.GetKind())) return nullptr;
    return detail::GetPayloadIf<detail::PlacementData>(&slot->payload);
}

// The drawing context a container opens: its definition's context.
std::optional<std::uint64_t> OpenedContext(const detail::ModelState& state, const Entity& container) {
    const detail::PlacementData* placement = PlacementOf(state, container);
    if (placement == nullptr) return std::nullopt;
    const detail::EntitySlot* slot = state.FindLiveSlot(placement->definition);
    const auto* definition = slot != nullptr ? std::get_if<detail::ComponentDefinitionData>(&slot->payload) : nullptr;
    // The index is checked against the table here because ReachedContext goes on to use it as the
    // next context to search.
    if (definition == nullptr || definition->context >= state.contexts.size()) return std::nullopt;
    return definition->context;
}

ModelError PathError(const char* message, const Entity& element) {
    return ModelError{ModelError::kInvalidArgument, message, {element.GetId()}};
}

}  // namespace

InstancePath::InstancePath(std::weak_ptr<detail::ModelState> model, std::vector<DrawingElement> containers,
                           std::optional<DrawingElement> leaf)
    : model_(std::move(model)), containers_(std::move(containers)), leaf_(std::move(leaf)) {}

std::expected<InstancePath, ModelError> InstancePath::Root(const Model& model) {
    if (!model.GetState()) return std::unexpected(ModelError{ModelError::kInvalidArgument, "model is not valid"});
    // The path holds the model weakly: it doesn't keep the state alive, and once the state is gone
    // the path is no longer valid.
    return InstancePath(model.GetState(), {}, std::nullopt);
}

std::expected<InstancePath, ModelError> InstancePath::FromEntities(const Model& model,
                                                                   std::span<const DrawingElement> elements) {
    std::expected<InstancePath, ModelError> path = Root(model);
    // Starts from the root and stops at the first error, which is returned as it is. No elements
    // give the root path.
    for (std::size_t i = 0; i < elements.size() && path; ++i) {
        // Only the last element may become a leaf, and only if it is not a container. With a
        // group, an instance and an edge, the first two are appended and the edge is attached; an
        // edge in the middle goes to Append, which refuses it.
        const bool leaf = i + 1 == elements.size() && !IsContainerKind(elements[i].GetKind());
        path = leaf ? path->AttachLeaf(elements[i]) : path->Append(elements[i]);
    }
    return path;
}

std::optional<std::uint64_t> InstancePath::ReachedContext() const { return ReachedContext(model_.lock()); }

std::optional<std::uint64_t> InstancePath::ReachedContext(const std::shared_ptr<detail::ModelState>& state) const {
    if (!state) return std::nullopt;
    // The walk starts in context 0, the model's root, and each container moves it into the context
    // of its definition. For containers [A, B], A must be listed in context 0 and B in the context
    // that A opens.
    std::uint64_t context = 0;
    for (const DrawingElement& step : containers_) {
        // Repeated on every call, because a container may have been deleted or moved since the
        // path was built.
        if (!step.IsValid() || step.GetModelState().lock() != state || !IsContainerKind(step.GetKind()) ||
            !Entities(state, context).Contains(step)) {
            return std::nullopt;
        }
        const std::optional<std::uint64_t> next = OpenedContext(*state, step);
        if (!next) return std::nullopt;
        context = *next;
    }
    return context;
}

bool InstancePath::IsValid() const {
    const std::optional<std::uint64_t> context = ReachedContext();
    if (!context) return false;
    if (!leaf_) return true;
    // The state is locked again, since the walk above held it only for its own duration; it may
    // have expired in between, hence the test.
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    return state && leaf_->IsValid() && leaf_->GetModelState().lock() == state &&
           Entities(state, *context).Contains(*leaf_);
}

bool InstancePath::IsShown(bool show_hidden_geometry, bool show_hidden_objects, bool soft_edges_hidden) const {
    return ShownWith(leaf_ ? &*leaf_ : nullptr, show_hidden_geometry, show_hidden_objects, soft_edges_hidden);
}

bool InstancePath::IsShownWithLeaf(const DrawingElement& leaf, bool show_hidden_geometry, bool show_hidden_objects,
                                   bool soft_edges_hidden) const {
    return ShownWith(&leaf, show_hidden_geometry, show_hidden_objects, soft_edges_hidden);
}

bool InstancePath::ShownWith(const DrawingElement* leaf, bool show_hidden_geometry, bool show_hidden_objects,
                             bool soft_edges_hidden) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    const std::optional<std::uint64_t> context = ReachedContext(state);
    // The containers have to form a valid walk whatever the flags say; showing hidden things
    // doesn't make a broken path visible.
    if (!context) return false;
    const detail::EntitySlot* slot = nullptr;
    if (leaf) {
        // The leaf lies in the reached context, as IsValid requires. A model's
        // state is never shared under an alias, so the leaf locks to the path's
        // live state exactly when it shares its owner.
        if (!detail::SameOwner(leaf->GetModelState(), state)) return false;
        slot = state->FindLiveSlot(leaf->GetId());
        if (slot == nullptr || *context >= state->contexts.size() || !state->contexts[*context].live ||
            !detail::ContextListsHold(state->contexts[*context], leaf->GetKind(), leaf->GetId().value)) {
            return false;
        }
    }
    // One hidden container anywhere along the path hides all that lies below it. This depends on
    // show_hidden_objects alone; show_hidden_geometry governs only the leaf.
    if (!show_hidden_objects) {
        for (const DrawingElement& container : containers_) {
            if (container.IsHidden()) return false;
        }
    }
    if (!leaf) return true;
    if (!IsDrawingElementKind(leaf->GetKind())) return false;
    // Returns before both the hidden flag and the softness are looked at, so soft_edges_hidden has
    // no effect when hidden geometry is shown.
    if (show_hidden_geometry) return true;
    // The flags are read through the leaf's claimed kind, which must be its slot's.
    detail::CheckResolves(
        slot->kind == detail::KindValue(leaf->GetKind()) && detail::PayloadMatchesKind(slot->kind, slot->payload),
        leaf->GetId());
    if (detail::PayloadHidden(slot->payload)) return false;
    // Softness matters for edges only. The kind comparison comes before std::get, which would
    // throw on the payload of another kind.
    return !soft_edges_hidden || leaf->GetKind() != EntityKind::Edge || std::get<detail::EdgeData>(slot->payload).soft == 0;
}

std::expected<InstancePath, ModelError> InstancePath::AttachLeaf(const DrawingElement& element) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    // The leaf test matters for the membership check below too: GetEntities gives an empty
    // collection for a path that already has a leaf.
    if (!state || leaf_ || !IsValid()) return std::unexpected(PathError("cannot attach a leaf to an invalid or complete path", element));
    if (element.GetModelState().lock() != state || !element.IsValid()) {
        return std::unexpected(PathError("path leaf must be valid and belong to the same model", element));
    }
    if (!GetEntities().Contains(element)) {
        return std::unexpected(PathError("path leaf does not belong to the current drawing context", element));
    }
    return InstancePath(model_, containers_, element);
}

InstancePath InstancePath::WithLeaf(const DrawingElement& element) const {
    // Nothing is checked here, unlike in AttachLeaf: an element from another context or model
    // yields a path that IsValid then rejects.
    return InstancePath(model_, containers_, element);
}

std::expected<InstancePath, ModelError> InstancePath::Append(const DrawingElement& container) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || leaf_ || !IsValid()) return std::unexpected(PathError("cannot append to an invalid or leaf path", container));
    if (container.GetModelState().lock() != state || !container.IsValid() || !IsContainerKind(container.GetKind())) {
        return std::unexpected(PathError("path step must be a valid container from the same model", container));
    }
    if (!GetEntities().Contains(container)) {
        return std::unexpected(PathError("container does not belong to the current drawing context", container));
    }
    // Works on a copy, so this path stays as it was and can be extended in several directions.
    std::vector<DrawingElement> containers = containers_;
    containers.push_back(container);
    return InstancePath(model_, std::move(containers), std::nullopt);
}

std::optional<InstancePath> InstancePath::GetParent() const {
    if (!IsValid()) return std::nullopt;
    // The leaf is taken off first, then one container at a time: [A, B] with a leaf leads to [A,
    // B], then [A], then the root, which has no parent.
    if (leaf_) return InstancePath(model_, containers_, std::nullopt);
    if (containers_.empty()) return std::nullopt;
    return InstancePath(model_, std::vector<DrawingElement>(containers_.begin(), containers_.end() - 1), std::nullopt);
}

// Without containers or leaf, IsValid comes down to whether the model's state still exists.
bool InstancePath::IsRoot() const { return containers_.empty() && !leaf_ && IsValid(); }

Entities InstancePath::GetEntities() const {
    // A leaf ends the path, so there is no context to list, even if the leaf is itself a
    // container.
    if (leaf_) return Entities();
    const std::optional<std::uint64_t> context = ReachedContext();
    if (!context) return Entities();
    return Entities(model_, *context);
}

cgmath::Affine3<double> InstancePath::GetTransform() const {
    // An invalid path gives the same identity as the root path; a caller that must tell them apart
    // has to ask IsValid.
    if (!IsValid()) return cgmath::Affine3<double>::Identity();
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    cgmath::Affine3<double> transform = cgmath::Affine3<double>::Identity();
    // Multiplies from the outermost container inwards, so [A, B] gives A * B; the order matters
    // because transforms don't commute. The placement of a container used as leaf is not included.
    // IsValid has already found a placement for each step, which is why the pointer is
    // dereferenced without a test.
    for (const DrawingElement& step : containers_) transform = transform * PlacementOf(*state, step)->transform;
    return transform;
}

std::optional<std::uint64_t> InstancePath::GetModelRevision() const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state) return std::nullopt;
    return state->revision;
}

bool InstancePath::IsOperationActive() const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    return state && state->history->open_operation.has_value();
}

bool operator==(const InstancePath& a, const InstancePath& b) {
    // The sizes are compared before std::equal, which takes no end for the second range and would
    // otherwise read past a shorter one. Validity plays no part: two stale paths with the same
    // elements compare equal if their models do.
    return detail::SameOwner(a.model_, b.model_) && a.containers_.size() == b.containers_.size() &&
           std::equal(a.containers_.begin(), a.containers_.end(), b.containers_.begin(),
                      [](const Entity& x, const Entity& y) { return x == y; }) &&
           a.leaf_.has_value() == b.leaf_.has_value() && (!a.leaf_ || *a.leaf_ == *b.leaf_);
}

}  // namespace model
