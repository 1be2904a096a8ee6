// The viewport's world-space index of a model for picking and inference: every
// edge, face and guide of every occurrence of every drawing context, with its
// world transform and instance path, and per occurrence (per piece of a large
// one) a box tree over edges and one over faces. Never edited; unchanged
// occurrences and pieces are shared with the previous scene. Nothing is left
// out for visibility: display flags are applied per query.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "viewport/ViewportError.h"

namespace viewport::detail {

struct QueryEdge {
    model::Edge edge;
    model::Vertex start;               // the edge's start vertex
    model::Vertex end;                 // the edge's end vertex
    model::InstancePath path;          // the occurrence's path with the edge as leaf
    cgmath::Affine3<double> transform;  // context to world
    cgmath::Point3<double> world_start;
    cgmath::Point3<double> world_end;
};

struct QueryFace {
    model::Face face;
    model::InstancePath path;          // the occurrence's path with the face as leaf
    cgmath::Affine3<double> transform;  // context to world
    // World rings as model::FaceLoopPoints gives them: outer first, then holes;
    // open rings (the first point is not repeated). Never empty.
    std::vector<std::vector<cgmath::Point3<double>>> loops;
};

struct QueryGuide {
    model::Guide guide;
    model::InstancePath path;        // the occurrence's path (guides are never leaves)
    cgmath::Point3<double> position;  // world
    // The guide direction through the linear part of the transform, not normalised;
    // exactly zero for a guide point.
    cgmath::Point3<double> direction;
};

// The records of one occurrence, or of one piece of it: a large context's
// edges, faces and guides are split by id into pieces of about a thousand
// (pieces a change rebuilt, of a few hundred), so that a change rebuilds only
// the pieces holding what it reached. A piece holds
// the entities with ids in [first_id, end_id), each kind in list order; an
// occurrence's pieces follow each other in id order and cover all ids. Tree
// item i of edge_tree is edges[i], of face_tree faces[i]; the trees hold the
// exact record boxes.
struct QueryGeometry {
    model::InstancePath path;  // leafless, from the model root
    model::Entities entities;
    cgmath::Affine3<double> transform;  // as the occurrence traversal reports it
    std::uint64_t first_id = 0;
    std::uint64_t end_id = std::numeric_limits<std::uint64_t>::max();
    std::vector<QueryEdge> edges;
    std::vector<QueryFace> faces;
    std::vector<QueryGuide> guides;
    model::detail::BoxTree edge_tree;
    model::detail::BoxTree face_tree;
};

// One context's tree in a scene-wide list: tree item i is scene-wide item first + i.
struct ContextTree {
    const model::detail::BoxTree* tree = nullptr;
    std::uint64_t first = 0;
};

// A box tree over the root boxes of a scene's per-context trees: item i is
// the i-th of those trees (in list order) that had nodes when the tree was
// built, at index trees[i] of the list. Scene-wide searches given one enter
// only the trees whose root boxes pass, so a scene of many small trees is
// searched about as fast as one of a few large ones. A rebuild that replaces a
// few trees in place keeps the built tree (shared with the previous scene):
// the items of replaced trees are listed in `stale` and skipped, and the
// replacing trees, with any not in the built tree, are listed in `extra` and
// tested one by one; once these lists grow long the tree is built anew.
struct RootTree {
    std::shared_ptr<const model::detail::BoxTree> tree = std::make_shared<const model::detail::BoxTree>();
    std::shared_ptr<const std::vector<std::size_t>> trees = std::make_shared<const std::vector<std::size_t>>();
    std::vector<std::size_t> stale;  // item numbers of `tree`, ascending
    std::vector<std::size_t> extra;  // indexes into the tree list, ascending
};

struct QueryScene {
    model::InstancePath root_path;
    std::uint64_t revision = 0;  // model revision at build time
    std::uint64_t serial = 0;    // model serial at build time
    // One per occurrence in traversal order (a context before those nested in
    // it); a large context's occurrence gives its pieces in id order instead.
    std::vector<std::shared_ptr<const QueryGeometry>> contexts;
    // Every record of every context, contexts in order; the position is the
    // scene-wide index. The pointers point into `contexts`.
    std::vector<const QueryEdge*> edges;
    std::vector<const QueryFace*> faces;
    // Every guide of every context, likewise: what the frame's guide pass draws.
    std::vector<const QueryGuide*> guides;
    // One entry per context, in the order of `contexts`.
    std::vector<ContextTree> edge_trees;
    std::vector<ContextTree> face_trees;
    // Over edge_trees and face_trees.
    RootTree edge_roots;
    RootTree face_roots;
};

// Builds the scene of `model`. With a previous scene of the same model and the
// change set leading from its revision to the model's, occurrences whose context
// has no geometry (0x01) or appearance (0x04) change and whose world transform is
// exactly unchanged keep their geometry (the same shared objects); of a changed
// occurrence split into pieces, only the pieces holding an entity the change
// set names for its context are rebuilt, when it names them. The records,
// their order and the tree item boxes are those a build from scratch gives
// (only the piece boundaries may differ); anything in doubt rebuilds everything. `previous` is only read. Errors: code 0 with the
// model's message when the model has no state; code 2 with the model's message
// when the occurrence traversal fails.
std::expected<std::unique_ptr<QueryScene>, ViewportError> BuildQueryScene(const model::Model& model,
                                                                          const QueryScene* previous,
                                                                          const model::ModelChangeSet* changes);

// Whether `item`'s containers start with all of `context`'s (same model state and
// ids): the item lies in that context or one nested in it. The root path contains
// every item of its model.
bool IsInsideContext(const model::InstancePath& item, const model::InstancePath& context);

}  // namespace viewport::detail
