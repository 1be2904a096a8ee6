// Occurrence traversal with an explicit stack: one frame per occurrence on the
// current branch, holding its containers and the next one to descend into.
#include "model/Occurrences.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace model {

std::string PlacedCopiesMessage(std::uint64_t copies) {
    return fmt::format("The model places {} copies of its geometry; at most {} can be shown.", copies,
                       kMaxPlacedCopies);
}

namespace {

// The colour of a live material, else `fallback`.
std::optional<Color> ColorOf(const std::optional<Material>& material, const std::optional<Color>& fallback) {
    // A material that is set but no longer valid counts as none, so the inherited colour stays in
    // force.
    if (material && material->IsValid()) return material->GetColor();
    return fallback;
}

// Overwrites the definition and, when the container has a material, the colour.
template <typename Container>
void ReadContainer(const Container& container, std::optional<ComponentDefinition>& definition,
                   std::optional<Color>& color) {
    definition = container.GetDefinition();
    color = ColorOf(container.GetMaterial(), color);
}

// Keeps the occurrence itself because each child derives its path, transform and colour from it.
// `next` is the index of the first container not yet entered.
struct Frame {
    ContextOccurrence occurrence;
    std::vector<DrawingElement> containers;  // live instances, then live groups
    std::size_t next = 0;
};

Frame MakeFrame(ContextOccurrence occurrence) {
    // The parameter is moved from here, so the loops below read the entities through the frame.
    Frame frame{std::move(occurrence), {}, 0};
    for (const ComponentInstance& instance : frame.occurrence.entities.GetComponentInstances()) {
        frame.containers.push_back(instance);
    }
    for (const Group& group : frame.occurrence.entities.GetGroups()) frame.containers.push_back(group);
    return frame;
}

template <typename Container>
std::expected<ContextOccurrence, ModelError> ChildOccurrence(const ContextOccurrence& parent,
                                                             const Container& container) {
    std::expected<InstancePath, ModelError> path = parent.path.Append(container);
    if (!path) return std::unexpected(std::move(path.error()));
    // Transforms accumulate from the left: under a root R, container A and then B inside it give R
    // * A * B. The parent's colour is filled in first because ReadContainer falls back to it.
    ContextOccurrence child{std::move(*path), {}, parent.transform * container.GetTransformation(), std::nullopt,
                            parent.inherited_color};
    // Must run before the entities are fetched, since it sets the definition they come from.
    ReadContainer(container, child.definition, child.inherited_color);
    child.entities = child.definition->GetEntities();
    return child;
}

}  // namespace

std::expected<void, ModelError> TraverseOccurrences(const InstancePath& path, const OccurrenceVisitor& visitor) {
    if (path.GetLeaf() || !path.IsValid()) {
        return std::unexpected(
            ModelError{ModelError::kInvalidArgument, "occurrence traversal requires a valid drawing context"});
    }

    ContextOccurrence root{path, path.GetEntities(), path.GetTransform(), std::nullopt, std::nullopt};
    // The last container on the path decides the definition, and the last one with a valid
    // material the colour: red, none, blue gives blue, while red, none gives red.
    for (const DrawingElement& step : path.GetContainers()) {
        if (std::optional<Group> group = step.AsGroup()) ReadContainer(*group, root.definition, root.inherited_color);
        if (std::optional<ComponentInstance> instance = step.AsComponentInstance()) {
            ReadContainer(*instance, root.definition, root.inherited_color);
        }
    }
    visitor(root);

    std::vector<Frame> stack;
    stack.push_back(MakeFrame(std::move(root)));
    // Visits each occurrence before what it contains. If the root holds A and B, and A holds C,
    // the order is root, A, C, B.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.containers.size()) {
            stack.pop_back();
            continue;
        }
        // `next` advances before the descent, so the frame resumes with the following container
        // once the child's frame is popped.
        const DrawingElement& container = frame.containers[frame.next++];
        // MakeFrame stores only instances and groups, so whatever is not a group is an instance.
        std::expected<ContextOccurrence, ModelError> child =
            container.GetKind() == EntityKind::Group
                ? ChildOccurrence(frame.occurrence, Group(container.GetModelState(), container.GetId()))
                : ChildOccurrence(frame.occurrence, ComponentInstance(container.GetModelState(), container.GetId()));
        // The walk ends at the first failure; occurrences visited before it have already reached
        // the visitor.
        if (!child) return std::unexpected(std::move(child.error()));
        visitor(*child);
        stack.push_back(MakeFrame(std::move(*child)));  // `frame` is not used past this point
    }
    return {};
}

}  // namespace model
