// One place in a model's nesting: the way from the root context down through
// groups and component instances to a drawing context, optionally ending in one
// element of it (the leaf). Holds its model weakly and re-checks every step on
// each use; an expired model or a step erased or moved makes it invalid.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class Model;

class InstancePath {
public:
    // No model, no steps, no leaf: invalid.
    InstancePath() = default;

    // --- construction (errors are code 0 with the element's id, if any) ---
    // The root context of `model`: "model is not valid" for a model without state.
    static std::expected<InstancePath, ModelError> Root(const Model& model);
    // From the root, each element appended as a step, except that a last
    // element which is not a group or component instance becomes the leaf.
    // The first failure is returned unchanged.
    static std::expected<InstancePath, ModelError> FromEntities(const Model& model,
                                                                std::span<const DrawingElement> elements);
    // A copy with `element` as leaf. "cannot attach a leaf to an invalid or
    // complete path", "path leaf must be valid and belong to the same model",
    // "path leaf does not belong to the current drawing context".
    std::expected<InstancePath, ModelError> AttachLeaf(const DrawingElement& element) const;
    // A copy with `element` as leaf, checking nothing: for an element that
    // AttachLeaf accepted on a path to the same context (the query scene's copies
    // of one context share the leaves it checked once).
    InstancePath WithLeaf(const DrawingElement& element) const;
    // A copy with one more step. "cannot append to an invalid or leaf path",
    // "path step must be a valid container from the same model", "container
    // does not belong to the current drawing context".
    std::expected<InstancePath, ModelError> Append(const DrawingElement& container) const;

    // --- queries (re-check everything; linear in the steps) ---
    // Model alive; every step a live group or instance of this model lying in
    // the context the steps before it reach; the leaf, if any, live and lying
    // in the context all steps reach.
    bool IsValid() const;
    // Valid and on display under the display flags: no step hidden unless
    // `show_hidden_objects`; a leaf, if any, that is a drawing element and,
    // unless `show_hidden_geometry`, neither hidden nor (with
    // `soft_edges_hidden`) a soft edge. The answer IsValid and the handles'
    // flag queries give together, with the leaf's slot looked up once.
    bool IsShown(bool show_hidden_geometry, bool show_hidden_objects, bool soft_edges_hidden) const;
    // WithLeaf(leaf).IsShown(...) without making the copy.
    bool IsShownWithLeaf(const DrawingElement& leaf, bool show_hidden_geometry, bool show_hidden_objects,
                         bool soft_edges_hidden) const;
    // Valid with a leaf: without it; valid leafless with steps: without the
    // last step; otherwise empty.
    std::optional<InstancePath> GetParent() const;
    // Valid, no steps and no leaf.
    bool IsRoot() const;
    const std::vector<DrawingElement>& GetContainers() const { return containers_; }
    std::optional<DrawingElement> GetLeaf() const { return leaf_; }
    const std::weak_ptr<detail::ModelState>& GetModelState() const { return model_; }
    // The addressed context of a valid leafless path; otherwise a collection
    // with no model and index 0.
    Entities GetEntities() const;
    // Addressed-context coordinates to world: T1 * T2 * ... * Tn over the
    // steps' placements; identity for an invalid path.
    cgmath::Affine3<double> GetTransform() const;
    // The model's revision while it is alive.
    std::optional<std::uint64_t> GetModelRevision() const;
    // The model is alive and has an open operation.
    bool IsOperationActive() const;

    // Same model state (by owner identity), equal steps, and equal leaves or none.
    friend bool operator==(const InstancePath& a, const InstancePath& b);

private:
    InstancePath(std::weak_ptr<detail::ModelState> model, std::vector<DrawingElement> containers,
                 std::optional<DrawingElement> leaf);

    // IsShown with `leaf` (none when null) in place of the path's own.
    bool ShownWith(const DrawingElement* leaf, bool show_hidden_geometry, bool show_hidden_objects,
                   bool soft_edges_hidden) const;
    // The context index the steps reach when the model is alive and every step
    // is valid; empty otherwise.
    std::optional<std::uint64_t> ReachedContext() const;
    // The same for the locked state of the path's model.
    std::optional<std::uint64_t> ReachedContext(const std::shared_ptr<detail::ModelState>& state) const;

    std::weak_ptr<detail::ModelState> model_;
    std::vector<DrawingElement> containers_;
    std::optional<DrawingElement> leaf_;
};

// All edges of the curve a live edge belongs to, in curve order; otherwise
// (not an edge, no curve, not valid) the element alone.
std::vector<DrawingElement> ExpandToCurve(const DrawingElement& element);

}  // namespace model
