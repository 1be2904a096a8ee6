// The viewport's world-space index of a model for picking and inference: every
// edge, face and guide of every occurrence of every drawing context, with its
// world transform and instance path, and per occurrence (per piece of a large
// one) a box tree over edges and one over faces, kept in blocks of about a
// thousand occurrences. Copies of one context share its records and trees in
// context coordinates (a shape); an occurrence holds only its path, transform
// and shape, hands out world-space records made on access, and searches carry
// the trees' boxes to world. Never edited; unchanged occurrences, pieces and
// blocks are shared with the previous scene. Nothing is left out for
// visibility: display flags are applied per query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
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

// What the copies of one drawing context share: the context's edges, faces
// and guides with ids in [first_id, end_id), each kind in list order, in
// context coordinates (edges and faces those that could be attached to a path
// as leaves; faces with at least one ring).
struct QueryShape {
    struct Edge {
        model::Edge edge;
        model::Vertex start;
        model::Vertex end;
        // The vertex positions as the identity transform gives them (no negative zeros).
        cgmath::Point3<double> start_point;
        cgmath::Point3<double> end_point;
    };
    struct Face {
        model::Face face;
        // As model::FaceLoopPoints gives them under the identity.
        std::vector<std::vector<cgmath::Point3<double>>> loops;
    };
    struct Guide {
        model::Guide guide;
        cgmath::Point3<double> position;
        cgmath::Point3<double> direction;
    };
    model::Entities entities;
    std::uint64_t first_id = 0;
    std::uint64_t end_id = std::numeric_limits<std::uint64_t>::max();
    std::vector<Edge> edges;
    std::vector<Face> faces;
    std::vector<Guide> guides;
    // Item i of edge_tree is edges[i], of face_tree faces[i]: the exact record
    // boxes in context coordinates.
    model::detail::BoxTree edge_tree;
    model::detail::BoxTree face_tree;
};

struct QueryGeometry;

// An iterator over positions 0 .. size() - 1 of a list read by index: each
// step hands out list[i] by value.
template <typename List, typename Value>
class IndexIterator {
public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t i) : list_(list), i_(i) {}
    Value operator*() const { return (*list_)[i_]; }
    IndexIterator& operator++() {
        ++i_;
        return *this;
    }
    IndexIterator operator++(int) {
        IndexIterator before = *this;
        ++i_;
        return before;
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.i_ == b.i_; }

private:
    const List* list_ = nullptr;
    std::size_t i_ = 0;
};

// One kind of an occurrence's records read like a vector of world-space
// records: element i is made on access from the shared record and the
// occurrence's path and transform (a path copy and a few point transforms).
template <typename Record, Record (QueryGeometry::*Make)(std::size_t) const>
class GeometryRecords {
public:
    explicit GeometryRecords(const QueryGeometry* owner) : owner_(owner) {}
    GeometryRecords(const GeometryRecords&) = delete;
    GeometryRecords& operator=(const GeometryRecords&) = delete;

    using const_iterator = IndexIterator<GeometryRecords, Record>;

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    Record operator[](std::size_t i) const { return (owner_->*Make)(i); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    const QueryGeometry* owner_;
};

// The records of one occurrence, or of one piece of it: a large context's
// edges, faces and guides are split by id into pieces of about a thousand
// (pieces a change rebuilt, of a few hundred), so that a change rebuilds only
// the pieces holding what it reached. A piece places its shape, holding the
// entities with ids in [first_id, end_id); an occurrence's pieces follow each
// other in id order and cover all ids. The shape's trees serve every copy:
// searches carry their boxes to world through the transform.
struct QueryGeometry {
    QueryGeometry() = default;
    // The same occurrence's data; the record lists read the copy.
    QueryGeometry(const QueryGeometry& other);
    QueryGeometry& operator=(const QueryGeometry&) = delete;

    using Rings = std::vector<std::vector<cgmath::Point3<double>>>;

    // --- records in world coordinates, made on access
    QueryEdge MakeEdge(std::size_t i) const;
    QueryFace MakeFace(std::size_t i) const;
    QueryGuide MakeGuide(std::size_t i) const;
    // --- parts of a record, for searches that test many and keep few: no path copied
    // Whether the transform is the identity: the shape's points are world points then.
    bool IsUnplaced() const { return transform == cgmath::Affine3<double>::Identity(); }
    cgmath::Point3<double> EdgeStart(std::size_t i) const { return ToWorld(shape->edges[i].start_point); }
    cgmath::Point3<double> EdgeEnd(std::size_t i) const { return ToWorld(shape->edges[i].end_point); }
    // The world rings of face i: the shape's own when unplaced, else made in `scratch`.
    const Rings& FaceLoops(std::size_t i, Rings& scratch) const;
    cgmath::Point3<double> ToWorld(const cgmath::Point3<double>& point) const { return transform.TransformPoint(point); }

    model::InstancePath path;  // leafless, from the model root
    cgmath::Affine3<double> transform;  // context to world, as the occurrence traversal reports it
    std::shared_ptr<const QueryShape> shape;  // never null in a built scene
    std::uint64_t first_id = 0;  // those of the shape
    std::uint64_t end_id = std::numeric_limits<std::uint64_t>::max();
    GeometryRecords<QueryEdge, &QueryGeometry::MakeEdge> edges{this};
    GeometryRecords<QueryFace, &QueryGeometry::MakeFace> faces{this};
    GeometryRecords<QueryGuide, &QueryGeometry::MakeGuide> guides{this};
};

template <typename Record, Record (QueryGeometry::*Make)(std::size_t) const>
std::size_t GeometryRecords<Record, Make>::size() const {
    if constexpr (std::is_same_v<Record, QueryEdge>) return owner_->shape->edges.size();
    else if constexpr (std::is_same_v<Record, QueryFace>) return owner_->shape->faces.size();
    else return owner_->shape->guides.size();
}

// One context's tree in a scene-wide list: tree item i is scene-wide item
// first + i. With a geometry placing it under a transform other than the
// identity, the tree is its shape's (in context coordinates) and searches
// carry its boxes to world; otherwise its boxes are world boxes.
struct ContextTree {
    const model::detail::BoxTree* tree = nullptr;
    std::uint64_t first = 0;
    const QueryGeometry* geometry = nullptr;

    // Whether the boxes need carrying to world.
    bool IsPlaced() const;
    // A world box holding every world box of the tree's items (exactly the
    // tree's root box when not placed; a little larger when placed); empty without items.
    std::optional<cgmath::BBox3<double>> RootBox() const;
    // A world box holding the world boxes of the items below a node of the tree.
    cgmath::BBox3<double> NodeBox(const cgmath::BBox3<double>& bounds) const;
    // Item i's exact world box: that of its record's world points.
    cgmath::BBox3<double> ItemBox(std::size_t item) const;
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

// A run of consecutive contexts of a scene (an occurrence's pieces never
// straddle two runs) with their trees listed: the unit a rebuild shares, so an
// edit that reaches none of a run's contexts keeps the whole run at no cost per
// occurrence. Record indexes and the trees' `first` count from the run's own start.
struct QueryBlock {
    std::vector<std::shared_ptr<const QueryGeometry>> contexts;
    std::vector<ContextTree> edge_trees;  // one per context
    std::vector<ContextTree> face_trees;
    std::vector<std::uint64_t> guide_firsts;  // one per context: the block index of its first guide
    std::uint64_t edge_count = 0;
    std::uint64_t face_count = 0;
    std::uint64_t guide_count = 0;
    // Over edge_trees and face_trees.
    RootTree edge_roots;
    RootTree face_roots;
    // Holding the root box of every tree with nodes (a rebuild that patches the
    // root trees may leave a replaced tree's box in); empty when no tree has nodes.
    std::optional<cgmath::BBox3<double>> edge_bounds;
    std::optional<cgmath::BBox3<double>> face_bounds;
    // Drawing-context indexes of the contexts, ascending, each once.
    std::vector<std::uint64_t> context_indexes;
    // Whether a context's transform does not equal itself (a NaN): rebuilt by every rebuild.
    bool rebuild_always = false;

    // Context k's first record of a kind, counted in the block.
    std::uint64_t FirstEdge(std::size_t k) const { return edge_trees[k].first; }
    std::uint64_t FirstFace(std::size_t k) const { return face_trees[k].first; }
    std::uint64_t FirstGuide(std::size_t k) const { return guide_firsts[k]; }
};

// Scene-wide index of a block's first context, edge, face and guide.
struct BlockStart {
    std::uint64_t contexts = 0;
    std::uint64_t edges = 0;
    std::uint64_t faces = 0;
    std::uint64_t guides = 0;
};

// A scene's blocks in order; starts has one more entry than blocks, holding the totals.
struct SceneBlocks {
    std::vector<std::shared_ptr<const QueryBlock>> blocks;
    std::vector<BlockStart> starts{BlockStart{}};

    // The block holding scene-wide index `index` of the list `start` counts (a search over blocks).
    std::size_t Find(std::uint64_t BlockStart::*start, std::uint64_t index) const;
};

// One of a scene's lists read across its blocks like a vector: element i is
// the scene-wide i-th. Access costs a search over blocks; iteration is linear.
template <typename Item, std::vector<Item> QueryBlock::*List, std::uint64_t BlockStart::*Start>
class SceneList {
public:
    explicit SceneList(const SceneBlocks* blocks) : blocks_(blocks) {}
    SceneList(const SceneList&) = delete;
    SceneList& operator=(const SceneList&) = delete;

    class const_iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const SceneBlocks* blocks, std::size_t block, std::size_t item)
            : blocks_(blocks), block_(block), item_(item) {
            Settle();
        }
        const Item& operator*() const { return ((*blocks_->blocks[block_]).*List)[item_]; }
        const Item* operator->() const { return &**this; }
        const_iterator& operator++() {
            ++item_;
            Settle();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.block_ == b.block_ && a.item_ == b.item_;
        }

    private:
        // Moves past the ends of blocks onto the next item, or onto the end.
        void Settle() {
            while (block_ < blocks_->blocks.size() && item_ == ((*blocks_->blocks[block_]).*List).size()) {
                ++block_;
                item_ = 0;
            }
        }
        const SceneBlocks* blocks_ = nullptr;
        std::size_t block_ = 0;
        std::size_t item_ = 0;
    };

    std::size_t size() const { return blocks_->starts.back().*Start; }
    bool empty() const { return size() == 0; }
    const Item& operator[](std::size_t i) const {
        const std::size_t block = blocks_->Find(Start, i);
        return ((*blocks_->blocks[block]).*List)[i - blocks_->starts[block].*Start];
    }
    const Item& front() const { return (*this)[0]; }
    const Item& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(blocks_, 0, 0); }
    const_iterator end() const { return const_iterator(blocks_, blocks_->blocks.size(), 0); }

private:
    const SceneBlocks* blocks_;
};

// Where a scene-wide record lies: item `item` of its occurrence's shape.
struct RecordSlot {
    const QueryGeometry* geometry = nullptr;
    std::size_t item = 0;
};

// A record made on access that reads like the target of a pointer: `*ref`
// hands the record out (by value), `ref->member` reads it in place.
template <typename Record>
class RecordRef {
public:
    explicit RecordRef(Record record) : record_(std::move(record)) {}
    Record operator*() && { return std::move(record_); }
    Record operator*() const& { return record_; }
    const Record* operator->() const { return &record_; }

private:
    Record record_;
};

// One kind of a scene's records read across its blocks like a vector: element
// i is the scene-wide i-th record, made on access. Access costs a search over
// blocks and over the block's contexts; iteration is linear.
template <typename Record, Record (QueryGeometry::*Make)(std::size_t) const,
          std::uint64_t (QueryBlock::*First)(std::size_t) const, std::uint64_t QueryBlock::*Count,
          std::uint64_t BlockStart::*Start>
class SceneRecords {
public:
    explicit SceneRecords(const SceneBlocks* blocks) : blocks_(blocks) {}
    SceneRecords(const SceneRecords&) = delete;
    SceneRecords& operator=(const SceneRecords&) = delete;

    class const_iterator {
    public:
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const SceneBlocks* blocks, std::size_t block) : blocks_(blocks), block_(block) { Settle(); }
        Record operator*() const { return ((*Block().contexts[context_]).*Make)(item_); }
        const_iterator& operator++() {
            ++item_;
            Settle();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.block_ == b.block_ && a.context_ == b.context_ && a.item_ == b.item_;
        }

    private:
        const QueryBlock& Block() const { return *blocks_->blocks[block_]; }
        std::uint64_t End(const QueryBlock& block) const {
            return context_ + 1 < block.contexts.size() ? (block.*First)(context_ + 1) : block.*Count;
        }
        // Moves past the ends of contexts and blocks onto the next record, or onto the end.
        void Settle() {
            while (block_ < blocks_->blocks.size()) {
                const QueryBlock& block = Block();
                while (context_ < block.contexts.size() && (block.*First)(context_) + item_ >= End(block)) {
                    ++context_;
                    item_ = 0;
                }
                if (context_ < block.contexts.size()) return;
                ++block_;
                context_ = 0;
                item_ = 0;
            }
        }
        const SceneBlocks* blocks_ = nullptr;
        std::size_t block_ = 0;
        std::size_t context_ = 0;
        std::size_t item_ = 0;
    };

    std::size_t size() const { return blocks_->starts.back().*Start; }
    bool empty() const { return size() == 0; }
    RecordRef<Record> operator[](std::size_t i) const {
        const RecordSlot slot = Locate(i);
        return RecordRef<Record>(((*slot.geometry).*Make)(slot.item));
    }
    RecordSlot Locate(std::size_t i) const {
        const std::size_t b = blocks_->Find(Start, i);
        const QueryBlock& block = *blocks_->blocks[b];
        const std::uint64_t local = i - blocks_->starts[b].*Start;
        // The last context starting at or before `local`: contexts without records before it start there too.
        std::size_t low = 0;
        std::size_t high = block.contexts.size();
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if ((block.*First)(middle) <= local) {
                low = middle;
            } else {
                high = middle;
            }
        }
        return {block.contexts[low].get(), static_cast<std::size_t>(local - (block.*First)(low))};
    }
    const_iterator begin() const { return const_iterator(blocks_, 0); }
    const_iterator end() const { return const_iterator(blocks_, blocks_->blocks.size()); }

private:
    const SceneBlocks* blocks_;
};

// A scene's per-context edge or face trees read across its blocks: entry k is
// the k-th context's tree with `first` counted scene-wide (made on access).
class SceneTrees {
public:
    SceneTrees(const SceneBlocks* blocks, std::vector<ContextTree> QueryBlock::*trees, RootTree QueryBlock::*roots,
               std::optional<cgmath::BBox3<double>> QueryBlock::*bounds, std::uint64_t BlockStart::*start)
        : blocks_(blocks), trees_(trees), roots_(roots), bounds_(bounds), start_(start) {}
    SceneTrees(const SceneTrees&) = delete;
    SceneTrees& operator=(const SceneTrees&) = delete;

    using const_iterator = IndexIterator<SceneTrees, ContextTree>;

    std::size_t size() const { return blocks_->starts.back().contexts; }
    bool empty() const { return size() == 0; }
    ContextTree operator[](std::size_t k) const;
    ContextTree front() const { return (*this)[0]; }
    ContextTree back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // --- per block, for the scene-wide searches
    std::size_t BlockCount() const { return blocks_->blocks.size(); }
    const std::vector<ContextTree>& BlockTrees(std::size_t block) const { return (*blocks_->blocks[block]).*trees_; }
    const RootTree& BlockRoots(std::size_t block) const { return (*blocks_->blocks[block]).*roots_; }
    const std::optional<cgmath::BBox3<double>>& BlockBounds(std::size_t block) const {
        return (*blocks_->blocks[block]).*bounds_;
    }
    // Scene-wide index of the block's first record.
    std::uint64_t BlockFirst(std::size_t block) const { return blocks_->starts[block].*start_; }

private:
    const SceneBlocks* blocks_;
    std::vector<ContextTree> QueryBlock::*trees_;
    RootTree QueryBlock::*roots_;
    std::optional<cgmath::BBox3<double>> QueryBlock::*bounds_;
    std::uint64_t BlockStart::*start_;
};

// A scene refers to its own blocks from its list views, so it is neither
// copied nor moved (scenes live behind pointers).
struct QueryScene {
    QueryScene() = default;
    QueryScene(const QueryScene&) = delete;
    QueryScene& operator=(const QueryScene&) = delete;

    model::InstancePath root_path;
    std::uint64_t revision = 0;  // model revision at build time
    std::uint64_t serial = 0;    // model serial at build time
    // The blocks the lists below read; a rebuild shares those it leaves untouched.
    SceneBlocks blocks;
    // One per occurrence in traversal order (a context before those nested in
    // it); a large context's occurrence gives its pieces in id order instead.
    SceneList<std::shared_ptr<const QueryGeometry>, &QueryBlock::contexts, &BlockStart::contexts> contexts{&blocks};
    // Every record of every context, contexts in order; the position is the
    // scene-wide index. Records are made on access.
    SceneRecords<QueryEdge, &QueryGeometry::MakeEdge, &QueryBlock::FirstEdge, &QueryBlock::edge_count,
                 &BlockStart::edges>
        edges{&blocks};
    SceneRecords<QueryFace, &QueryGeometry::MakeFace, &QueryBlock::FirstFace, &QueryBlock::face_count,
                 &BlockStart::faces>
        faces{&blocks};
    // Every guide of every context, likewise.
    SceneRecords<QueryGuide, &QueryGeometry::MakeGuide, &QueryBlock::FirstGuide, &QueryBlock::guide_count,
                 &BlockStart::guides>
        guides{&blocks};
    // One entry per context, in the order of `contexts`.
    SceneTrees edge_trees{&blocks, &QueryBlock::edge_trees, &QueryBlock::edge_roots, &QueryBlock::edge_bounds,
                          &BlockStart::edges};
    SceneTrees face_trees{&blocks, &QueryBlock::face_trees, &QueryBlock::face_roots, &QueryBlock::face_bounds,
                          &BlockStart::faces};
    // Over the blocks' bounds: item i is block trees[i] (stale and extra stay empty).
    RootTree edge_roots;
    RootTree face_roots;
};

// Builds the scene of `model`. With a previous scene of the same model and the
// change set leading from its revision to the model's, occurrences whose context
// has no geometry (0x01) or appearance (0x04) change and whose world transform is
// exactly unchanged keep their geometry (the same shared objects), those moved
// with their context unchanged keep their shapes, and copies of a context built
// anew share one shape; of a changed
// occurrence split into pieces, only the pieces holding an entity the change
// set names for its context are rebuilt, when it names them. An edit that
// places, moves and erases no instance keeps every block holding none of the
// contexts it reached (the same shared object), so its cost follows the blocks
// it reaches, not the occurrence count. The records, their order and the tree
// item boxes are those a build from scratch gives (only the piece and block
// boundaries may differ); anything in doubt rebuilds everything. `previous` is only read. Errors: code 0 with the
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
