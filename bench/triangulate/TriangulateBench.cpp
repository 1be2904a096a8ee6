// Speed of the shared triangulator on the shapes that matter: round outlines with many
// points, deeply concave combs, and faces with many holes (apart and touching).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "triangulate/Triangulate.h"

namespace {

using triangulate::Ring;

Ring Circle(int n, double cx, double cy, double r, bool clockwise = false) {
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n * (clockwise ? -1 : 1);
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

Ring Comb(int teeth) {
    Ring r{{0, 0}, {2.0 * teeth - 1, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
        r.push_back({2.0 * t + 1, 6});
        r.push_back({2.0 * t, 6});
        if (t > 0) {
            r.push_back({2.0 * t, 1});
            r.push_back({2.0 * t - 1, 1});
        }
    }
    return r;
}

void Run(benchmark::State& state, const std::vector<Ring>& rings) {
    std::size_t points = 0;
    for (const Ring& r : rings) points += r.size();
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto result = triangulate::Triangulate(rings);
        triangles = result.size() / 3;
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
}

void BM_Circle(benchmark::State& state) { Run(state, {Circle(static_cast<int>(state.range(0)), 0, 0, 10)}); }
BENCHMARK(BM_Circle)->Arg(24)->Arg(100)->Arg(1000)->Arg(10000);

void BM_Comb(benchmark::State& state) { Run(state, {Comb(static_cast<int>(state.range(0)))}); }
BENCHMARK(BM_Comb)->Arg(25)->Arg(250)->Arg(2500);

// A square with k x k round holes of 12 points each.
void BM_ManyHoles(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    std::vector<Ring> rings{{{0, 0}, {static_cast<double>(k), 0}, {static_cast<double>(k), static_cast<double>(k)},
                             {0, static_cast<double>(k)}}};
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) rings.push_back(Circle(12, i + 0.5, j + 0.5, 0.3, true));
    }
    Run(state, rings);
}
BENCHMARK(BM_ManyHoles)->Arg(3)->Arg(10)->Arg(30);

// A 1000-gon with a ring of 24-gon holes inside it.
void BM_CircleWithHoles(benchmark::State& state) {
    std::vector<Ring> rings{Circle(1000, 0, 0, 10)};
    const int holes = static_cast<int>(state.range(0));
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * std::numbers::pi * h / holes;
        rings.push_back(Circle(24, 7 * std::cos(a), 7 * std::sin(a), 0.2, true));
    }
    Run(state, rings);
}
BENCHMARK(BM_CircleWithHoles)->Arg(10)->Arg(100);

// Square holes on the black cells of an n x n board, each touching its diagonal neighbours.
void BM_TouchingHoles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Ring> rings{{{-1, -1}, {n + 1.0, -1}, {n + 1.0, n + 1.0}, {-1, n + 1.0}}};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if ((i + j) % 2 == 0) rings.push_back({{1.0 * i, 1.0 * j}, {1.0 * i, j + 1.0}, {i + 1.0, j + 1.0}, {i + 1.0, 1.0 * j}});
        }
    }
    Run(state, rings);
}
BENCHMARK(BM_TouchingHoles)->Arg(6)->Arg(20)->Arg(40);

}  // namespace
