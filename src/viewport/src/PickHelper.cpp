// Point and rectangle picking over the view's installed query scene.
//
// Sections: hit ranking; point picking; rectangle picking; accessors.
#include "viewport/PickHelper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "cgmath/Tolerance.h"
#include "viewport/BoxQueries.h"
#include "viewport/HitTests.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"
#include "viewport/ViewProjection.h"

namespace viewport {

struct PickHelper::Data {
    const View* view = nullptr;
    model::InstancePath path;
    std::vector<Hit> hits;
    // Edge hits whose occlusion a pick left untested because a better unoccluded
    // edge was found first: their picked world points, by hit index. While any is
    // pending only hits[0] is in place; the rest is ranked on first read.
    std::vector<std::optional<cgmath::Point3<double>>> untested;
    bool ranked = true;

    // Tests the pending edges against the view's current scene and ranks the list.
    void Finish();
};

namespace {

using Point = cgmath::Point3<double>;

// Depths closer than this rank as one depth.
constexpr double kDepthTie = cgmath::kLengthTolerance;
// Depth below which a rectangle pick treats a point as behind the eye.
constexpr double kRectangleFrontDepth = 2e-9;

ViewportError NoViewError() { return {ViewportError::kProjection, "pick helper has no view"}; }

// ==== hit ranking ====
// Depths within kDepthTie of each other would make "nearer" intransitive, which a
// sort cannot take. Hits are therefore grouped into depth buckets first: sorted by
// depth, a hit within kDepthTie of the previous one joins its bucket. Ranking then
// compares buckets, a strict weak ordering.

struct RankKey {
    bool unoccluded_edge = false;
    std::size_t bucket = 0;
    bool direct_face = false;  // a face lying directly in the editing context
    std::vector<std::uint64_t> ids;  // container ids outermost first, then the leaf id
};

std::vector<RankKey> MakeRankKeys(const std::vector<PickHelper::Hit>& hits, std::size_t context_depth) {
    std::vector<RankKey> keys(hits.size());
    std::vector<std::size_t> by_depth(hits.size());
    std::iota(by_depth.begin(), by_depth.end(), std::size_t{0});
    // Nearer first; NaN depths (never produced from finite geometry) last, all alike.
    std::sort(by_depth.begin(), by_depth.end(), [&](std::size_t a, std::size_t b) {
        const double da = hits[a].depth;
        const double db = hits[b].depth;
        if (std::isnan(da) || std::isnan(db)) return !std::isnan(da) && std::isnan(db);
        return da < db;
    });
    std::size_t bucket = 0;
    for (std::size_t i = 0; i < by_depth.size(); ++i) {
        // A NaN depth opens a bucket of its own.
        if (i > 0 && !(hits[by_depth[i]].depth - hits[by_depth[i - 1]].depth <= kDepthTie)) ++bucket;
        keys[by_depth[i]].bucket = bucket;
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const PickHelper::Hit& hit = hits[i];
        RankKey& key = keys[i];
        key.unoccluded_edge = hit.is_edge && hit.unoccluded;
        key.direct_face = !hit.is_edge && hit.path.GetContainers().size() == context_depth;
        for (const model::DrawingElement& container : hit.path.GetContainers()) key.ids.push_back(container.GetId().value);
        if (const std::optional<model::DrawingElement> leaf = hit.path.GetLeaf()) key.ids.push_back(leaf->GetId().value);
    }
    return keys;
}

// Whether hit a ranks before hit b: unoccluded edges first (nearest on screen among
// them), then by depth bucket, an edge before a face, screen distance, a face
// directly in the context before a deeper one, and the ids.
bool RanksBefore(const PickHelper::Hit& a, const RankKey& ka, const PickHelper::Hit& b, const RankKey& kb) {
    if (ka.unoccluded_edge != kb.unoccluded_edge) return ka.unoccluded_edge;
    if (ka.unoccluded_edge && a.screen_distance != b.screen_distance) return a.screen_distance < b.screen_distance;
    if (ka.bucket != kb.bucket) return ka.bucket < kb.bucket;
    if (a.is_edge != b.is_edge) return a.is_edge;
    if (a.screen_distance != b.screen_distance) return a.screen_distance < b.screen_distance;
    if (!a.is_edge && ka.direct_face != kb.direct_face) return ka.direct_face;
    return ka.ids < kb.ids;
}

void RankHits(std::vector<PickHelper::Hit>& hits, const std::vector<RankKey>& keys) {
    std::vector<std::size_t> order(hits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return RanksBefore(hits[a], keys[a], hits[b], keys[b]); });
    std::vector<PickHelper::Hit> ranked;
    ranked.reserve(hits.size());
    for (std::size_t index : order) ranked.push_back(std::move(hits[index]));
    hits = std::move(ranked);
}

// The edge hits in the order the ranking gives them were they all unoccluded:
// screen distance, depth bucket, ids; the first of them that is unoccluded ranks
// before every other hit. Handed out a run of equal screen distance at a time,
// so that finding that first one costs about as many steps as edges are tried;
// the rank keys (a sort of every hit by depth) are made only for a run of more
// than one edge.
class EdgesByRank {
public:
    EdgesByRank(const std::vector<PickHelper::Hit>& hits, std::optional<std::vector<RankKey>>& keys,
                std::size_t context_depth)
        : hits_(hits), keys_(keys), context_depth_(context_depth) {
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (hits[i].is_edge) heap_.push_back(i);
        }
        std::ranges::make_heap(heap_, Farther{&hits_});
    }

    // The next run in rank order; empty once every edge has been handed out.
    const std::vector<std::size_t>& Next() {
        run_.clear();
        while (!heap_.empty() &&
               (run_.empty() || hits_[heap_.front()].screen_distance == hits_[run_.front()].screen_distance)) {
            std::ranges::pop_heap(heap_, Farther{&hits_});
            run_.push_back(heap_.back());
            heap_.pop_back();
        }
        if (run_.size() > 1) {
            if (!keys_) keys_ = MakeRankKeys(hits_, context_depth_);
            const std::vector<RankKey>& keys = *keys_;
            std::ranges::sort(run_, [&](std::size_t a, std::size_t b) {
                if (keys[a].bucket != keys[b].bucket) return keys[a].bucket < keys[b].bucket;
                return keys[a].ids < keys[b].ids;
            });
        }
        return run_;
    }

private:
    struct Farther {
        const std::vector<PickHelper::Hit>* hits;
        bool operator()(std::size_t a, std::size_t b) const {
            return (*hits)[a].screen_distance > (*hits)[b].screen_distance;
        }
    };

    const std::vector<PickHelper::Hit>& hits_;
    std::optional<std::vector<RankKey>>& keys_;
    std::size_t context_depth_;
    std::vector<std::size_t> heap_;
    std::vector<std::size_t> run_;
};

// ==== rectangle picking ====

struct Rectangle {
    double x0, y0, x1, y1;
    bool crossing;
};

// Whether the clipped screen segment s0-s1 meets the closed rectangle.
bool ScreenSegmentMeets(const Rectangle& rect, cgmath::Point2<float> s0, cgmath::Point2<float> s1) {
    double enter = 0;
    double exit = 1;
    const double dx = static_cast<double>(s1.x) - s0.x;
    if (dx != 0) {
        const double t0 = (rect.x0 - s0.x) / dx;
        const double t1 = (rect.x1 - s0.x) / dx;
        enter = std::max(0.0, std::min(t0, t1));
        exit = std::min(1.0, std::max(t0, t1));
        if (exit < enter) return false;
    } else if (s0.x < rect.x0 || s0.x > rect.x1) {
        return false;
    }
    const double dy = static_cast<double>(s1.y) - s0.y;
    if (dy != 0) {
        const double u0 = (rect.y0 - s0.y) / dy;
        const double u1 = (rect.y1 - s0.y) / dy;
        return std::max(enter, std::min(u0, u1)) <= std::min(exit, std::max(u0, u1));
    }
    return s0.y >= rect.y0 && s0.y <= rect.y1;
}

bool Inside(const Rectangle& rect, cgmath::Point2<float> p) {
    return p.x >= rect.x0 && p.x <= rect.x1 && p.y >= rect.y0 && p.y <= rect.y1;
}

// Window: both ends in front and inside. Crossing: the part in front meets the rectangle.
bool SegmentTest(const detail::ViewProjection& projection, const Rectangle& rect, const Point& a, const Point& b) {
    detail::ProjectedPoint pa = projection.Project(a);
    detail::ProjectedPoint pb = projection.Project(b);
    const bool a_behind = pa.depth < kRectangleFrontDepth;
    const bool b_behind = pb.depth < kRectangleFrontDepth;
    if (!rect.crossing) return !a_behind && !b_behind && Inside(rect, pa.screen) && Inside(rect, pb.screen);
    if (a_behind && b_behind) return false;
    if (a_behind || b_behind) {
        const Point& behind = a_behind ? a : b;
        const Point& front = a_behind ? b : a;
        const double d_behind = a_behind ? pa.depth : pb.depth;
        const double d_front = a_behind ? pb.depth : pa.depth;
        const double t = (kRectangleFrontDepth - d_behind) / (d_front - d_behind);
        (a_behind ? pa : pb) = projection.Project(behind + (front - behind) * t);
    }
    return ScreenSegmentMeets(rect, pa.screen, pb.screen);
}

// Crossing mode: the rays through the rectangle corners, in the order (x, y),
// (x + width, y), (x + width, y + height), (x, y + height), and which faces of the
// scene their box-tree search leaves for the exact test (a face no corner ray
// reaches can only be selected by its boundary).
struct CornerRays {
    std::vector<PickRay> rays;
    std::vector<bool> candidate;  // per scene-wide face index

    CornerRays(const detail::ViewProjection& projection, const Rectangle& rect, const detail::QueryScene& scene)
        : candidate(scene.faces.size(), false) {
        const cgmath::Point2<float> corners[] = {{static_cast<float>(rect.x0), static_cast<float>(rect.y0)},
                                                 {static_cast<float>(rect.x1), static_cast<float>(rect.y0)},
                                                 {static_cast<float>(rect.x1), static_cast<float>(rect.y1)},
                                                 {static_cast<float>(rect.x0), static_cast<float>(rect.y1)}};
        for (const cgmath::Point2<float>& corner : corners) {
            std::expected<PickRay, ViewportError> ray = projection.RayThrough(corner);
            if (!ray) continue;
            rays.push_back(*ray);
            for (std::uint64_t index : detail::QueryRay(scene.face_trees, scene.face_roots, ray->origin, ray->direction,
                                                        std::numeric_limits<double>::infinity())) {
                candidate[index] = true;
            }
        }
    }

    // Whether a corner ray hits the face in front of the eye.
    bool Hit(const detail::ViewProjection& projection, const detail::QueryGeometry::Rings& face,
             std::uint64_t index) const {
        if (!candidate[index]) return false;
        for (const PickRay& ray : rays) {
            const std::optional<detail::FaceHit> hit = detail::IntersectFace(ray.origin, ray.direction, face);
            if (hit && projection.Project(hit->point).depth >= kRectangleFrontDepth) return true;
        }
        return false;
    }
};

// Window: every boundary segment passes. Crossing: any segment passes, or a corner
// ray hits the face (a face enclosing the whole rectangle).
bool FaceTest(const detail::ViewProjection& projection, const Rectangle& rect, const detail::QueryGeometry::Rings& face,
              const CornerRays* corners, std::uint64_t index) {
    bool acc = !rect.crossing;
    for (const auto& ring : face) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const bool meets = SegmentTest(projection, rect, ring[i], ring[(i + 1) % ring.size()]);
            acc = rect.crossing ? (acc || meets) : (acc && meets);
        }
    }
    if (rect.crossing && !acc && corners != nullptr) acc = corners->Hit(projection, face, index);
    return acc;
}

// The decisions of one rectangle pick, collected per record and combined per
// element (the element directly in the context that holds the record) at the end:
// AND in window mode, OR in crossing mode.
class Decisions {
public:
    Decisions(std::size_t context_depth, bool crossing) : context_depth_(context_depth), crossing_(crossing) {}

    // The decision on a record `leaf` of the occurrence at `occurrence` (both
    // outlive the pick: they are kept by address).
    void Record(const model::InstancePath& occurrence, const model::DrawingElement& leaf, bool selected) {
        if (occurrence.GetContainers().size() > context_depth_) {
            const model::DrawingElement& container = occurrence.GetContainers()[context_depth_];
            decisions_.push_back({container.GetId().value, &container, selected, nullptr});
        } else {
            decisions_.push_back({leaf.GetId().value, nullptr, selected, &leaf});
        }
    }

    // The selected elements in ascending id; a leaf that is not a live drawing element counts for nothing.
    std::vector<model::DrawingElement> Selected() {
        std::stable_sort(decisions_.begin(), decisions_.end(),
                         [](const Decision& a, const Decision& b) { return a.id < b.id; });
        std::vector<model::DrawingElement> result;
        for (std::size_t first = 0; first < decisions_.size();) {
            std::size_t end = first;
            bool selected = decisions_[first].selected;
            while (end < decisions_.size() && decisions_[end].id == decisions_[first].id) {
                selected = crossing_ ? (selected || decisions_[end].selected) : (selected && decisions_[end].selected);
                ++end;
            }
            const Decision& decision = decisions_[first];
            first = end;
            if (!selected) continue;
            if (decision.container != nullptr) {
                result.push_back(*decision.container);
            } else if (auto element = model::DrawingElement::FromEntity(*decision.leaf)) {
                result.push_back(std::move(*element));
            }
        }
        return result;
    }

private:
    struct Decision {
        std::uint64_t id = 0;
        const model::DrawingElement* container = nullptr;  // the element when it is a container
        bool selected = false;
        const model::DrawingElement* leaf = nullptr;       // else the record's element
    };

    std::size_t context_depth_;
    bool crossing_;
    std::vector<Decision> decisions_;
};

}  // namespace

// ==== point picking ====

PickHelper::PickHelper(const View* view, model::InstancePath path) : data_(std::make_unique<Data>()) {
    data_->view = view;
    data_->path = std::move(path);
}
PickHelper::~PickHelper() = default;
PickHelper::PickHelper(PickHelper&& other) : data_(std::exchange(other.data_, std::make_unique<Data>())) {}
PickHelper& PickHelper::operator=(PickHelper&& other) {
    if (this != &other) data_ = std::exchange(other.data_, std::make_unique<Data>());
    return *this;
}

std::expected<std::size_t, ViewportError> PickHelper::PickPoint(cgmath::Point2<float> screen, float tolerance) {
    std::vector<Hit>& hits = data_->hits;
    std::vector<std::optional<Point>>& untested = data_->untested;
    hits.clear();
    untested.clear();
    data_->ranked = true;
    if (data_->view == nullptr) return std::unexpected(NoViewError());
    const View& view = *data_->view;
    std::expected<const detail::QueryScene*, ViewportError> found = detail::CheckViewQuery(view, data_->path);
    if (!found) return std::unexpected(std::move(found.error()));
    const detail::QueryScene& scene = **found;
    std::expected<detail::ViewProjection, ViewportError> projection =
        detail::ValidateCamera(view.GetCamera(), view.GetSize());
    if (!projection) return std::unexpected(std::move(projection.error()));
    const float radius = std::max(0.0f, tolerance);

    for (std::uint64_t index : detail::QueryScreen(scene.edge_trees, scene.edge_roots, *projection, screen, radius)) {
        const detail::RecordSlot slot = scene.edges.Locate(index);
        const detail::QueryGeometry& occurrence = *slot.geometry;
        // The screen test first: it is the cheapest and rejects most box-tree candidates.
        const Point world_start = occurrence.EdgeStart(slot.item);
        const Point world_end = occurrence.EdgeEnd(slot.item);
        const detail::ProjectedPoint start = projection->Project(world_start);
        const detail::ProjectedPoint end = projection->Project(world_end);
        if (!start.in_front || !end.in_front) continue;
        const detail::SegmentDistance near = detail::DistanceToSegment(screen, start.screen, end.screen);
        if (near.distance > radius) continue;
        const model::Edge& edge = occurrence.shape->edges[slot.item].edge;
        if (!detail::IsInsideContext(occurrence.path, data_->path) ||
            !detail::IsEdgeShown(view, occurrence.path, edge)) {
            continue;
        }
        const Point picked = projection->Interpolate(world_start, start.depth, world_end, end.depth, near.parameter);
        // Occlusion is tested below, only as far as the ranking needs it.
        hits.emplace_back(occurrence.path.WithLeaf(edge), projection->Depth(picked), near.distance, true, false,
                          occurrence.transform);
        untested.resize(hits.size());
        untested.back() = picked;
    }
    const std::size_t edge_count = hits.size();

    if (const std::optional<PickRay> ray = detail::FindPickRay(view, screen)) {
        detail::QueryGeometry::Rings scratch;
        for (std::uint64_t index : detail::QueryRay(scene.face_trees, scene.face_roots, ray->origin, ray->direction,
                                                    std::numeric_limits<double>::infinity())) {
            const detail::RecordSlot slot = scene.faces.Locate(index);
            const detail::QueryGeometry& occurrence = *slot.geometry;
            const model::Face& face = occurrence.shape->faces[slot.item].face;
            if (!detail::IsInsideContext(occurrence.path, data_->path) ||
                !detail::IsLeafVisible(view, occurrence.path, face)) {
                continue;
            }
            const std::optional<detail::FaceHit> hit =
                detail::IntersectFace(ray->origin, ray->direction, occurrence.FaceLoops(slot.item, scratch));
            if (!hit) continue;
            hits.push_back({occurrence.path.WithLeaf(face), detail::ProjectPoint(view, hit->point).depth, 0.0f, false,
                            false, occurrence.transform});
        }
    }

    untested.resize(hits.size());

    // An unoccluded edge ranks before everything else, the nearest on screen first:
    // test the edges in that order and stop at the first unoccluded one.
    const std::size_t context_depth = data_->path.GetContainers().size();
    std::optional<std::vector<RankKey>> keys;
    EdgesByRank edges(hits, keys, context_depth);
    bool winner = false;
    std::size_t tested = 0;
    while (!winner) {
        const std::vector<std::size_t>& run = edges.Next();
        if (run.empty()) break;
        for (const std::size_t i : run) {
            hits[i].unoccluded = detail::IsPointVisible(view, scene, *untested[i]);
            untested[i].reset();
            ++tested;
            if (!hits[i].unoccluded) continue;
            winner = true;
            if (tested < edge_count) {
                std::swap(hits[0], hits[i]);
                std::swap(untested[0], untested[i]);
                data_->ranked = false;
                return hits.size();
            }
            break;
        }
    }
    untested.clear();
    if (keys) {
        for (std::size_t i = 0; i < hits.size(); ++i) (*keys)[i].unoccluded_edge = hits[i].is_edge && hits[i].unoccluded;
    } else {
        keys = MakeRankKeys(hits, context_depth);
    }
    RankHits(hits, *keys);
    return hits.size();
}

void PickHelper::Data::Finish() {
    if (ranked) return;
    ranked = true;
    const detail::QueryScene* scene = view != nullptr ? view->GetQueryScene() : nullptr;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (untested[i]) hits[i].unoccluded = scene != nullptr && detail::IsPointVisible(*view, *scene, *untested[i]);
    }
    untested.clear();
    const std::vector<RankKey> keys = MakeRankKeys(hits, path.GetContainers().size());
    RankHits(hits, keys);
}

std::expected<std::vector<model::DrawingElement>, ViewportError> PickHelper::PickRectangle(float x, float y, float width,
                                                                                           float height,
                                                                                           std::uint32_t mode) const {
    if (data_->view == nullptr) return std::unexpected(NoViewError());
    const View& view = *data_->view;
    std::expected<const detail::QueryScene*, ViewportError> found = detail::CheckViewQuery(view, data_->path);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x + width) || !std::isfinite(y + height) ||
        width < 0 || height < 0) {
        return std::unexpected(ViewportError{ViewportError::kProjection, "rectangle bounds are invalid"});
    }
    std::expected<detail::ViewProjection, ViewportError> projection =
        detail::ValidateCamera(view.GetCamera(), view.GetSize());
    if (!projection) return std::unexpected(std::move(projection.error()));

    const Rectangle rect{x, y, static_cast<double>(x + width), static_cast<double>(y + height), mode == kCrossing};
    Decisions decisions(data_->path.GetContainers().size(), rect.crossing);
    for (const auto& geometry : (*found)->contexts) {
        if (!detail::IsInsideContext(geometry->path, data_->path)) continue;
        for (std::size_t i = 0; i < geometry->shape->edges.size(); ++i) {
            const model::Edge& edge = geometry->shape->edges[i].edge;
            if (!detail::IsEdgeShown(view, geometry->path, edge)) continue;
            decisions.Record(geometry->path, edge,
                             SegmentTest(*projection, rect, geometry->EdgeStart(i), geometry->EdgeEnd(i)));
        }
    }
    const detail::QueryScene& scene = **found;
    std::optional<CornerRays> corners;
    if (rect.crossing) corners.emplace(*projection, rect, scene);
    detail::QueryGeometry::Rings scratch;
    for (std::size_t k = 0; k < scene.contexts.size(); ++k) {
        const detail::QueryGeometry& geometry = *scene.contexts[k];
        if (!detail::IsInsideContext(geometry.path, data_->path)) continue;
        for (std::size_t i = 0; i < geometry.shape->faces.size(); ++i) {
            const model::Face& face = geometry.shape->faces[i].face;
            if (!detail::IsLeafVisible(view, geometry.path, face)) continue;
            const std::uint64_t index = scene.face_trees[k].first + i;
            const detail::QueryGeometry::Rings& loops = geometry.FaceLoops(i, scratch);
            decisions.Record(geometry.path, face, FaceTest(*projection, rect, loops, corners ? &*corners : nullptr, index));
        }
    }
    return decisions.Selected();
}

// ==== accessors ====

std::size_t PickHelper::GetCount() const { return data_->hits.size(); }

const PickHelper::Hit* PickHelper::HitAt(std::size_t index) const {
    if (index >= data_->hits.size()) return nullptr;
    if (index > 0) data_->Finish();
    return &data_->hits[index];
}

std::optional<model::InstancePath> PickHelper::GetBestPath() const { return GetPathAt(0); }

std::optional<model::InstancePath> PickHelper::GetPathAt(std::size_t index) const {
    const Hit* hit = HitAt(index);
    if (hit == nullptr) return std::nullopt;
    return hit->path;
}

std::optional<model::DrawingElement> PickHelper::GetLeafAt(std::size_t index) const {
    const Hit* hit = HitAt(index);
    if (hit == nullptr) return std::nullopt;
    return hit->path.GetLeaf();
}

std::optional<double> PickHelper::GetDepthAt(std::size_t index) const {
    const Hit* hit = HitAt(index);
    if (hit == nullptr) return std::nullopt;
    return hit->depth;
}

std::optional<cgmath::Affine3<double>> PickHelper::GetTransformAt(std::size_t index) const {
    const Hit* hit = HitAt(index);
    if (hit == nullptr) return std::nullopt;
    return hit->transform;
}

}  // namespace viewport
