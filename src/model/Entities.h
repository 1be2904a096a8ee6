// One drawing context of a model (the root, index 0, or a component
// definition's contents) as a weak collection handle: lists its entities by
// kind, its containers, its cached bounds and membership. Never keeps the
// model alive; a gone model, an out-of-range index or a dead context reads as
// empty. Erased entities are skipped everywhere.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class Vertex;
class Guide;
class Material;
class ModelOperation;
struct EdgeInsertion;
class Edge;
class Loop;
class Face;
class ComponentInstance;
class Group;
class EntitySnapshot;

class Entities {
public:
    class ContainerIterator;

    Entities() = default;
    // Neither argument is checked.
    Entities(std::weak_ptr<detail::ModelState> model, std::uint64_t context_index);

    const std::weak_ptr<detail::ModelState>& GetModelState() const { return model_; }
    std::uint64_t GetIndex() const { return index_; }

    // Model alive, index in range, context live.
    bool IsValid() const;

    // --- contents, live entries in ascending id (= creation) order ---
    // Edges, faces, component instances and groups, each with its slot's kind.
    std::vector<DrawingElement> GetElements() const;
    std::vector<Vertex> GetVertices() const;
    std::vector<Guide> GetGuides() const;
    std::vector<Edge> GetEdges() const;
    std::vector<Loop> GetLoops() const;
    std::vector<Face> GetFaces() const;
    std::vector<ComponentInstance> GetComponentInstances() const;
    std::vector<Group> GetGroups() const;

    // Cached total box: own vertices plus everything nested, in this context's
    // coordinates. Empty for a gone model, a dead context or an empty one.
    std::optional<cgmath::BBox3<double>> GetBounds() const;

    Entities Copy() const { return *this; }

    // The entity is valid, of this model and listed in this live context
    // (binary searches by the handle's kind). Definitions and materials are
    // in no context.
    bool Contains(const Entity& entity) const;

    // Groups and component instances of the context in ascending id order.
    ContainerIterator BeginContainers() const;

    // --- editing: drawing (inside `operation`, the open operation of this model) ---
    // Draws the straight edge from `start` to `end` (context coordinates, metres;
    // include "model/EdgeInsertion.h" for the result). The segment is cut where
    // it meets vertices and edges within 1e-9 m, the edges it crosses are split
    // (pieces keep their attributes and curve), existing vertices and edges are
    // reused, new pieces get `material`; the faces of every plane through the
    // segment are re-formed and faces on split edges rebuilt. A new face inside an
    // old one turns and looks as that face; one closed where no face was turns as
    // the first (lowest id) coplanar face sharing an edge of its outline, and with
    // none faces along (end - start) x (the direction of the first edge, in list
    // order, spanning the plane with it). No edge ever joins a vertex to itself. Checks in order: code 4 "edge insertion requires the
    // active operation for this model"; code 0 "drawing context is invalid"
    // (related [context index]); code 1 "edge endpoints must be finite and
    // distinct" unless all coordinates are finite and the points more than 1e-9 m
    // apart, also when both ends fall on one existing vertex (related [context
    // index]); code 0 "edge material belongs to another model or is deleted"
    // (ids [material], related [context index]); then code 1 "affected coplanar
    // faces have overlapping interiors" from the face rebuild. Any refusal leaves
    // the model unchanged and the operation open. Records 0x09 for the context
    // when its edges or faces changed.
    std::expected<EdgeInsertion, ModelError> InsertEdge(ModelOperation& operation, const cgmath::Point3<double>& start,
                                                        const cgmath::Point3<double>& end,
                                                        std::optional<Material> material) const;
    // Adds a guide line through `position` along `direction` (stored as given,
    // not normalised), or a guide point for a zero direction, to the context's
    // guides; records 0x01. Code 4 "guide creation requires the active operation
    // for this model"; code 4 "guide requires finite position and valid
    // direction" for a dead context, a non-finite position, or a squared
    // direction length that is not finite or lies strictly between 0 and 1e-24.
    std::expected<Guide, ModelError> AddGuide(ModelOperation& operation, const cgmath::Point3<double>& position,
                                              const cgmath::Point3<double>& direction) const;

    // ==== erasing ====
    // Each runs inside `operation` (the open operation of this model; code 4
    // "... requires the active operation for this model" otherwise), checks
    // everything before it changes anything, and leaves the model as it was
    // when it fails. Erased slots are marked deleted; ids stay in the lists.
    //
    // Erases the edges (duplicates once) and rebuilds the faces they bounded:
    // coplanar faces on both sides merge into one, a face whose boundary opens
    // goes, and erasing one edge of a curve erases the whole curve. Records
    // Geometry | Bounds; an empty span succeeds without change. Code 0 "drawing
    // context is invalid" (related: context index); code 0 "edge does not
    // belong to this drawing context" (ids: the edge) for a foreign, erased or
    // other-context edge; code 1 "affected coplanar faces have overlapping
    // interiors" from the merge, also when the merged boundary could not be
    // rebuilt as a face (a hole touching its outline at a vertex).
    std::expected<void, ModelError> EraseEdges(ModelOperation& operation, std::span<const Edge> edges) const;
    // Erases edges (as EraseEdges), faces (keeping their edges), groups and
    // component instances of this context as one step. Code 0 "element does
    // not belong to this drawing context"; code 1 "element kind cannot be
    // erased as drawing geometry" for any other kind.
    std::expected<void, ModelError> EraseElements(ModelOperation& operation,
                                                  std::span<const DrawingElement> elements) const;
    // Erases one vertex (only when no live edge uses it), edge (as EraseEdges),
    // curve or arc curve (its edges stay, free of the curve), face (its edges
    // stay), group, component instance or guide. Code 0 "entity does not belong
    // to this drawing context" (also every definition and material); code 1
    // "cannot erase a vertex referenced by an edge" (ids: vertex, first such
    // edge); code 1 "loops and edge uses must be erased through their face".
    std::expected<void, ModelError> EraseEntity(ModelOperation& operation, Entity entity) const;
    // ==== end of erasing ====

    // ==== curve insertion ====
    // Draws the polyline through `points` (context coordinates, metres; a
    // closed one repeats its first point at the end) segment by segment, each
    // as InsertEdge without material, and chains the edges that come back into
    // curves while each starts where the previous one ended; an edge already in
    // a curve ends the chain and is left out. With `recognise_circle`, a closed
    // polyline of at least 4 points that became one curve of one edge per
    // segment, all points within max(r * 1e-8, 1e-7) m of one circle, becomes a
    // full-circle arc curve (x axis towards the first point, angles 0 to 2 pi).
    // Result: the created curves' edges in order, faces created when any
    // segment made faces. Code 4 "curve insertion requires the active operation
    // for this model"; code 1 "a curve requires a valid context and two
    // points"; a segment's refusal as InsertEdge gives it, and then nothing of
    // the call stays.
    std::expected<EdgeInsertion, ModelError> InsertCurve(ModelOperation& operation,
                                                         std::span<const cgmath::Point3<double>> points,
                                                         bool recognise_circle) const;
    // ==== end of curve insertion ====

    // ==== grouping, explode and paste ====
    // Each runs inside `operation` (the open operation of this model) as one
    // step that a failure leaves undone; errors carry no ids.
    //
    // Wraps edges, faces, groups and component instances of this context
    // (duplicates once) into a new group whose definition (named "") owns a
    // new drawing context; the group places it with the identity and takes
    // their place here. Moved entities keep their ids; vertices and edges also
    // used by what stays are duplicated (the copy moves); curves cut by the
    // selection are re-formed on both sides. The whole model is validated
    // strictly before the change is kept. Records 0x0B on both contexts.
    // Code 4 "container creation requires the active operation for this
    // model"; code 0 "element is outside the drawing context" (also erased
    // entities and definitions); code 1 "unsupported container element"; code 1
    // "cannot contain an empty selection"; then the validator's error.
    std::expected<Group, ModelError> CreateGroup(ModelOperation& operation,
                                                 std::span<const DrawingElement> elements) const;
    // As CreateGroup, but the definition is named `name` (any text) and placed
    // by a new component instance.
    std::expected<ComponentInstance, ModelError> CreateComponent(ModelOperation& operation,
                                                                 std::span<const DrawingElement> elements,
                                                                 std::string name) const;
    // The shared core: `kind` is Group or ComponentInstance; returns the new
    // placement with that kind. Any other kind is refused with code 2
    // "unsupported container kind" after the operation check.
    std::expected<DrawingElement, ModelError> CreateContainer(ModelOperation& operation,
                                                              std::span<const DrawingElement> elements,
                                                              EntityKind kind, std::string definition_name) const;

    // Replaces each group or component instance of this context (duplicates
    // once, in first-given order) by a copy of its definition's contents placed
    // with its transform, then erases it; definitions stay in the model. The
    // copies inherit the container's material where they have none and its
    // hidden flag; a mirroring placement reverses the pasted faces' loops.
    // Returns the copied drawing elements container by container. Records
    // 0x1F here. Code 4 "explode requires the active operation for this
    // model"; code 0 "explode requires containers" for an empty span; code 0
    // "container is outside the drawing context"; then the errors of the
    // capture, the paste and the erasure.
    std::expected<std::vector<DrawingElement>, ModelError> Explode(ModelOperation& operation,
                                                                   std::span<const DrawingElement> containers) const;

    // Creates the snapshot's entities in this context (any model), moved by
    // `transform` from the snapshot's frame (include "model/EntitySnapshot.h").
    // Component instances share a live definition of the source model, or the
    // copy an earlier paste of this snapshot made in this model; groups always
    // get new definitions; materials are shared or copied like definitions.
    // Returns the roots' copies in capture order, then the other copied
    // elements by ascending source id; what merged with the geometry it
    // landed on (as TransformEntities, also for the identity) is listed as the
    // live elements that stand for it. Validates strictly before and after the
    // move; records 0x0B here and on each new definition context. Code 4
    // "Paste requires the active destination operation"; code 2 "Paste
    // requires a finite invertible transform"; then the validator's and the
    // transform's errors. A failure also leaves the snapshot's paste memory.
    std::expected<std::vector<DrawingElement>, ModelError> PasteEntities(ModelOperation& operation,
                                                                         const EntitySnapshot& snapshot,
                                                                         const cgmath::Affine3<double>& transform) const;
    // ==== end of grouping, explode and paste ====

    // ==== transforming and copying ====
    // Each runs inside `operation` (the open operation of this model), checks its
    // arguments before it changes anything and leaves the model as it was when it
    // fails; errors carry empty id lists unless a nested check names ids.
    //
    // Moves `entities` of this context by `transform` (context coordinates): the
    // vertices of the given vertices, edges and faces move, the given groups and
    // component instances get the transform composed onto their placements.
    // Geometry sharing a moved vertex follows it. A face that was planar with
    // moved and unmoved vertices and is bent by the move is split into planar
    // faces; an arc curve whose edges all move rigidly (a rotation, no mirror)
    // stays an arc, any other arc with a moved edge becomes plain edges. Under a
    // mirroring transform (negative determinant) a face whose vertices all move
    // has its loops reversed, so its front keeps facing the same side of the
    // geometry. Moved loose geometry then merges with what it meets in this
    // context as drawing does: coinciding vertices join, crossing or touching
    // edges split at one shared vertex, edges joining the same vertices become
    // one, and the faces of the planes involved are rebuilt from the regions
    // their edges bound (a region under a moved face and a resting one takes the
    // moved face's attributes; a face whose outline now crosses itself becomes
    // the faces of its regions). Records Geometry when vertices moved, Placement
    // when containers moved, and Bounds.
    // The exact identity succeeds without change after the checks. Refusals, in
    // this order: code 4 "transformation requires the active operation for this
    // model"; code 2 "transformation requires entities and a finite, invertible
    // transform" (no entity, or not Affine3::IsFiniteInvertible); code 0 "entity
    // is outside the drawing context" (also erased entities, definitions and
    // materials); code 2 "unsupported entity transformation" (curves, loops, edge
    // uses, guides); code 2 "resulting transformation is outside the supported
    // range" / "resulting vertex position is outside the supported range"; code 1
    // "move would collapse an edge" (ends within 1e-9 m); code 1 "move would
    // degenerate a face" (no Newell normal); code 1 "move would warp a face that
    // cannot be split into planar faces" (ids [face], related [context index]);
    // the face-hole check's error (strict, after the split); code 2 "resulting arc
    // center is outside the supported range".
    std::expected<void, ModelError> ApplyTransformation(ModelOperation& operation, std::span<const Entity> entities,
                                                        const cgmath::Affine3<double>& transform) const;
    // ApplyTransformation on drawing elements.
    std::expected<void, ModelError> TransformEntities(ModelOperation& operation,
                                                      std::span<const DrawingElement> elements,
                                                      const cgmath::Affine3<double>& transform) const;
    // Duplicates edges, faces (with their loops and edges), groups and component
    // instances of this context with their vertices and every curve whose edges
    // are all copied, keeping materials, names, hidden flags and definitions
    // (copied containers share them), then moves the duplicates by `transform`
    // as TransformEntities does and validates the whole model strictly. Returns
    // the duplicates of the given elements in the given order (each once), then
    // the other duplicated elements (the edges of copied faces) in element-list
    // order. Duplicates that merged with what they landed on (also when
    // `transform` is the identity) are replaced in this list by the live
    // elements that stand for them. Records Geometry | Placement | Bounds. Refusals: code 4 "copy
    // requires the active operation for this model"; code 2 "copy requires
    // entities and a finite invertible transform"; code 0 "copy entity is outside
    // the drawing context"; code 2 "unsupported copy element"; then the
    // transform's and the validator's errors unchanged, with no duplicate left.
    std::expected<std::vector<DrawingElement>, ModelError> CopyEntities(ModelOperation& operation,
                                                                        std::span<const DrawingElement> elements,
                                                                        const cgmath::Affine3<double>& transform) const;
    // ==== end of transforming and copying ====

private:
    std::weak_ptr<detail::ModelState> model_;
    std::uint64_t index_ = 0;
};

// Merge of the context's component-instance and group lists, ascending by id,
// skipping erased entries. Reads the lists at each advance, so the model must
// not change during the walk:
//   for (auto it = entities.BeginContainers(); !it.AtEnd(); ++it) use(*it);
class Entities::ContainerIterator {
public:
    ContainerIterator(std::weak_ptr<detail::ModelState> model, std::uint64_t context_index);

    // The current container (kind 8 or 9); only meaningful while not AtEnd.
    DrawingElement operator*() const { return *current_; }
    ContainerIterator& operator++();
    // No current container, or it is no longer valid.
    bool AtEnd() const;

private:
    void Advance();

    std::weak_ptr<detail::ModelState> model_;
    std::uint64_t index_ = 0;
    std::size_t instance_pos_ = 0;
    std::size_t group_pos_ = 0;
    std::optional<DrawingElement> current_;
};

}  // namespace model
