// Box-tree searches: one stack traversal shared by the four box tests. Boxes are
// stored exact and padded here, so trees stay shareable between scenes.
#include "viewport/BoxQueries.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <limits>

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

// Items (ascending) whose boxes pass `test`; nodes failing it are not entered.
template <typename Test>
std::vector<std::uint64_t> Traverse(const model::detail::BoxTree& tree, const Test& test) {
    std::vector<std::uint64_t> result;
    const auto& nodes = tree.Nodes();
    // A scene tests many small trees; one the test misses costs no allocation.
    if (nodes.empty() || !test(nodes.front().bounds)) return result;
    const auto& boxes = tree.ItemBoxes();
    const auto& order = tree.ItemOrder();
    std::vector<std::uint64_t> stack{0};
    while (!stack.empty()) {
        const model::detail::BoxTree::Node& node = nodes[stack.back()];
        stack.pop_back();
        if (!test(node.bounds)) continue;
        if (node.left != 0) {
            stack.push_back(node.right);
            stack.push_back(node.left);
            continue;
        }
        for (std::size_t i = node.first; i < node.end; ++i) {
            if (test(boxes[order[i]])) result.push_back(order[i]);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Indexes (first + item) of the items passing `test`, visiting only the trees
// whose root boxes pass it (the search of `roots` answers them in list order).
template <typename Test>
void TraverseRooted(std::span<const ContextTree> trees, const RootTree& roots, std::uint64_t first, const Test& test,
                    std::vector<std::uint64_t>& result) {
    std::vector<std::size_t> entered;
    for (const std::uint64_t root : Traverse(*roots.tree, test)) {
        if (!std::ranges::binary_search(roots.stale, root)) entered.push_back((*roots.trees)[root]);
    }
    if (!roots.extra.empty()) {
        const std::size_t built = entered.size();
        for (const std::size_t k : roots.extra) {
            const auto& nodes = trees[k].tree->Nodes();
            if (!nodes.empty() && test(nodes.front().bounds)) entered.push_back(k);
        }
        std::inplace_merge(entered.begin(), entered.begin() + std::ptrdiff_t(built), entered.end());
    }
    for (const std::size_t k : entered) {
        const ContextTree& entry = trees[k];
        for (const std::uint64_t item : Traverse(*entry.tree, test)) result.push_back(first + entry.first + item);
    }
}

// Scene-wide indexes of the items passing `test`, visiting only the blocks whose
// bounds pass it (the search of `roots` answers them in block order) and in them
// only the trees whose root boxes pass it.
template <typename Test>
std::vector<std::uint64_t> TraverseBlocks(const SceneTrees& trees, const RootTree& roots, const Test& test) {
    std::vector<std::uint64_t> result;
    for (const std::uint64_t root : Traverse(*roots.tree, test)) {
        const std::size_t block = (*roots.trees)[root];
        TraverseRooted(trees.BlockTrees(block), trees.BlockRoots(block), trees.BlockFirst(block), test, result);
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

}  // namespace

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
    return Traverse(tree, [&](const Box& box) { return BoxNearScreenPoint(box, corners, screen, radius); });
}

namespace {

// One search of a block or a scene: `search(test)` with the box test of each kind.
template <typename Search>
std::vector<std::uint64_t> RayOver(const Search& search, const Point& origin, const Point& direction,
                                   double max_parameter) {
    return search([&](const Box& box) { return RayMeetsBox(box, origin, direction, max_parameter); });
}

template <typename Search>
std::vector<std::uint64_t> BoxOver(const Search& search, const Box& box) {
    return search([&](const Box& item) { return BoxesOverlap(item, box); });
}

template <typename Search>
std::vector<std::uint64_t> PointOver(const Search& search, const Point& point, double tolerance) {
    return search([&](const Box& box) { return BoxHoldsPoint(box, point, tolerance); });
}

template <typename Search>
std::vector<std::uint64_t> ScreenOver(const Search& search, const ViewProjection& projection,
                                      cgmath::Point2<float> screen, float radius) {
    const CornerProjector corners(projection);
    return search([&](const Box& box) { return BoxNearScreenPoint(box, corners, screen, radius); });
}

auto InBlock(std::span<const ContextTree> trees, const RootTree& roots) {
    return [trees, &roots](const auto& test) {
        std::vector<std::uint64_t> result;
        TraverseRooted(trees, roots, 0, test, result);
        return result;
    };
}

auto InScene(const SceneTrees& trees, const RootTree& roots) {
    return [&trees, &roots](const auto& test) { return TraverseBlocks(trees, roots, test); };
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
