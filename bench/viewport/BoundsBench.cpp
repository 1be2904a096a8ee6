// The visible bounds of an open group, as the editing context asks for them after
// every edit while a group is open: N faces in the root (N = 1e3, 1e4, 1e5, unit
// squares in rows of 100) beside a group holding one edge. The cost should follow
// the group's size, not the model's: "ratio" is the time at 1e5 faces over the
// time at 1e3, timed in the same iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "../common/GridModel.h"
#include "../common/Ratio.h"
#include "GridModels.h"
#include "model/InstancePath.h"

namespace {

struct OpenGroup {
    model::Model model;
    model::Group group;
};

OpenGroup MakeGridBesideGroup(std::int64_t faces) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Group");
    const model::Vertex a = builder.AddVertex(definition.GetEntities(), {0, 0, 0});
    const model::Vertex b = builder.AddVertex(definition.GetEntities(), {1, 0, 0});
    builder.AddEdge(definition.GetEntities(), a, b);
    const model::Group group = builder.AddGroup(builder.GetEntities(), "Group", definition,
                                                cgmath::Affine3<double>::Translation({-5, -5, 1}));
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return {std::move(*model), group};
}

// A model with its view and the open group's path, ready to ask.
struct BoundsCase {
    explicit BoundsCase(std::int64_t faces)
        : open(MakeGridBesideGroup(faces)), view(viewport_bench::MakeView(open.model)) {
        auto root = model::InstancePath::Root(open.model);
        if (!root) throw std::runtime_error(root.error().message);
        auto group_path = root->Append(open.group);
        if (!group_path) throw std::runtime_error(group_path.error().message);
        path.emplace(std::move(*group_path));
        inverse = path->GetTransform().Inverse();
    }
    // Seconds one call takes.
    double Time() const {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<cgmath::BBox3<double>> box = view.GetVisibleBounds(*path, inverse);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (!box) throw std::runtime_error("the open group has no visible bounds");
        benchmark::DoNotOptimize(box);
        return spent.count();
    }

    OpenGroup open;
    viewport::View view;
    std::optional<model::InstancePath> path;
    cgmath::Affine3<double> inverse;
};

void VisibleBoundsOfOpenGroup(benchmark::State& state) {
    const BoundsCase bounds(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bounds.view.GetVisibleBounds(*bounds.path, bounds.inverse));
    }
}
BENCHMARK(VisibleBoundsOfOpenGroup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void VisibleBoundsOfOpenGroupRatio(benchmark::State& state) {
    const BoundsCase small(1000);
    const BoundsCase large(100000);
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += small.Time();
        seconds.large += large.Time();
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(VisibleBoundsOfOpenGroupRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
