// Point picks and edge snaps over random scenes, against exhaustive references:
// a pick tests occlusion only until its best hit is known and ranks the rest
// when first read, and a solve tries only the edges that can still win; both
// must give what testing every edge gives. Scenes mix a dense grid of shared
// vertices (many exact ties), cubes with hidden faces in the root, in groups and
// in a component placed twice, and loose, hidden and soft segments; the group and
// the placements may be hidden, and the references read every display flag
// through the entity handles one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "InferenceTestViews.h"
#include "fixtures/ModelFixtures.h"
#include "fixtures/SmallEdits.h"
#include "model/Component.h"
#include "model/ModelBuilder.h"
#include "viewport/Candidate.h"
#include "viewport/HitTests.h"
#include "viewport/InferenceKind.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InputPoint.h"
#include "viewport/PickHelper.h"
#include "viewport/PointClassification.h"
#include "viewport/View.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;
using inference_test::MakeBoundView;
using inference_test::RootPath;
namespace vd = viewport::detail;

model::Model RandomScene(std::mt19937& random) {
    std::uniform_real_distribution<double> coordinate(-3, 3);
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddSquareGrid(builder, root, 12, 9);
    const auto at = [&] { return Point{coordinate(random), coordinate(random), coordinate(random) / 3}; };
    fixtures::AddCube(builder, root, at(), 1.5, std::nullopt, random() % 64);
    const model::ComponentDefinition box = builder.AddComponentDefinition("Box");
    fixtures::AddCube(builder, box.GetEntities(), {0, 0, 0}, 1, std::nullopt, random() % 4);
    const auto random_flags = [&](unsigned one_in) {
        model::EdgeFlags flags;
        flags.hidden = random() % one_in == 0;
        flags.soft = random() % one_in == 0;
        return flags;
    };
    builder.AddEdge(box.GetEntities(), builder.AddVertex(box.GetEntities(), {0, 0, 0}),
                    builder.AddVertex(box.GetEntities(), {1, 1, 1}), std::nullopt, random_flags(2));
    builder.AddGroup(root, "Box", box, cgmath::Affine3<double>::Translation(at()), std::nullopt, random() % 3 == 0);
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddCube(builder, part.GetEntities(), {0, 0, 0}, 0.7);
    builder.AddEdge(part.GetEntities(), builder.AddVertex(part.GetEntities(), {0, 0, 0}),
                    builder.AddVertex(part.GetEntities(), {0.7, 0.7, 0.7}), std::nullopt, random_flags(2));
    for (int i = 0; i < 2; ++i) {
        builder.AddComponentInstance(root, "Part", part, cgmath::Affine3<double>::Translation(at()), std::nullopt,
                                     random() % 3 == 0);
    }
    for (int i = 0; i < 30; ++i) {
        builder.AddEdge(root, builder.AddVertex(root, at()), builder.AddVertex(root, at()), std::nullopt,
                        random_flags(7));
    }
    return fixtures::Finish(builder);
}

drawing::Camera RandomCamera(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    const Point target{unit(random) * 2, unit(random) * 2, 0};
    const Point eye = target + Point{unit(random) * 12, unit(random) * 12, 2 + std::abs(unit(random)) * 10};
    return drawing::Camera(eye, target, {0, 0, 1}, random() % 4 != 0, 45);
}

// Cursors: projections of vertex-rich points nudged a little, and anywhere.
std::vector<Screen> RandomCursors(std::mt19937& random, const viewport::View& view) {
    std::uniform_real_distribution<float> x(0, 960), y(0, 640), nudge(-3, 3);
    std::uniform_int_distribution<int> column(0, 12), row(0, 9);
    std::vector<Screen> cursors;
    for (int i = 0; i < 12; ++i) {
        cursors.push_back(inference_test::ScreenOf(view, {double(column(random)), double(row(random)), 0}) +
                          Screen{nudge(random), nudge(random)});
        cursors.push_back({x(random), y(random)});
    }
    return cursors;
}

// Whether the view shows what `path` addresses, read through the handles one
// flag at a time: a valid path, no hidden step without "Hidden Objects", and a
// drawing element as leaf that, without "Hidden Geometry", is neither hidden
// nor (when `soft_hides`) a soft edge.
bool ShownByHandles(const viewport::View& view, const model::InstancePath& path, bool soft_hides) {
    if (!path.IsValid()) return false;
    if (!view.GetShowHiddenObjects()) {
        for (const model::DrawingElement& container : path.GetContainers()) {
            if (container.IsHidden()) return false;
        }
    }
    if (!path.GetLeaf()) return true;
    const std::optional<model::DrawingElement> leaf = model::DrawingElement::FromEntity(*path.GetLeaf());
    if (!leaf) return false;
    if (view.GetShowHiddenGeometry()) return true;
    if (leaf->IsHidden()) return false;
    const std::optional<model::Edge> edge = leaf->AsEdge();
    return !soft_hides || !edge || !edge->IsSoft();
}

bool EdgeShownByHandles(const viewport::View& view, const vd::QueryEdge& edge) {
    return ShownByHandles(view, edge.path, true);
}

// --- picks

struct ExpectedHit {
    model::InstancePath path;
    double depth;
    float distance;
    bool is_edge;
    bool unoccluded;
};

// Every hit of a pick, each edge tested for occlusion, in no particular order.
std::vector<ExpectedHit> AllHits(const viewport::View& view, const model::InstancePath& context, Screen cursor,
                                 float radius) {
    const vd::QueryScene& scene = *view.GetQueryScene();
    const vd::ViewProjection projection = *vd::ValidateCamera(view.GetCamera(), view.GetSize());
    std::vector<ExpectedHit> hits;
    for (const vd::QueryEdge record : scene.edges) {
        const vd::QueryEdge* edge = &record;
        const vd::ProjectedPoint a = projection.Project(edge->world_start);
        const vd::ProjectedPoint b = projection.Project(edge->world_end);
        if (!a.in_front || !b.in_front) continue;
        const vd::SegmentDistance near = vd::DistanceToSegment(cursor, a.screen, b.screen);
        if (near.distance > radius || !vd::IsInsideContext(edge->path, context) || !EdgeShownByHandles(view, *edge)) {
            continue;
        }
        const Point picked = projection.Interpolate(edge->world_start, edge->world_end, near.parameter);
        hits.push_back({edge->path, projection.Project(picked).depth, near.distance, true,
                        vd::IsPointVisible(view, scene, picked)});
    }
    const viewport::PickRay ray = *view.GetPickRay(cursor);
    for (const vd::QueryFace record : scene.faces) {
        const vd::QueryFace* face = &record;
        if (!vd::IsInsideContext(face->path, context) || !ShownByHandles(view, face->path, false)) continue;
        if (const std::optional<vd::FaceHit> hit = vd::IntersectFace(ray.origin, ray.direction, *face)) {
            hits.push_back({face->path, projection.Project(hit->point).depth, 0, false, false});
        }
    }
    return hits;
}

std::vector<std::uint64_t> Ids(const model::InstancePath& path) {
    std::vector<std::uint64_t> ids;
    for (const model::DrawingElement& container : path.GetContainers()) ids.push_back(container.GetId().value);
    if (path.GetLeaf()) ids.push_back(path.GetLeaf()->GetId().value);
    return ids;
}

// Whether `b` must not come before `a` by the ranking rules, read pairwise.
bool InRankOrder(const ExpectedHit& a, const ExpectedHit& b, std::size_t context_depth) {
    const bool ua = a.is_edge && a.unoccluded;
    const bool ub = b.is_edge && b.unoccluded;
    if (ua != ub) return ua;
    if (ua && a.distance != b.distance) return a.distance < b.distance;
    if (std::abs(a.depth - b.depth) > 1e-9) return a.depth < b.depth;
    if (a.is_edge != b.is_edge) return a.is_edge;
    if (a.distance != b.distance) return a.distance < b.distance;
    const bool da = !a.is_edge && a.path.GetContainers().size() == context_depth;
    const bool db = !b.is_edge && b.path.GetContainers().size() == context_depth;
    if (!a.is_edge && da != db) return da;
    return Ids(a.path) < Ids(b.path);
}

// Picks at the cursor and checks the hits against the exhaustive pick; answers
// the hit count.
std::size_t ExpectPickAsExhaustive(const viewport::View& view, const model::InstancePath& context, Screen cursor,
                                   float radius) {
    std::vector<ExpectedHit> expected = AllHits(view, context, cursor, radius);
    viewport::PickHelper picker = view.MakePickHelper(context);
    const std::size_t count = expected.size();
    EXPECT_EQ(picker.PickPoint(cursor, radius).value(), count);
    if (expected.empty() || picker.GetCount() != count) return count;
    // The best hit is read before the rest is ranked.
    const model::InstancePath best = *picker.GetBestPath();
    const double best_depth = *picker.GetDepthAt(0);
    std::vector<ExpectedHit> actual;
    for (std::size_t i = 0; i < picker.GetCount(); ++i) {
        const auto found =
            std::ranges::find_if(expected, [&](const ExpectedHit& hit) { return hit.path == *picker.GetPathAt(i); });
        if (found == expected.end()) {
            ADD_FAILURE() << "a hit the exhaustive pick does not have";
            return count;
        }
        EXPECT_EQ(found->depth, *picker.GetDepthAt(i));
        actual.push_back(*found);
        expected.erase(found);
    }
    EXPECT_TRUE(expected.empty());
    EXPECT_TRUE(actual.front().path == best);
    EXPECT_EQ(actual.front().depth, best_depth);
    for (std::size_t i = 1; i < actual.size(); ++i) {
        EXPECT_FALSE(InRankOrder(actual[i], actual[i - 1], 0)) << "hits " << i - 1 << " and " << i;
    }
    return count;
}

TEST(DenseSnapDifferential, PickRanksAsWhenEveryEdgeIsTestedForOcclusion) {
    std::mt19937 random(20240611);
    int scenes_with_many_hits = 0;
    for (int round = 0; round < 12; ++round) {
        const model::Model model = RandomScene(random);
        viewport::View view = MakeBoundView(model);
        view.GetCamera() = RandomCamera(random);
        view.SetShowHiddenGeometry(round % 3 == 0);
        view.SetShowHiddenObjects(round % 2 == 1);
        const model::InstancePath context = RootPath(model);
        for (const Screen cursor : RandomCursors(random, view)) {
            const float radius = round % 4 == 3 ? 0.0f : 6.0f;
            if (ExpectPickAsExhaustive(view, context, cursor, radius) > 3) ++scenes_with_many_hits;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(scenes_with_many_hits, 20);
}

// --- snaps

// The best snap of the context origin, every edge's ends, midpoint and nearest
// point, every crossing of two such edges and every face under the cursor,
// offered in that order: what the solver's snap phases hold when they try all.
std::optional<vd::Candidate> AllSnaps(const viewport::View& view, const model::InstancePath& context, Screen cursor) {
    const vd::QueryScene& scene = *view.GetQueryScene();
    const vd::ViewProjection projection = *vd::ValidateCamera(view.GetCamera(), view.GetSize());
    const vd::CandidateFilter none;
    std::optional<vd::Candidate> held;
    const auto offer = [&](vd::Candidate candidate) {
        vd::OfferCandidate(view, &projection, scene, cursor, std::move(candidate), held, 8.0f, true, none);
    };
    offer({.position = {0, 0, 0}, .kind = viewport::inference_kind::kOrigin, .priority = 0, .path = context,
           .transform = cgmath::Affine3<double>::Identity()});
    const auto snap = [](const vd::QueryEdge& e, const Point& at, viewport::InferenceKind kind, int priority) {
        return vd::Candidate{.position = at, .kind = kind, .priority = priority, .edge = e.edge, .path = e.path,
                             .transform = e.transform};
    };
    std::vector<std::size_t> near;
    for (std::size_t index = 0; index < scene.edges.size(); ++index) {
        const vd::QueryEdge& e = *scene.edges[index];
        const vd::ProjectedPoint a = projection.Project(e.world_start);
        const vd::ProjectedPoint b = projection.Project(e.world_end);
        vd::SegmentDistance segment{std::numeric_limits<float>::infinity(), 0};
        if (a.in_front && b.in_front) {
            segment = vd::DistanceToSegment(cursor, a.screen, b.screen);
            if (segment.distance > 8.01f) continue;
        }
        if (!EdgeShownByHandles(view, e) || !vd::IsInsideContext(e.path, context)) continue;
        near.push_back(index);
        vd::Candidate start = snap(e, e.world_start, viewport::inference_kind::kEndpoint, 0);
        start.vertex = e.start;
        offer(std::move(start));
        vd::Candidate end = snap(e, e.world_end, viewport::inference_kind::kEndpoint, 0);
        end.vertex = e.end;
        offer(std::move(end));
        offer(snap(e, e.world_start + (e.world_end - e.world_start) * 0.5, viewport::inference_kind::kMidpoint, 1));
        if (segment.distance <= 8.0f) {
            offer(snap(e, projection.Interpolate(e.world_start, e.world_end, segment.parameter),
                       viewport::inference_kind::kOnEdge, 2));
        }
    }
    for (std::size_t i = 0; i < near.size(); ++i) {
        for (std::size_t j = i + 1; j < near.size(); ++j) {
            const vd::QueryEdge& a = *scene.edges[near[i]];
            if (const std::optional<Point> x = vd::IntersectEdges(a, *scene.edges[near[j]])) {
                offer(snap(a, *x, viewport::inference_kind::kIntersection, 0));
            }
        }
    }
    const viewport::PickRay ray = *view.GetPickRay(cursor);
    for (const vd::QueryFace record : scene.faces) {
        const vd::QueryFace* face = &record;
        if (!ShownByHandles(view, face->path, false) || !vd::IsInsideContext(face->path, context)) continue;
        const std::optional<vd::FaceHit> hit = vd::IntersectFace(ray.origin, ray.direction, *face);
        if (!hit || !vd::IsPointVisible(view, scene, hit->point)) continue;
        offer({.position = hit->point, .kind = viewport::inference_kind::kOnFace, .priority = 3, .face = face->face,
               .path = face->path, .transform = face->transform,
               .normal = model::PolygonNormal(face->loops.front())});
    }
    return held;
}

// Solves at the cursor without a reference and checks the best snap against the
// exhaustive one; answers whether there is one.
bool ExpectSnapAsExhaustive(const viewport::View& view, const model::InstancePath& context, Screen cursor) {
    const viewport::InputPoint no_reference;
    const std::optional<vd::Candidate> expected = AllSnaps(view, context, cursor);
    const std::optional<vd::InferenceSearch> search = vd::SearchInferenceCandidates(
        view, *view.GetQueryScene(), view.GetInferenceState(), context, cursor, no_reference, std::nullopt);
    EXPECT_TRUE(search.has_value());
    if (!search) return false;
    EXPECT_EQ(search->best_snap.has_value(), expected.has_value());
    if (!expected || !search->best_snap) return false;
    const vd::Candidate& actual = *search->best_snap;
    EXPECT_EQ(actual.kind, expected->kind);
    EXPECT_EQ(actual.position, expected->position);
    EXPECT_EQ(actual.screen_distance, expected->screen_distance);
    EXPECT_TRUE(actual.path == expected->path);
    EXPECT_TRUE(actual.edge == expected->edge);
    EXPECT_TRUE(actual.vertex == expected->vertex);
    EXPECT_TRUE(actual.face == expected->face);
    return true;
}

TEST(DenseSnapDifferential, SolverSnapsAsWhenEveryEdgeIsTried) {
    std::mt19937 random(77);
    int snapped = 0;
    for (int round = 0; round < 12; ++round) {
        const model::Model model = RandomScene(random);
        viewport::View view = MakeBoundView(model);
        view.GetCamera() = RandomCamera(random);
        view.SetShowHiddenGeometry(round % 3 == 0);
        view.SetShowHiddenObjects(round % 2 == 1);
        view.SetShowGuides(false);
        const model::InstancePath context = RootPath(model);
        for (const Screen cursor : RandomCursors(random, view)) {
            if (ExpectSnapAsExhaustive(view, context, cursor)) ++snapped;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(snapped, 100);
}

// --- scenes the screen search must follow slantwise

// A root grid large enough to be split into pieces (strips of rows), a grid in
// a group turned and tilted out of the axes, and long loose segments, some of
// them hidden or soft.
model::Model SlantedScene(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddSquareGrid(builder, root, 40, 40);
    const model::ComponentDefinition sheet = builder.AddComponentDefinition("Sheet");
    fixtures::AddSquareGrid(builder, sheet.GetEntities(), 30, 30);
    const double turn = unit(random) * 3;
    const double tilt = unit(random);
    const Point across{std::cos(turn), std::sin(turn), 0};
    const Point along{-std::sin(turn) * std::cos(tilt), std::cos(turn) * std::cos(tilt), std::sin(tilt)};
    builder.AddGroup(root, "Sheet", sheet,
                     cgmath::Affine3<double>::FromColumns(across * 0.8, along * 0.8, cgmath::Cross(across, along),
                                                          {8 + unit(random) * 5, 8 + unit(random) * 5, 2}));
    for (int i = 0; i < 12; ++i) {
        model::EdgeFlags flags;
        flags.hidden = random() % 5 == 0;
        flags.soft = random() % 5 == 0;
        const Point middle{20 + unit(random) * 20, 20 + unit(random) * 20, std::abs(unit(random)) * 4};
        const Point half{unit(random) * 200, unit(random) * 200, unit(random) * 10};
        builder.AddEdge(root, builder.AddVertex(root, middle - half), builder.AddVertex(root, middle + half),
                        std::nullopt, flags);
    }
    return fixtures::Finish(builder);
}

// Cameras over the grid from afar and from close by (some with the eye among
// the geometry), perspective with a narrow to wide field, or parallel.
drawing::Camera SlantedCamera(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    const Point target{20 + unit(random) * 16, 20 + unit(random) * 16, 0};
    const double reach = random() % 3 == 0 ? 0.5 + std::abs(unit(random)) * 3 : 20 + std::abs(unit(random)) * 40;
    const Point eye = target + Point{unit(random), unit(random), 0.05 + std::abs(unit(random))} * reach;
    const double fields[] = {10, 45, 90};
    return drawing::Camera(eye, target, {0, 0, 1}, random() % 4 != 0, fields[random() % 3]);
}

// Cursors anywhere, and at about the radius from the images of vertices and of
// points along edges, so that segments lie on the edge of the search.
std::vector<Screen> SlantedCursors(std::mt19937& random, const viewport::View& view, float radius) {
    std::uniform_real_distribution<float> x(0, 960), y(0, 640), turn(0, 6.2831853f), slack(-1e-3f, 1e-3f);
    std::uniform_real_distribution<double> along(0, 40);
    std::vector<Screen> cursors;
    for (int i = 0; i < 8; ++i) {
        cursors.push_back({x(random), y(random)});
        const Point on_edge = i % 2 == 0 ? Point{std::floor(along(random)), along(random), 0}
                                         : Point{std::floor(along(random)), std::floor(along(random)), 0};
        const float angle = turn(random);
        const float distance = radius + slack(random);
        cursors.push_back(inference_test::ScreenOf(view, on_edge) +
                          Screen{std::cos(angle) * distance, std::sin(angle) * distance});
    }
    return cursors;
}

TEST(DenseSnapDifferential, PicksAndSnapsFollowSlantedAndSplitGeometryAsExhaustively) {
    std::mt19937 random(5150);
    int picked = 0;
    int snapped = 0;
    for (int round = 0; round < 8; ++round) {
        const model::Model model = SlantedScene(random);
        viewport::View view = MakeBoundView(model);
        // The root grid's strips of rows each have a tree of their own.
        ASSERT_GT(view.GetQueryScene()->contexts.size(), 3u);
        view.GetCamera() = SlantedCamera(random);
        view.SetShowHiddenGeometry(round % 3 == 0);
        view.SetShowHiddenObjects(round % 2 == 1);
        view.SetShowGuides(false);
        const model::InstancePath context = RootPath(model);
        const float radius = round % 2 == 0 ? 6.0f : 2.5f;
        for (const Screen cursor : SlantedCursors(random, view, radius)) {
            if (ExpectPickAsExhaustive(view, context, cursor, radius) > 0) ++picked;
            if (ExpectSnapAsExhaustive(view, context, cursor)) ++snapped;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(picked, 50);
    EXPECT_GT(snapped, 50);
}

}  // namespace
