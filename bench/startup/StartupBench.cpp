// Start-up of the whole program as a user meets it: `zeltrav --snapshot-viewport` on a
// temporary file, timed from process start to the first frame (its snapshot written) and
// to exit. Run under a display (xvfb-run -a).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

// Both times count from just before the fork. A first_frame_ms of 0 also means the snapshot has
// not been seen yet, and the times count only when ok is set.
struct Timings {
    double first_frame_ms = 0;
    double exit_ms = 0;
    bool ok = false;
};

Timings StartOnce(const std::filesystem::path& folder) {
    const auto png = folder / "v.png";
    // Every iteration shares the folder, so a snapshot left by the previous run would pass for
    // this run's first frame at the first poll.
    std::filesystem::remove(png);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZELTRAV_DATA_DIR", (folder / "data").c_str(), 1);
        // _exit ends the forked copy without running the benchmark's own exit handlers; 126 and
        // 127 both make ok false below.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::freopen("/dev/null", "w", stdout);
        ::execl(ZELTRAV_BINARY, ZELTRAV_BINARY, "--snapshot-viewport", png.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Timings timings;
    int status = 0;
    // The snapshot appears whole (written beside and renamed), so its existence marks frame 1.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (timings.first_frame_ms == 0 && std::filesystem::exists(png)) {
            timings.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        // The pause bounds the resolution: either time can be late by about one 0.2 ms poll.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    timings.exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The snapshot may land after the last poll but before the exit is noticed; the exit time then
    // stands in as an upper bound.
    if (timings.first_frame_ms == 0 && std::filesystem::exists(png)) timings.first_frame_ms = timings.exit_ms;
    timings.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(png);
    return timings;
}

void BM_StartToFirstFrameAndExit(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Copied only now because mkdtemp replaces the X's in pattern in place.
    const std::filesystem::path folder = pattern;
    double first_frame_total = 0;
    double exit_total = 0;
    for (auto _ : state) {
        const Timings timings = StartOnce(folder);
        if (!timings.ok) {
            state.SkipWithError("zeltrav did not write its snapshot");
            break;
        }
        first_frame_total += timings.first_frame_ms;
        exit_total += timings.exit_ms;
        // Manual time is in seconds, so an exit after 1500 ms is recorded as 1.5.
        state.SetIterationTime(timings.exit_ms / 1000.0);
    }
    const auto runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["first_frame_ms"] = first_frame_total / runs;
        state.counters["exit_ms"] = exit_total / runs;
    }
    // A failed run only breaks out of the loop, so the folder is removed then too.
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StartToFirstFrameAndExit)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
