// A tool call's round trip: through the protocol and the runtime alone (a simulated agent
// and frame loop), and through a running `zeltrav --mcp` (under the display given by
// DISPLAY; skipped without one), where it also counts the frames each call took.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "mcp/Runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line feed is a separate ordinary literal because a raw string would keep the backslash and
// the n as two characters. It ends the message, as answers are also split at line feeds.
constexpr const char* kMoveRequest =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":10,"y":20,"capture":false}}})"
    "\n";
constexpr const char* kPingRequest = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";

// ---- the runtime alone ----------------------------------------------------------------------

void BM_ToolCallRoundTrip_Core(benchmark::State& state) {
    std::deque<std::string> input;
    std::size_t answers = 0;
    mcp::detail::Streams streams;
    // The text of an answer is dropped; only the count matters, since its change ends the frame
    // loop below.
    streams.writer = [&answers](std::string_view) { ++answers; };
    streams.read = [&input]() -> mcp::detail::ReadResult {
        if (input.empty()) return {};
        std::string bytes = std::move(input.front());
        input.pop_front();
        return {std::move(bytes), false};
    };
    mcp::Runtime runtime(std::move(streams));
    for (auto _ : state) {
        input.emplace_back(kMoveRequest);
        const std::size_t before = answers;
        // Each turn plays one frame of the program: poll the input, take one event, advance, and
        // complete the call if it was due. The loop has no limit of its own, so it ends only once
        // the runtime writes something.
        while (answers == before) {
            runtime.PollInput();
            benchmark::DoNotOptimize(runtime.NextInputEvent(960, 640));
            runtime.TakeQuitRequest();
            // Asked before the frame advances, while the report is filled after it, so
            // rendered_frame carries the number reached by the advance.
            const bool due = runtime.ResultDue();
            runtime.AdvanceFrame();
            if (due) {
                mcp::InputReport report;
                report.rendered_frame = runtime.FrameNumber();
                runtime.CompleteActiveCall(report);
            }
        }
    }
}
BENCHMARK(BM_ToolCallRoundTrip_Core)->Unit(benchmark::kMicrosecond);

// ---- a running program ----------------------------------------------------------------------

class Child {
public:
    // Connects two pipes to the program's standard input and output and starts it in the given
    // folder. True means only that the fork succeeded: a failed chdir or exec ends the child with
    // 126 or 127, which the caller notices when no answer comes.
    bool Start(const std::filesystem::path& folder) {
        int to_child[2];
        int from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            ::close(to_child[1]);
            ::close(from_child[0]);
            ::setenv("ZELTRAV_DATA_DIR", (folder / "data").c_str(), 1);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::freopen("/dev/null", "w", stderr);
            ::execl(ZELTRAV_BINARY, ZELTRAV_BINARY, "--mcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // The parent keeps one end of each pipe. It has closed the child's ends above, so a read
        // here can report the end of output once the program exits.
        input_ = to_child[1];
        output_ = from_child[0];
        return pid_ > 0;
    }

    // Asks the program to quit, closes its input, and then waits for it, so that no process
    // outlives the object. The output pipe is closed last, so the program can still write while it
    // shuts down.
    ~Child() {
        if (input_ >= 0) {
            Write(R"({"jsonrpc":"2.0","id":"bye","method":"tools/call","params":{"name":"quit"}})" "\n");
            ::close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            // Up to 100 waits of 50 ms, about 5 s, for a voluntary exit.
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50000);
            // Zero means the program is still running. If the loop above has already collected it,
            // waitpid returns -1 instead and the kill is skipped.
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        if (output_ >= 0) ::close(output_);
    }

    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            // A pipe may accept only part of the bytes, so the rest is sent on the next turn.
            const ssize_t written = ::write(input_, bytes.data(), bytes.size());
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // The next answer line, or nothing after 30 s.
    std::optional<std::string> ReadLine() {
        while (true) {
            // One read can bring part of a line or several lines. What follows the first line feed
            // stays in pending_ for the next call.
            if (const auto feed = pending_.find('\n'); feed != std::string::npos) {
                std::string line = pending_.substr(0, feed);
                pending_.erase(0, feed + 1);
                return line;
            }
            pollfd ready{output_, POLLIN, 0};
            // The limit applies to each wait for bytes and starts anew after every chunk that
            // arrives.
            if (::poll(&ready, 1, 30000) <= 0) return std::nullopt;
            char buffer[65536];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// Starts one program in a fresh temporary folder and sends the request again and again, each time
// waiting for the answer before the next is sent. The medians stand beside the mean time that the
// library reports, so a few slow calls do not hide the usual cost.
void RoundTripProcess(benchmark::State& state, const char* request, bool count_frames) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under xvfb-run -a)");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-mcp-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    std::vector<double> milliseconds;
    std::vector<double> frames;
    {
        // The inner block ends the program before its folder, which is also its working and data
        // folder, is removed.
        Child child;
        // The first ping waits until the program answers, which keeps its start-up out of the
        // timings.
        if (!child.Start(folder) || !child.Write(kPingRequest) || !child.ReadLine()) {
            state.SkipWithError("zeltrav --mcp did not answer");
            return;
        }
        std::optional<std::uint64_t> last_frame;
        for (auto _ : state) {
            const auto start = Clock::now();
            std::optional<std::string> line;
            if (child.Write(request)) line = child.ReadLine();
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!line) {
                state.SkipWithError("no answer");
                break;
            }
            // The library takes seconds, while elapsed is in milliseconds. Parsing the answer
            // comes after the clock has stopped.
            state.SetIterationTime(elapsed / 1000.0);
            milliseconds.push_back(elapsed);
            if (count_frames) {
                const auto answer = nlohmann::json::parse(*line, nullptr, false);
                const auto frame = answer.value("/result/structuredContent/rendered_frame"_json_pointer, std::uint64_t{0});
                // Frames between two successive answers: 120 and then 123 gives 3. The first
                // answer has nothing to compare with, so 100 calls give 99 values.
                if (last_frame) frames.push_back(static_cast<double>(frame - *last_frame));
                last_frame = frame;
            }
        }
    }
    std::filesystem::remove_all(folder);
    // Takes a copy because nth_element reorders it. With an even count it picks the upper of the
    // two middle values, for 100 the one at index 50, and an empty list gives 0.
    auto median = [](std::vector<double> values) {
        if (values.empty()) return 0.0;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["median_ms"] = median(milliseconds);
    if (count_frames) state.counters["frames_per_call"] = median(frames);
}

void BM_ToolCallRoundTrip_Process(benchmark::State& state) { RoundTripProcess(state, kMoveRequest, true); }
void BM_PingRoundTrip_Process(benchmark::State& state) { RoundTripProcess(state, kPingRequest, false); }

// The count is fixed at 100 and the time comes from SetIterationTime, so only the write and the
// wait for the answer are reported.
BENCHMARK(BM_ToolCallRoundTrip_Process)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PingRoundTrip_Process)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
