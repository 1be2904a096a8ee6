// Box-tree searches: one stack traversal shared by the four box tests. Boxes are
// stored exact and padded here, so trees stay shareable between scenes.
#include "viewport/BoxQueries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <optional>
#include <type_traits>

#include "cgmath/Tolerance.h"
#include "viewport/ViewProjection.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;

// Relative padding of every stored box before a ray, point or screen test: boxes of
// flat or straight items get a thickness.
constexpr double kRelativePad = 1e-7;
// Relative tolerance of the box-overlap test.
constexpr double kOverlapTolerance = 1e-9;

double Component(const Point& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

double DiagonalPad(const Box& box) { return kRelativePad * std::max(1.0, cgmath::Length(box.max - box.min)); }

// Items (ascending) whose boxes pass `test`; nodes failing `node_test` are not
// entered. The node test must pass every box holding an item box that passes.
// Its verdict (anything testable as a bool) on a leaf is handed to the test of
// the leaf's items when that takes it. The boxes tested are node_box(node
// bounds) and item_box(item number).
template <typename NodeBox, typename ItemBox, typename NodeTest, typename ItemTest>
std::vector<std::uint64_t> TraverseBoxes(const model::detail::BoxTree& tree, const NodeBox& node_box,
                                         const ItemBox& item_box, const NodeTest& node_test, const ItemTest& test) {
    std::vector<std::uint64_t> result;
    const auto& nodes = tree.Nodes();
    // A scene tests many small trees; one the test misses costs no allocation.
    if (nodes.empty() || !node_test(node_box(nodes.front().bounds))) return result;
    const auto& order = tree.ItemOrder();
    std::vector<std::uint64_t> stack{0};
    while (!stack.empty()) {
        const model::detail::BoxTree::Node& node = nodes[stack.back()];
        stack.pop_back();
        const auto verdict = node_test(node_box(node.bounds));
        if (!verdict) continue;
        if (node.left != 0) {
            stack.push_back(node.right);
            stack.push_back(node.left);
            continue;
        }
        for (std::size_t i = node.first; i < node.end; ++i) {
            const Box& box = item_box(order[i]);
            bool passes = false;
            if constexpr (std::is_invocable_v<const ItemTest&, const Box&, decltype(verdict)>) {
                passes = static_cast<bool>(test(box, verdict));
            } else {
                passes = static_cast<bool>(test(box));
            }
            if (passes) result.push_back(order[i]);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// TraverseBoxes on the stored boxes.
template <typename NodeTest, typename ItemTest>
std::vector<std::uint64_t> Traverse(const model::detail::BoxTree& tree, const NodeTest& node_test,
                                    const ItemTest& test) {
    const auto& boxes = tree.ItemBoxes();
    return TraverseBoxes(
        tree, [](const Box& bounds) -> const Box& { return bounds; },
        [&boxes](std::size_t item) -> const Box& { return boxes[item]; }, node_test, test);
}

template <typename Test>
std::vector<std::uint64_t> Traverse(const model::detail::BoxTree& tree, const Test& test) {
    return Traverse(tree, test, test);
}

// As Traverse over a context's tree: a placed tree's node boxes are carried to
// world and its items tested on their exact world boxes, so the items answered
// are those a tree over the world boxes answers.
template <typename NodeTest, typename ItemTest>
std::vector<std::uint64_t> TraverseContext(const ContextTree& entry, const NodeTest& node_test, const ItemTest& test) {
    if (!entry.IsPlaced()) return Traverse(*entry.tree, node_test, test);
    return TraverseBoxes(
        *entry.tree, [&entry](const Box& bounds) { return entry.NodeBox(bounds); },
        [&entry](std::size_t item) { return entry.ItemBox(item); }, node_test, test);
}

// Indexes (first + item) of the items passing `test`, visiting only the trees
// whose root boxes pass `node_test` (the search of `roots` answers them in list
// order); inside them as Traverse.
template <typename NodeTest, typename ItemTest>
void TraverseRooted(std::span<const ContextTree> trees, const RootTree& roots, std::uint64_t first,
                    const NodeTest& node_test, const ItemTest& test, std::vector<std::uint64_t>& result) {
    std::vector<std::size_t> entered;
    for (const std::uint64_t root : Traverse(*roots.tree, node_test, node_test)) {
        if (!std::ranges::binary_search(roots.stale, root)) entered.push_back((*roots.trees)[root]);
    }
    if (!roots.extra.empty()) {
        const std::size_t built = entered.size();
        for (const std::size_t k : roots.extra) {
            const std::optional<Box> box = trees[k].RootBox();
            if (box && static_cast<bool>(node_test(*box))) entered.push_back(k);
        }
        std::inplace_merge(entered.begin(), entered.begin() + std::ptrdiff_t(built), entered.end());
    }
    for (const std::size_t k : entered) {
        const ContextTree& entry = trees[k];
        for (const std::uint64_t item : TraverseContext(entry, node_test, test)) {
            result.push_back(first + entry.first + item);
        }
    }
}

// Scene-wide indexes of the items passing `test`, visiting only the blocks whose
// bounds pass `node_test` (the search of `roots` answers them in block order) and
// in them only the trees whose root boxes pass it.
template <typename NodeTest, typename ItemTest>
std::vector<std::uint64_t> TraverseBlocks(const SceneTrees& trees, const RootTree& roots, const NodeTest& node_test,
                                          const ItemTest& test) {
    std::vector<std::uint64_t> result;
    for (const std::uint64_t root : Traverse(*roots.tree, node_test, node_test)) {
        const std::size_t block = (*roots.trees)[root];
        TraverseRooted(trees.BlockTrees(block), trees.BlockRoots(block), trees.BlockFirst(block), node_test, test,
                       result);
    }
    return result;
}

bool RayMeetsBox(const Box& box, const Point& origin, const Point& direction, double max_parameter) {
    double near = 0;
    double far = max_parameter;
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = Component(box.min, axis);
        const double hi = Component(box.max, axis);
        const double pad = kRelativePad * std::max({1.0, std::abs(lo), std::abs(hi)});
        const double low = lo - pad;
        const double high = hi + pad;
        const double o = Component(origin, axis);
        const double d = Component(direction, axis);
        if (d == 0) {
            if (o < low || o > high) return false;
            continue;
        }
        const double t1 = (low - o) / d;
        const double t2 = (high - o) / d;
        near = std::max(near, std::min(t1, t2));
        far = std::min(far, std::max(t1, t2));
        if (far < near) return false;
    }
    return true;
}

bool BoxHoldsPoint(const Box& box, const Point& point, double tolerance) {
    const double pad = std::max(DiagonalPad(box), tolerance);
    for (int axis = 0; axis < 3; ++axis) {
        const double p = Component(point, axis);
        if (p < Component(box.min, axis) - pad || p > Component(box.max, axis) + pad) return false;
    }
    return true;
}

// The screen images of a box's eight corners as ViewProjection::Project gives
// them, bit for bit: each corner's products with forward, right and up are summed
// from per-axis terms in the order Dot sums them, so the terms are formed once.
class CornerProjector {
public:
    CornerProjector(const ViewProjection& projection) : projection_(projection) {}

    // Calls visit(screen) for every corner in front of the eye; answers how many are.
    template <typename Visit>
    int Project(const Point& lo, const Point& hi, const Visit& visit) const {
        const Point& eye = projection_.camera.GetEye();
        const double dx[2] = {lo.x - eye.x, hi.x - eye.x};
        const double dy[2] = {lo.y - eye.y, hi.y - eye.y};
        const double dz[2] = {lo.z - eye.z, hi.z - eye.z};
        const Point& f = projection_.forward;
        const Point& r = projection_.right;
        const Point& u = projection_.up;
        const bool perspective = projection_.camera.IsPerspective();
        const double width = projection_.view_size.width;
        const double height = projection_.view_size.height;
        int in_front = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int i = corner & 1;
            const int j = (corner >> 1) & 1;
            const int k = (corner >> 2) & 1;
            const double depth = dx[i] * f.x + dy[j] * f.y + dz[k] * f.z;
            if (perspective && depth <= cgmath::kLengthTolerance) continue;
            const double s = projection_.tan_half_angle * (perspective ? depth : projection_.distance);
            const double x = (dx[i] * r.x + dy[j] * r.y + dz[k] * r.z) / (projection_.aspect * s);
            const double y = (dx[i] * u.x + dy[j] * u.y + dz[k] * u.z) / s;
            ++in_front;
            visit(cgmath::Point2<float>{static_cast<float>((1 + x) * width * 0.5),
                                        static_cast<float>((1 - y) * height * 0.5)});
        }
        return in_front;
    }

private:
    const ViewProjection& projection_;
};

bool BoxNearScreenPoint(const Box& box, const CornerProjector& corners, cgmath::Point2<float> screen, float radius) {
    const double pad = DiagonalPad(box);
    const Point lo = box.min - Point{pad, pad, pad};
    const Point hi = box.max + Point{pad, pad, pad};
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = min_x;
    float max_x = -min_x;
    float max_y = -min_x;
    const int in_front = corners.Project(lo, hi, [&](cgmath::Point2<float> image) {
        min_x = std::min(min_x, image.x);
        max_x = std::max(max_x, image.x);
        min_y = std::min(min_y, image.y);
        max_y = std::max(max_y, image.y);
    });
    if (in_front == 0) return false;
    // A box crossing the eye plane has no bounded image; the exact test decides.
    if (in_front < 8) return true;
    return min_x <= screen.x + radius && screen.x - radius <= max_x && min_y <= screen.y + radius &&
           screen.y - radius <= max_y;
}

// Pixels added to the radius of a screen search before its node test, far more
// than the single-precision error of a screen distance within kScreenExtent.
constexpr double kConeMargin = 0.25;
// Pixels from the view's centre beyond which a node's image may reach before the
// node takes the corner test instead of the cone.
constexpr double kScreenExtent = 2e4;

// Pixels by which a centre's image must lie inside the square for its box to
// pass the corner test unprojected, far more than their rounding.
constexpr double kInsideMargin = 0.01;

// The tests of a screen search. Nodes: whether a box meets the cone
// (perspective) or cylinder (parallel camera) about the pick ray through the
// screen point that holds everything whose image lies within the radius and
// kConeMargin of it (the circle, not the square: callers keep only what lies
// within the radius). Unlike the corner test it follows a box lying slantwise
// across the view, whose image's bounding rectangle may cover the point while
// the box passes far from it. Items: the corner test, skipped for a centre well
// inside the square and refused when the cone is missed. A box
// reaching the eye plane, or whose image may reach past kScreenExtent, takes
// the corner test alone (single-precision screen distances are coarse there),
// as does every box for a negative radius.
class PickCone {
public:
    PickCone(const ViewProjection& projection, const CornerProjector& corners, cgmath::Point2<float> screen,
             float radius)
        : projection_(projection), corners_(corners), screen_(screen), radius_(radius) {
        const double width = projection.view_size.width;
        const double height = projection.view_size.height;
        const double x = 2.0 * screen.x / width - 1.0;
        const double y = 1.0 - 2.0 * screen.y / height;
        const double tangent = projection.tan_half_angle;
        // The widened radius in view-plane units at depth 1 (a pixel spans as much across as down).
        const double reach = 2.0 * (radius + kConeMargin) * tangent / height;
        const Point offset = projection.right * (x * tangent * projection.aspect) + projection.up * (y * tangent);
        perspective_ = projection.camera.IsPerspective();
        if (perspective_) {
            const Point axis = projection.forward + offset;
            const double length_squared = Dot(axis, axis);
            origin_ = projection.camera.GetEye();
            direction_ = axis / std::sqrt(length_squared);
            const double rest = length_squared - reach * reach;
            // With a hair of slack for the rounding of the bounds below.
            if (rest > 0) spread_ = reach / std::sqrt(rest) * (1 + 1e-9);
            usable_ = radius >= 0 && rest > 0 && std::isfinite(spread_) && IsFinite(direction_);
        } else {
            origin_ = projection.camera.GetEye() + offset * projection.distance;
            direction_ = projection.forward;
            width_ = reach * projection.distance * (1 + 1e-9);
            usable_ = radius >= 0 && std::isfinite(width_) && IsFinite(origin_);
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double d = Component(direction_, axis);
            across_[axis] = std::sqrt(std::max(0.0, 1 - d * d));
        }
    }

    // A node's verdict, with the least depth of its corners when the cone applies
    // to it (and so to every box inside it).
    struct Verdict {
        bool passes = false;
        std::optional<double> depth;
        explicit operator bool() const { return passes; }
    };

    // The test of a node above the items.
    Verdict MayReach(const Box& box) const {
        const std::optional<double> depth = BoundedDepth(box);
        if (!depth) return {BoxNearScreenPoint(box, corners_, screen_, radius_), std::nullopt};
        return {MeetsCone(box), depth};
    }

    // The test of an item in a node that passed: the corner test, after the cone
    // where that applies. A box whose centre's image lies well inside the square
    // passes the corner test (the images of its corners surround that of its
    // centre), so its corners are not projected. The node's least depth stands
    // for the item's, which is no less.
    bool Reaches(const Box& box, const Verdict& node) const {
        if (const std::optional<double> depth = node.depth ? node.depth : BoundedDepth(box)) {
            if (CentreInside(box, *depth)) return true;
            if (!MeetsCone(box)) return false;
        }
        return BoxNearScreenPoint(box, corners_, screen_, radius_);
    }

private:
    bool MeetsCone(const Box& box) const {
        // The cross-section at parameter t along the axis is a disc of radius
        // width_ + spread_ * t; along each world axis it must overlap the box's
        // slab, each a linear condition p * t <= q on t.
        double near = perspective_ ? 0.0 : -std::numeric_limits<double>::infinity();
        double far = std::numeric_limits<double>::infinity();
        const auto keep = [&](double p, double q) {
            if (p > 0) {
                far = std::min(far, q / p);
            } else if (p < 0) {
                near = std::max(near, q / p);
            } else if (q < 0) {
                return false;
            }
            return !(near > far);
        };
        for (int axis = 0; axis < 3; ++axis) {
            const double o = Component(origin_, axis);
            const double d = Component(direction_, axis);
            const double s = across_[axis];
            if (!keep(d - spread_ * s, Component(box.max, axis) - o + width_ * s)) return false;
            if (!keep(-(d + spread_ * s), -(Component(box.min, axis) - o - width_ * s))) return false;
        }
        return true;
    }

    // Whether every corner of the padded box lies in front of the eye (given the
    // least depth of the box's corners) and the image of the box's centre lies
    // within the square less kInsideMargin.
    bool CentreInside(const Box& box, double least_depth) const {
        if (perspective_) {
            // The sum of the extents bounds the diagonal, so this bounds the padding.
            const Point extent = box.max - box.min;
            const double pad = kRelativePad * std::max(1.0, extent.x + extent.y + extent.z);
            if (!(least_depth - 2 * pad > 2 * cgmath::kLengthTolerance)) return false;
        }
        const ProjectedPoint centre = projection_.Project((box.min + box.max) * 0.5);
        const double reach = static_cast<double>(radius_) - kInsideMargin;
        return centre.in_front && std::abs(static_cast<double>(centre.screen.x) - screen_.x) <= reach &&
               std::abs(static_cast<double>(centre.screen.y) - screen_.y) <= reach;
    }

    // For a box lying in front of a perspective eye with its image within
    // kScreenExtent pixels of the view's centre (judged from bounds of its
    // coordinates along the camera axes), the least depth of its corners; for a
    // parallel camera the bound alone decides and the depth is infinite. Empty
    // when the cone cannot be used.
    std::optional<double> BoundedDepth(const Box& box) const {
        if (!usable_) return std::nullopt;
        const Point lo = box.min - projection_.camera.GetEye();
        const Point hi = box.max - projection_.camera.GetEye();
        const auto reach = [&](const Point& n) {
            return std::abs(n.x) * std::max(std::abs(lo.x), std::abs(hi.x)) +
                   std::abs(n.y) * std::max(std::abs(lo.y), std::abs(hi.y)) +
                   std::abs(n.z) * std::max(std::abs(lo.z), std::abs(hi.z));
        };
        double depth = std::numeric_limits<double>::infinity();
        double scale = projection_.distance;
        if (perspective_) {
            const Point& f = projection_.forward;
            depth = std::min(f.x * lo.x, f.x * hi.x) + std::min(f.y * lo.y, f.y * hi.y) + std::min(f.z * lo.z, f.z * hi.z);
            if (!(depth > 0)) return std::nullopt;
            scale = depth;
        }
        scale *= projection_.tan_half_angle;
        if (reach(projection_.right) <= kScreenExtent / projection_.view_size.width * projection_.aspect * scale &&
            reach(projection_.up) <= kScreenExtent / projection_.view_size.height * scale) {
            return depth;
        }
        return std::nullopt;
    }

    const ViewProjection& projection_;
    const CornerProjector& corners_;
    cgmath::Point2<float> screen_;
    float radius_;
    bool perspective_ = true;
    bool usable_ = false;
    Point origin_;
    Point direction_;
    double spread_ = 0;  // radius growth per unit along the axis (perspective)
    double width_ = 0;   // radius at the origin (parallel)
    std::array<double, 3> across_{};  // per world axis: sqrt(1 - direction component^2)
};

}  // namespace

bool BoxesOverlap(const Box& box, const Box& query) {
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = Component(box.min, axis);
        const double hi = Component(box.max, axis);
        const double qlo = Component(query.min, axis);
        const double qhi = Component(query.max, axis);
        const double tol = kOverlapTolerance * (1 + (hi - lo) + (qhi - qlo));
        if (qlo > hi + tol || lo > qhi + tol) return false;
    }
    return true;
}

std::vector<std::uint64_t> QueryRay(const model::detail::BoxTree& tree, const Point& origin, const Point& direction,
                                    double max_parameter) {
    return Traverse(tree, [&](const Box& box) { return RayMeetsBox(box, origin, direction, max_parameter); });
}

std::vector<std::uint64_t> QueryBox(const model::detail::BoxTree& tree, const Box& box) {
    return Traverse(tree, [&](const Box& item) { return BoxesOverlap(item, box); });
}

std::vector<std::uint64_t> QueryPoint(const model::detail::BoxTree& tree, const Point& point, double tolerance) {
    return Traverse(tree, [&](const Box& box) { return BoxHoldsPoint(box, point, tolerance); });
}

std::vector<std::uint64_t> QueryScreen(const model::detail::BoxTree& tree, const ViewProjection& projection,
                                       cgmath::Point2<float> screen, float radius) {
    const CornerProjector corners(projection);
    const PickCone cone(projection, corners, screen, radius);
    return Traverse(
        tree, [&](const Box& box) { return cone.MayReach(box); },
        [&](const Box& box, const PickCone::Verdict& node) { return cone.Reaches(box, node); });
}

std::vector<std::uint64_t> QueryRay(const ContextTree& entry, const Point& origin, const Point& direction,
                                    double max_parameter) {
    const auto test = [&](const Box& box) { return RayMeetsBox(box, origin, direction, max_parameter); };
    return TraverseContext(entry, test, test);
}

std::vector<std::uint64_t> QueryBox(const ContextTree& entry, const Box& box) {
    const auto test = [&](const Box& item) { return BoxesOverlap(item, box); };
    return TraverseContext(entry, test, test);
}

std::vector<std::uint64_t> QueryPoint(const ContextTree& entry, const Point& point, double tolerance) {
    const auto test = [&](const Box& box) { return BoxHoldsPoint(box, point, tolerance); };
    return TraverseContext(entry, test, test);
}

namespace {

// One search of a block or a scene: `search(node_test, item_test)` with the box tests
// of each kind.
template <typename Search>
std::vector<std::uint64_t> RayOver(const Search& search, const Point& origin, const Point& direction,
                                   double max_parameter) {
    const auto test = [&](const Box& box) { return RayMeetsBox(box, origin, direction, max_parameter); };
    return search(test, test);
}

template <typename Search>
std::vector<std::uint64_t> BoxOver(const Search& search, const Box& box) {
    const auto test = [&](const Box& item) { return BoxesOverlap(item, box); };
    return search(test, test);
}

template <typename Search>
std::vector<std::uint64_t> PointOver(const Search& search, const Point& point, double tolerance) {
    const auto test = [&](const Box& box) { return BoxHoldsPoint(box, point, tolerance); };
    return search(test, test);
}

template <typename Search>
std::vector<std::uint64_t> ScreenOver(const Search& search, const ViewProjection& projection,
                                      cgmath::Point2<float> screen, float radius) {
    const CornerProjector corners(projection);
    const PickCone cone(projection, corners, screen, radius);
    return search([&](const Box& box) { return cone.MayReach(box); },
                  [&](const Box& box, const PickCone::Verdict& node) { return cone.Reaches(box, node); });
}

auto InBlock(std::span<const ContextTree> trees, const RootTree& roots) {
    return [trees, &roots](const auto& node_test, const auto& test) {
        std::vector<std::uint64_t> result;
        TraverseRooted(trees, roots, 0, node_test, test, result);
        return result;
    };
}

auto InScene(const SceneTrees& trees, const RootTree& roots) {
    return [&trees, &roots](const auto& node_test, const auto& test) {
        return TraverseBlocks(trees, roots, node_test, test);
    };
}

}  // namespace

std::vector<std::uint64_t> QueryRay(std::span<const ContextTree> trees, const RootTree& roots, const Point& origin,
                                    const Point& direction, double max_parameter) {
    return RayOver(InBlock(trees, roots), origin, direction, max_parameter);
}

std::vector<std::uint64_t> QueryBox(std::span<const ContextTree> trees, const RootTree& roots, const Box& box) {
    return BoxOver(InBlock(trees, roots), box);
}

std::vector<std::uint64_t> QueryPoint(std::span<const ContextTree> trees, const RootTree& roots, const Point& point,
                                      double tolerance) {
    return PointOver(InBlock(trees, roots), point, tolerance);
}

std::vector<std::uint64_t> QueryScreen(std::span<const ContextTree> trees, const RootTree& roots,
                                       const ViewProjection& projection, cgmath::Point2<float> screen, float radius) {
    return ScreenOver(InBlock(trees, roots), projection, screen, radius);
}

std::vector<std::uint64_t> QueryRay(const SceneTrees& trees, const RootTree& roots, const Point& origin,
                                    const Point& direction, double max_parameter) {
    return RayOver(InScene(trees, roots), origin, direction, max_parameter);
}

std::vector<std::uint64_t> QueryBox(const SceneTrees& trees, const RootTree& roots, const Box& box) {
    return BoxOver(InScene(trees, roots), box);
}

std::vector<std::uint64_t> QueryPoint(const SceneTrees& trees, const RootTree& roots, const Point& point,
                                      double tolerance) {
    return PointOver(InScene(trees, roots), point, tolerance);
}

std::vector<std::uint64_t> QueryScreen(const SceneTrees& trees, const RootTree& roots,
                                       const ViewProjection& projection, cgmath::Point2<float> screen, float radius) {
    return ScreenOver(InScene(trees, roots), projection, screen, radius);
}

}  // namespace viewport::detail
