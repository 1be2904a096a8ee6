// Saving and opening a large model: EncodeProject and DecodeProject (the model
// builder and its final validation included) on a grid of 316 x 316 unit quads
// in the root (99,856 faces) plus a one-face definition placed 1000 times.
// Reports file bytes per second in each direction and the file size; the save
// as encode plus atomic write (fsyncs included), the write alone back to back
// and with the disk settled between writes; the open from the file as read
// plus decode, with faces per second; and the resident memory per face of a process that opened the file (a fresh process of this
// program, started with kProbeFlag).
// Also opening a project whose one face has 20,000 holes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../common/HoledFace.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"
#include "project/ProjectFiles.h"

namespace {

constexpr int kCells = 316;
constexpr int kPlacements = 1000;
constexpr double kGridFaces = double(kCells) * kCells;
// The pause before each write of WriteAfterPause.
constexpr std::chrono::milliseconds kSettleTime{300};
// The argument that makes this program open one file and print its resident growth.
constexpr std::string_view kProbeFlag = "--opened-resident-bytes";

// Edge i of the grid's horizontal and vertical lines; each quad uses its
// bottom and left edge forward and its top and right edge reversed, so that
// an edge shared by two quads is used once each way.
model::Model MakeLargeModel() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const int side = kCells + 1;
    std::vector<model::Vertex> vertices;
    vertices.reserve(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) vertices.push_back(builder.AddVertex(root, {double(x), double(y), 0}));
    }
    const auto at = [&](int x, int y) { return vertices[y * side + x]; };
    std::vector<model::Edge> horizontal, vertical;  // horizontal[y * kCells + x], vertical[y * side + x]
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < kCells; ++x) horizontal.push_back(builder.AddEdge(root, at(x, y), at(x + 1, y)));
    }
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < side; ++x) vertical.push_back(builder.AddEdge(root, at(x, y), at(x, y + 1)));
    }
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            const model::EdgeUse uses[] = {
                builder.AddEdgeUse(root, horizontal[y * kCells + x], false),
                builder.AddEdgeUse(root, vertical[y * side + x + 1], false),
                builder.AddEdgeUse(root, horizontal[(y + 1) * kCells + x], true),
                builder.AddEdgeUse(root, vertical[y * side + x], true),
            };
            const model::Loop loop = builder.AddLoop(root, uses);
            builder.AddFace(root, std::span(&loop, 1));
        }
    }
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Entities contents = part.GetEntities();
    const model::Vertex corners[] = {builder.AddVertex(contents, {0, 0, 0}), builder.AddVertex(contents, {1, 0, 0}),
                                     builder.AddVertex(contents, {0, 1, 0})};
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 3; ++i) {
        uses.push_back(builder.AddEdgeUse(contents, builder.AddEdge(contents, corners[i], corners[(i + 1) % 3]), false));
    }
    const model::Loop loop = builder.AddLoop(contents, uses);
    builder.AddFace(contents, std::span(&loop, 1));
    for (int i = 0; i < kPlacements; ++i) {
        builder.AddComponentInstance(root, "", part, cgmath::Affine3<double>::Translation({double(i), -5, 0}));
    }
    return std::move(*builder.Finish());
}

const model::Model& LargeModel() {
    static const model::Model model = MakeLargeModel();
    return model;
}

void Encode(benchmark::State& state) {
    const model::Model& model = LargeModel();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = project::EncodeProject(model, drawing::Camera());
        if (!bytes) {
            state.SkipWithError(bytes.error().c_str());
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opens the saved `model` at every iteration.
void TimeDecode(benchmark::State& state, const model::Model& model) {
    const auto bytes = project::EncodeProject(model, drawing::Camera());
    if (!bytes) {
        state.SkipWithError(bytes.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto decoded = project::DecodeProject(*bytes);
        if (!decoded) {
            state.SkipWithError(decoded.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(&decoded->model);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    state.counters["file_bytes"] = static_cast<double>(bytes->size());
}

void Decode(benchmark::State& state) { TimeDecode(state, LargeModel()); }
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scratch folder for the files of one benchmark, removed with it.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() / ("zeltrav-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path File() const { return path_ / "grid.zelt"; }

private:
    std::filesystem::path path_;
};

// Encode plus the atomic write over an existing file, as a save does.
void Save(benchmark::State& state) {
    const ScratchFolder folder;
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = project::EncodeProject(LargeModel(), drawing::Camera());
        if (!bytes) {
            state.SkipWithError(bytes.error().c_str());
            return;
        }
        size = bytes->size();
        if (auto written = project::WriteProjectFileAtomically(folder.File(), *bytes); !written) {
            state.SkipWithError(written.error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime();

// The atomic write alone: temporary file, write, flush, fsync, rename, folder fsync.
void Write(benchmark::State& state) {
    const ScratchFolder folder;
    const auto bytes = project::EncodeProject(LargeModel(), drawing::Camera());
    if (!bytes) {
        state.SkipWithError(bytes.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (auto written = project::WriteProjectFileAtomically(folder.File(), *bytes); !written) {
            state.SkipWithError(written.error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond)->UseRealTime();

// The atomic write as a user's saves come, seconds apart: the disk has settled
// (and released what the previous save replaced) before each timed write.
void WriteAfterPause(benchmark::State& state) {
    const ScratchFolder folder;
    const auto bytes = project::EncodeProject(LargeModel(), drawing::Camera());
    if (!bytes || !project::WriteProjectFileAtomically(folder.File(), *bytes)) {
        state.SkipWithError("writing the file failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(kSettleTime);
        state.ResumeTiming();
        if (auto written = project::WriteProjectFileAtomically(folder.File(), *bytes); !written) {
            state.SkipWithError(written.error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(WriteAfterPause)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Writes the large model's file into `folder`; false on failure.
bool WriteLargeFile(const ScratchFolder& folder, std::size_t& size) {
    const auto bytes = project::EncodeProject(LargeModel(), drawing::Camera());
    if (!bytes || !project::WriteProjectFileAtomically(folder.File(), *bytes)) return false;
    size = bytes->size();
    return true;
}

// Reading and decoding the file, as opening a document does.
void Open(benchmark::State& state) {
    const ScratchFolder folder;
    std::size_t size = 0;
    if (!WriteLargeFile(folder, size)) {
        state.SkipWithError("writing the file failed");
        return;
    }
    for (auto _ : state) {
        auto opened = project::ReadProjectFile(folder.File());
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(&opened->model);
        state.PauseTiming();  // closing the model is not part of opening it
        opened = std::unexpected(std::string());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["faces_per_second"] =
        benchmark::Counter(kGridFaces, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident bytes of this process, from /proc.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    double total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// The probe a fresh process runs: opens `path` and prints the growth of its
// resident memory while the opened model is held.
int ProbeOpenedResidentBytes(const char* path) {
    const double before = ResidentBytes();
    const auto opened = project::ReadProjectFile(path);
    if (!opened) return 1;
    std::printf("%.0f\n", ResidentBytes() - before);
    return 0;
}

// Resident memory per face after opening the file, measured in a fresh
// process so that nothing of this one's earlier work is counted or reused.
void OpenedResidentBytes(benchmark::State& state) {
    const ScratchFolder folder;
    std::size_t size = 0;
    if (!WriteLargeFile(folder, size)) {
        state.SkipWithError("writing the file failed");
        return;
    }
    double grown = 0;
    for (auto _ : state) {
        const std::string command =
            "/proc/" + std::to_string(::getpid()) + "/exe " + std::string(kProbeFlag) + " " + folder.File().string();
        std::FILE* probe = ::popen(command.c_str(), "r");
        if (probe == nullptr || std::fscanf(probe, "%lf", &grown) != 1 || ::pclose(probe) != 0) {
            state.SkipWithError("the probe process failed");
            return;
        }
    }
    state.counters["resident_bytes_per_face"] = grown / kGridFaces;
}
BENCHMARK(OpenedResidentBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// DecodeProject of a file whose one face holds 20,000 holes (its final
// validation checks the holes against each other).
void DecodeFaceWithHoles(benchmark::State& state) {
    model::ModelBuilder builder;
    bench_common::AddHoledFace(builder, static_cast<int>(state.range(0)));
    auto model = builder.Finish();
    if (!model) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    TimeDecode(state, *model);
}
BENCHMARK(DecodeFaceWithHoles)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == kProbeFlag) return ProbeOpenedResidentBytes(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
