// The four searches of a query scene's box trees: along a ray segment, by box
// overlap, near a point and near a screen point. Each answers the items whose
// boxes pass its padded test, ascending and each once; callers then test the
// items themselves exactly. Trees are only read; nothing fails.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/BoxTree.h"
#include "viewport/QueryScene.h"

namespace viewport::detail {

class ViewProjection;

// --- one tree: item numbers of the tree
// Boxes met by the segment origin + direction * t, t in [0, max_parameter] (t in
// lengths of `direction`). Each box side is padded by 1e-7 * max(1, |coordinate|);
// a zero direction component keeps the box only when the origin lies in the
// padded slab; touching at the far end passes.
std::vector<std::uint64_t> QueryRay(const model::detail::BoxTree& tree, const cgmath::Point3<double>& origin,
                                    const cgmath::Point3<double>& direction, double max_parameter);
// Boxes overlapping `box` within 1e-9 * (1 + both extents) per axis; touching overlaps.
std::vector<std::uint64_t> QueryBox(const model::detail::BoxTree& tree, const cgmath::BBox3<double>& box);
// Boxes containing `point` after padding by max(1e-7 * max(1, diagonal), tolerance) metres.
std::vector<std::uint64_t> QueryPoint(const model::detail::BoxTree& tree, const cgmath::Point3<double>& point,
                                      double tolerance);
// Boxes (padded by 1e-7 * max(1, diagonal)) whose screen image reaches the square
// of half-side `radius` pixels about `screen`; a box partly behind the eye always
// passes, one wholly behind never does. A box in front of the eye whose image
// stays within 2e4 pixels of the view's centre must also meet the cone of the
// points whose images lie within radius + 0.25 pixels of `screen`, and tree
// nodes are entered on that cone alone: the search follows what lies near the
// point, and every box holding a segment whose image passes within the radius
// is still answered.
std::vector<std::uint64_t> QueryScreen(const model::detail::BoxTree& tree, const ViewProjection& projection,
                                       cgmath::Point2<float> screen, float radius);

// The test QueryBox applies to an item box: whether `item` overlaps `box` within
// 1e-9 * (1 + both extents) per axis. Every tree node holding an item box that
// passes passes too, so QueryBox answers exactly the items passing it.
bool BoxesOverlap(const cgmath::BBox3<double>& item, const cgmath::BBox3<double>& box);

// --- one context's tree: the same tests on the items' world boxes (a placed
// tree's boxes carried to world), answering item numbers of the tree
std::vector<std::uint64_t> QueryRay(const ContextTree& entry, const cgmath::Point3<double>& origin,
                                    const cgmath::Point3<double>& direction, double max_parameter);
std::vector<std::uint64_t> QueryBox(const ContextTree& entry, const cgmath::BBox3<double>& box);
std::vector<std::uint64_t> QueryPoint(const ContextTree& entry, const cgmath::Point3<double>& point,
                                      double tolerance);

// --- one block: the same tests over a block's edge_trees or face_trees, entering
// only the trees `roots` (built over `trees`) lets pass, answering block indexes
// (first + item), ascending; the cost is that of the trees met
std::vector<std::uint64_t> QueryRay(std::span<const ContextTree> trees, const RootTree& roots,
                                    const cgmath::Point3<double>& origin, const cgmath::Point3<double>& direction,
                                    double max_parameter);
std::vector<std::uint64_t> QueryBox(std::span<const ContextTree> trees, const RootTree& roots,
                                    const cgmath::BBox3<double>& box);
std::vector<std::uint64_t> QueryPoint(std::span<const ContextTree> trees, const RootTree& roots,
                                      const cgmath::Point3<double>& point, double tolerance);
std::vector<std::uint64_t> QueryScreen(std::span<const ContextTree> trees, const RootTree& roots,
                                       const ViewProjection& projection, cgmath::Point2<float> screen, float radius);

// --- scene-wide: the same tests over a scene's edge_trees or face_trees, entering
// only the blocks `roots` (the scene's edge_roots or face_roots) lets pass and in
// them the trees their own root trees let pass, answering scene-wide indexes
// (first + item) into its edges or faces, ascending; the cost is that of the blocks and trees met
std::vector<std::uint64_t> QueryRay(const SceneTrees& trees, const RootTree& roots,
                                    const cgmath::Point3<double>& origin, const cgmath::Point3<double>& direction,
                                    double max_parameter);
std::vector<std::uint64_t> QueryBox(const SceneTrees& trees, const RootTree& roots, const cgmath::BBox3<double>& box);
std::vector<std::uint64_t> QueryPoint(const SceneTrees& trees, const RootTree& roots,
                                      const cgmath::Point3<double>& point, double tolerance);
std::vector<std::uint64_t> QueryScreen(const SceneTrees& trees, const RootTree& roots,
                                       const ViewProjection& projection, cgmath::Point2<float> screen, float radius);

}  // namespace viewport::detail
