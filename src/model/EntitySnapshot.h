// The clipboard value: a self-contained copy of chosen drawing elements of one
// drawing context with everything they reference (vertices, loops, edge uses,
// curves, materials, component definitions with their whole contents). Once
// captured it no longer depends on its model; copies share one immutable
// capture plus the paste memory that Entities::PasteEntities keeps in it. A
// moved-from snapshot holds nothing and may only be assigned to or destroyed.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class EntitySnapshot {
public:
    // The captured entities, their contexts, the roots and the paste memory
    // (kernel-internal layout, see the kernel's clipboard sources).
    struct Data;

    // Captures `elements` of `source` (each once, in the given order) with
    // their closure: a face brings its loops, edge uses, edges and vertices; an
    // edge its vertices; a container its definition's whole contents; a curve
    // comes only when all its edges come (otherwise its edges are captured
    // plain). Guides never come. Needs no operation and changes nothing.
    // Code 0 "Copy requires a nonempty valid selection" (invalid source, no
    // element); per element in order, code 0 "Unsupported clipboard element"
    // (not an edge, face, group or instance) and then code 0 "Copy selection is
    // outside the active context".
    static std::expected<EntitySnapshot, ModelError> Capture(Entities source,
                                                             std::span<const DrawingElement> elements);

    // Edge segments for a placement preview into `target`'s model (its context
    // is not used), as consecutive (start, end) pairs mapped by `transform`
    // (metres). Hidden edges are drawn too. An instance whose definition a
    // paste would share (live in the target model) is drawn from the live
    // definition; every other container, and everything when the target model
    // is gone, from the snapshot. Empty when there is no edge to draw.
    std::vector<cgmath::Point3<double>> GetPreview(const Entities& target,
                                                   const cgmath::Affine3<double>& transform) const;

    // The shared capture, for the kernel's paste and explode.
    const std::shared_ptr<Data>& GetData() const { return data_; }

private:
    explicit EntitySnapshot(std::shared_ptr<Data> data) : data_(std::move(data)) {}

    std::shared_ptr<Data> data_;
};

}  // namespace model
