// Scripts driving the model as a user's would, each run by `zeltrav --background --run-script`
// and timing itself:
// - BM_BackgroundGridPushPull draws an N x N grid of 1 m cells with add_edges in one operation
//   block, then pushes/pulls every cell by 1 m with Face.extrude in a second block (skipping
//   faces an earlier push/pull consumed) and reports the final counts and how many squares of
//   the grid faced up and down;
// - BM_ScriptGridEdgeByEdge draws 10 x 10 and 100 x 100 grids one unit edge per add_edges call
//   and reports the cost per edge of each and their ratio (flat when a call costs what it
//   changes), with how many squares face up and down;
// - BM_ScriptEntitiesIndexLoop reads `entities[i]` for every i of 1k and 8k loose edges and
//   reports the cost per index of each and their ratio (flat when an index costs O(1)).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// What every script starts with: n from the script's name, the model, and report(values...),
// which writes the numbers the benchmark reads.
constexpr const char* kScriptPrelude = R"(import sys, time
import zeltrav
n = int(sys.argv[0].rsplit("-", 1)[1].split(".")[0])
m = zeltrav.active_model()

def report(*values):
    with open(sys.argv[0] + ".out", "w") as out:
        out.write(" ".join(str(v) for v in values) + "\n")

)";

constexpr const char* kGridPushPullScript = R"(start = time.perf_counter()
with m.operation("Grid"):
    for i in range(n + 1):
        m.entities.add_edges([(i, 0, 0), (i, n, 0)])
        m.entities.add_edges([(0, i, 0), (n, i, 0)])
faces = [e for e in m.entities if isinstance(e, zeltrav.Face)]
assert len(faces) == n * n, len(faces)
grid = time.perf_counter() - start
up = sum(1 for f in faces if f.normal.z > 0)
start = time.perf_counter()
pushed = 0
with m.operation("Push/pull"):
    for face in faces:
        if face.is_valid:
            face.extrude(1.0)
            pushed += 1
pull = time.perf_counter() - start
final_faces = sum(1 for e in m.entities if isinstance(e, zeltrav.Face))
final_edges = sum(1 for e in m.entities if isinstance(e, zeltrav.Edge))
report(grid, pull, final_faces, final_edges, pushed, up)
)";

// Row by row: the bottom edges of a row of cells, then the edges up its sides, so that
// every call after the first row's closes at most one cell.
constexpr const char* kEdgeByEdgeScript = R"(def draw_grid():
    calls = 0
    with m.operation("Grid"):
        for j in range(n + 1):
            for i in range(n):
                m.entities.add_edges([(i, j, 0), (i + 1, j, 0)])
                calls += 1
            if j == n:
                break
            for i in range(n + 1):
                m.entities.add_edges([(i, j, 0), (i, j + 1, 0)])
                calls += 1
    return calls

# A small grid draws in milliseconds: the fastest of several draws (each undone) is its cost.
best = None
for attempt in range(5 if n <= 20 else 1):
    if attempt:
        m.undo()
    start = time.perf_counter()
    calls = draw_grid()
    seconds = (time.perf_counter() - start) / calls
    best = seconds if best is None else min(best, seconds)
faces = [e for e in m.entities if isinstance(e, zeltrav.Face)]
assert len(faces) == n * n, len(faces)
up = sum(1 for f in faces if f.normal.z > 0)
report(best, up, len(faces) - up)
)";

constexpr const char* kIndexLoopScript = R"(with m.operation("Edges"):
    for k in range(n):
        m.entities.add_edges([(k, 0, 0), (k, 1, 0)])
entities = m.entities
count = len(entities)
assert count == n, count
start = time.perf_counter()
for i in range(count):
    entities[i]
seconds = time.perf_counter() - start
report(seconds / count)
)";

// Runs the prelude and `script` as <folder>/<name>-<n>.py and returns
// the numbers it wrote to its .out file with the wall time of the whole run first; empty
// when the run failed.
std::optional<std::vector<double>> RunScript(const std::filesystem::path& folder, const char* script, const char* name,
                                             long n, std::size_t values) {
    const auto path = folder / (std::string(name) + "-" + std::to_string(n) + ".py");
    std::ofstream(path) << kScriptPrelude << script;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZELTRAV_DATA_DIR", (folder / "data").c_str(), 1);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execl(ZELTRAV_BINARY, ZELTRAV_BINARY, "--background", "--run-script", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<double> result{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream report(path.string() + ".out");
    for (std::size_t i = 0; i < values; ++i) {
        double value = 0;
        if (!(report >> value)) return std::nullopt;
        result.push_back(value);
    }
    return result;
}

// A temporary folder for one benchmark's scripts, removed afterwards.
class ScriptFolder {
public:
    ScriptFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-bench-scripting-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScriptFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_BackgroundGridPushPull(benchmark::State& state) {
    const auto n = state.range(0);
    const ScriptFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    double grid_total = 0;
    double pull_total = 0;
    std::vector<double> last;
    for (auto _ : state) {
        const auto run = RunScript(folder.Path(), kGridPushPullScript, "grid", n, 6);
        if (!run) {
            state.SkipWithError("the script run failed");
            break;
        }
        last = *run;
        grid_total += last[1];
        pull_total += last[2];
        state.SetIterationTime(last[0]);
    }
    const auto runs = static_cast<double>(state.iterations());
    const auto cells = static_cast<double>(n * n);
    if (runs > 0 && !last.empty()) {
        state.counters["grid_s_per_face"] = grid_total / runs / cells;
        state.counters["pushpull_s_per_face"] = pull_total / runs / cells;
        state.counters["faces"] = last[3];
        state.counters["edges"] = last[4];
        state.counters["pushed"] = last[5];
        state.counters["grid_faces_up"] = last[6];
        state.counters["grid_faces_down"] = cells - last[6];
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

// Push/pull is what grows fastest; the 100 x 100 grid is the size a script pushing/pulling
// every face of a floor plan reaches.
BENCHMARK(BM_BackgroundGridPushPull)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One script per size; `values` numbers each, the first of them the cost per item in seconds.
// Reports the cost per item at either size in microseconds and the large size's over the small's.
template <std::size_t kValues>
void RunScalingPair(benchmark::State& state, const char* script, const char* name, long small, long large,
                    const char* unit_label, const std::function<void(benchmark::State&, const std::vector<double>&)>& more) {
    const ScriptFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        const auto first = RunScript(folder.Path(), script, name, small, kValues);
        const auto second = first ? RunScript(folder.Path(), script, name, large, kValues) : std::nullopt;
        if (!second) {
            state.SkipWithError("the script run failed");
            break;
        }
        state.SetIterationTime((*first)[0] + (*second)[0]);
        const std::string label(unit_label);
        state.counters[label + "_" + std::to_string(small)] = (*first)[1] * 1e6;
        state.counters[label + "_" + std::to_string(large)] = (*second)[1] * 1e6;
        state.counters["ratio"] = (*second)[1] / (*first)[1];
        if (more) more(state, *second);
    }
}

// Target: the cost per edge at 100 x 100 at most twice that at 10 x 10; all squares turned
// the same way.
void BM_ScriptGridEdgeByEdge(benchmark::State& state) {
    RunScalingPair<3>(state, kEdgeByEdgeScript, "edges", 10, 100, "us_per_edge",
                      [](benchmark::State& s, const std::vector<double>& large) {
                          s.counters["faces_up_100"] = large[2];
                          s.counters["faces_down_100"] = large[3];
                      });
}
BENCHMARK(BM_ScriptGridEdgeByEdge)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Target: a linear loop, the cost per index at 8k elements about that at 1k.
void BM_ScriptEntitiesIndexLoop(benchmark::State& state) {
    RunScalingPair<1>(state, kIndexLoopScript, "index", 1000, 8000, "us_per_index", {});
}
BENCHMARK(BM_ScriptEntitiesIndexLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
