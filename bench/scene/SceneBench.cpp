// Speed of render scene building: a full build of a model of N faces, and the
// incremental rebuild after one face is painted, with the N faces either all in
// the model root (the whole root is re-meshed) or spread over 100 placed
// component definitions (one definition is re-meshed, the rest reused).
// Faces are unit squares in rows of 100 that share their vertices and edges.
// Also the heap bytes per face that such a model and its render scene hold.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "../common/GridModel.h"
#include "drawing/MeshMemory.h"
#include "model/ChangeFlags.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "scene/BuildRenderScene.h"
#include "scene/src/ParallelJobs.h"

namespace {

constexpr std::int64_t kParts = 100;

using bench_common::AddGrid;

struct BenchModel {
    model::Model model;
    model::Face face;  // the face the incremental rebuild paints
    std::uint64_t face_context = 0;
    model::Material paint;
};

BenchModel MakeModel(std::int64_t faces, bool spread_over_parts) {
    model::ModelBuilder builder;
    const model::Material paint = builder.AddMaterial("paint", {0.8f, 0.2f, 0.2f, 1.0f});
    model::Face face;
    std::uint64_t face_context = 0;
    if (!spread_over_parts) {
        face = AddGrid(builder, builder.GetEntities(), faces, 0);
    } else {
        for (std::int64_t p = 0; p < kParts; ++p) {
            const model::ComponentDefinition part = builder.AddComponentDefinition("part");
            const model::Face first = AddGrid(builder, part.GetEntities(), faces / kParts, 0);
            builder.AddComponentInstance(builder.GetEntities(), "part", part,
                                         cgmath::Affine3<double>::Translation({0, 0, double(p)}));
            if (p == 0) {
                face = first;
                face_context = part.GetEntities().GetIndex();
            }
        }
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return {std::move(*model), face, face_context, paint};
}

model::ModelChangeSet PaintFace(BenchModel& bench) {
    auto operation = bench.model.BeginOperation("paint");
    model::detail::ModelState& state = *bench.model.GetState();
    {
        model::detail::MutationWriter writer(state);
        std::get<model::detail::FaceData>(writer.GetMutableSlot(bench.face.GetId().value).payload).front_material =
            bench.paint.GetId();
        writer.Commit();
    }
    state.RecordChange(operation->GetToken(), bench.face_context, model::ChangeFlags::Appearance);
    return std::move(*operation->Commit());
}

drawing::RenderScene BuildOrThrow(const model::Model& model, const drawing::RenderScene* previous,
                                  const model::ModelChangeSet* changes) {
    auto scene = scene::BuildRenderScene(model, previous, changes);
    if (!scene) throw std::runtime_error(scene.error().message);
    return std::move(*scene);
}

void Report(benchmark::State& state, const drawing::RenderScene& scene, std::uint64_t remeshed_triangles) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(scene.statistics.drawn_triangles);
    state.counters["remeshed"] = static_cast<double>(remeshed_triangles);
    // Triangles of the finished scene per second of building, and triangles meshed anew per second.
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(scene.statistics.drawn_triangles) * iterations, benchmark::Counter::kIsRate);
    state.counters["remeshed/s"] =
        benchmark::Counter(static_cast<double>(remeshed_triangles) * iterations, benchmark::Counter::kIsRate);
}

void FullBuild(benchmark::State& state, bool spread_over_parts) {
    const BenchModel bench = MakeModel(state.range(0), spread_over_parts);
    drawing::RenderScene scene;
    for (auto _ : state) {
        scene = BuildOrThrow(bench.model, nullptr, nullptr);
        benchmark::DoNotOptimize(scene.meshes.data());
    }
    Report(state, scene, scene.statistics.mesh_triangles);
}

void RebuildAfterOneFace(benchmark::State& state, bool spread_over_parts) {
    BenchModel bench = MakeModel(state.range(0), spread_over_parts);
    const drawing::RenderScene before = BuildOrThrow(bench.model, nullptr, nullptr);
    const model::ModelChangeSet changes = PaintFace(bench);
    drawing::RenderScene scene;
    for (auto _ : state) {
        scene = BuildOrThrow(bench.model, &before, &changes);
        benchmark::DoNotOptimize(scene.meshes.data());
    }
    std::uint64_t remeshed = 0;
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        if (scene.meshes[i] != before.meshes[i]) remeshed += scene.meshes[i]->triangle_count;
    }
    Report(state, scene, remeshed);
}

// Heap bytes in use, over every allocator arena (worker threads' included),
// and the memory mapped for mesh lists.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd + drawing::detail::MappedMeshBytes());
}

// Bytes per face held by the model alone and by its render scene (all faces in the root).
void BM_BytesPerFace(benchmark::State& state) {
    const auto faces = static_cast<double>(state.range(0));
    double model_bytes = 0;
    double scene_bytes = 0;
    for (auto _ : state) {
        // Mesh memory kept from earlier builds would serve this one unseen.
        drawing::detail::ReleaseKeptMeshMemory();
        const double start = HeapBytes();
        const BenchModel bench = MakeModel(state.range(0), false);
        const double with_model = HeapBytes();
        const drawing::RenderScene scene = BuildOrThrow(bench.model, nullptr, nullptr);
        benchmark::DoNotOptimize(scene.meshes.data());
        // The build's own lists, freed and kept for the next build, are not the scene's.
        drawing::detail::ReleaseKeptMeshMemory();
        model_bytes = with_model - start;
        scene_bytes = HeapBytes() - with_model;
    }
    state.counters["model_B/face"] = model_bytes / faces;
    state.counters["scene_B/face"] = scene_bytes / faces;
    state.counters["total_B/face"] = (model_bytes + scene_bytes) / faces;
}

void BM_FullBuildRoot(benchmark::State& state) { FullBuild(state, false); }
void BM_FullBuildParts(benchmark::State& state) { FullBuild(state, true); }

// The same full builds with meshing kept to the calling thread.
void FullBuildOneThread(benchmark::State& state, bool spread_over_parts) {
    scene::detail::LimitJobThreads(1);
    FullBuild(state, spread_over_parts);
    scene::detail::LimitJobThreads(0);
}
void BM_FullBuildRootOneThread(benchmark::State& state) { FullBuildOneThread(state, false); }
void BM_FullBuildPartsOneThread(benchmark::State& state) { FullBuildOneThread(state, true); }
void BM_RebuildAfterOneFaceRoot(benchmark::State& state) { RebuildAfterOneFace(state, false); }
void BM_RebuildAfterOneFaceParts(benchmark::State& state) { RebuildAfterOneFace(state, true); }

}  // namespace

// Wall-clock time: a build may use several threads.
BENCHMARK(BM_FullBuildRoot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullBuildParts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullBuildRootOneThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullBuildPartsOneThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildAfterOneFaceRoot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildAfterOneFaceParts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BytesPerFace)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
