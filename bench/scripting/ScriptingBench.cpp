// A script driving the model as a user's would: `zeltrav --background --run-script` draws an
// N x N grid of 1 m cells with add_edges in one operation block, then pushes/pulls every
// cell by 1 m with Face.extrude in a second block (skipping faces an earlier push/pull
// consumed). The script times both phases itself and reports the final counts.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kScript = R"(import sys, time
import zeltrav
n = int(sys.argv[0].rsplit("-", 1)[1].split(".")[0])
m = zeltrav.active_model()
start = time.perf_counter()
with m.operation("Grid"):
    for i in range(n + 1):
        m.entities.add_edges([(i, 0, 0), (i, n, 0)])
        m.entities.add_edges([(0, i, 0), (n, i, 0)])
faces = [e for e in m.entities if isinstance(e, zeltrav.Face)]
assert len(faces) == n * n, len(faces)
grid = time.perf_counter() - start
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
with open(sys.argv[0] + ".out", "w") as out:
    out.write(f"{grid} {pull} {final_faces} {final_edges} {pushed}\n")
)";

void BM_BackgroundGridPushPull(benchmark::State& state) {
    const auto n = state.range(0);
    std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-bench-scripting-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const auto script = folder / ("grid-" + std::to_string(n) + ".py");
    double grid_total = 0;
    double pull_total = 0;
    double faces = 0;
    double edges = 0;
    double pushed = 0;
    for (auto _ : state) {
        std::ofstream(script) << kScript;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("ZELTRAV_DATA_DIR", (folder / "data").c_str(), 1);
            ::freopen("/dev/null", "w", stdout);
            ::freopen("/dev/null", "w", stderr);
            ::execl(ZELTRAV_BINARY, ZELTRAV_BINARY, "--background", "--run-script", script.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::ifstream report(script.string() + ".out");
        double grid = 0;
        double pull = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(report >> grid >> pull >> faces >> edges >> pushed)) {
            state.SkipWithError("the script run failed");
            break;
        }
        grid_total += grid;
        pull_total += pull;
        state.SetIterationTime(seconds);
    }
    const auto runs = static_cast<double>(state.iterations());
    const auto cells = static_cast<double>(n * n);
    if (runs > 0) {
        state.counters["grid_s_per_face"] = grid_total / runs / cells;
        state.counters["pushpull_s_per_face"] = pull_total / runs / cells;
        state.counters["faces"] = faces;
        state.counters["edges"] = edges;
        state.counters["pushed"] = pushed;
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    std::filesystem::remove_all(folder);
}

// Push/pull is what grows fastest: a 100 x 100 grid does not finish in any useful time, so the
// cases stop at 30 x 30 until push/pull on a large grid costs what one cell costs.
BENCHMARK(BM_BackgroundGridPushPull)->Arg(10)->Arg(30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
