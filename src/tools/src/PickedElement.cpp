/*
 * Uses container depth to decide whether a hit belongs to the active context itself or to an
 * object nested in it.
 */
#include "tools/PickedElement.h"

namespace tools {

bool HitsNestedContainer(const model::InstancePath& hit, const model::InstancePath& active) {
    return hit.GetContainers().size() > active.GetContainers().size();
}

std::optional<model::DrawingElement> ElementInContext(const model::InstancePath& hit,
                                                      const model::InstancePath& active) {
    // With one active container and three in the hit, index 1 is the object directly inside the
    // active context.
    if (HitsNestedContainer(hit, active)) return hit.GetContainers()[active.GetContainers().size()];
    const std::optional<model::DrawingElement> leaf = hit.GetLeaf();
    if (!leaf) return std::nullopt;
    return model::DrawingElement::FromEntity(*leaf);
}

}  // namespace tools
