// The signal handlers and the watcher thread behind ProcessSignals.h. The handler only
// writes the signal's number into a pipe (async-signal-safe, never blocks); the watcher
// reads it, leaves it for the frame loop and counts down the grace period.
#include "application/ProcessSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>

namespace application {
namespace {

// While a countdown runs the watcher looks this often whether the frame loop kept the
// program open.
constexpr int kCountdownStepMs = 10;

struct StopState {
    int read_end = -1;
    int write_end = -1;
    std::atomic<int> pending{0};              // signal number not yet taken by a frame
    std::atomic<std::uint64_t> received{0};   // signals received so far
    std::atomic<std::uint64_t> kept{0};       // the count up to which the frame loop kept the program open
    std::atomic<bool> frames_take_signals{false};
    std::atomic<std::uint64_t> taken_by_frame{0};  // the count when a frame last took a signal
    std::atomic<bool> frames_running{false};         // a frame has looked for signals
    std::uint64_t taken = 0;                  // the count when a frame last took a signal (frame thread only)
};

StopState& State() {
    static StopState state;
    return state;
}

extern "C" void OnStopSignal(int signal_number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const auto written = ::write(State().write_end, &byte, 1);
    errno = saved;
}

// Ends the process by the signal's own default action, as if no handler had been there.
[[noreturn]] void EndNow(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

void Watch() {
    StopState& state = State();
    bool counting = false;
    int counted_signal = 0;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t shutdown_for = 0;  // the received count whose shut-down grace is running
    while (true) {
        pollfd readable{state.read_end, POLLIN, 0};
        const int ready = ::poll(&readable, 1, counting ? kCountdownStepMs : -1);
        if (ready > 0) {
            unsigned char byte = 0;
            if (::read(state.read_end, &byte, 1) == 1) {
                const int signal_number = byte;
                if (!state.frames_take_signals) EndNow(signal_number);
                // Counted before it is offered, so that a frame taking it counts it too.
                state.received.fetch_add(1);
                if (signal_number == SIGTERM || state.pending.load() != SIGTERM) state.pending.store(signal_number);
                if (!counting || signal_number == SIGTERM) counted_signal = signal_number;
                // Before the first frame the program is still starting (its window, fonts,
                // interpreter), which a loaded machine may take seconds over.
                if (!counting) {
                    deadline = std::chrono::steady_clock::now() + (state.frames_running ? kStopGrace : kShutdownGrace);
                }
                counting = true;
            }
        } else if (ready < 0 && errno != EINTR) {
            return;
        }
        if (!counting) continue;
        const std::uint64_t received = state.received.load();
        if (state.kept.load() == received) {
            counting = false;
            shutdown_for = 0;
        } else if (state.taken_by_frame.load() == received && shutdown_for != received) {
            // A frame took every signal so far: the loop is closing in order.
            shutdown_for = received;
            deadline = std::chrono::steady_clock::now() + kShutdownGrace;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            EndNow(counted_signal);
        }
    }
}

void Ignore(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallProcessSignals() {
    Ignore(SIGPIPE);
    Ignore(SIGXFSZ);
    StopState& state = State();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;  // the signals keep their default: they end the process
    state.read_end = ends[0];
    state.write_end = ends[1];
    ::fcntl(state.write_end, F_SETFL, ::fcntl(state.write_end, F_GETFL) | O_NONBLOCK);
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void TakeStopSignalsInFrames() { State().frames_take_signals.store(true); }

std::optional<StopSignal> TakeStopSignal() {
    StopState& state = State();
    state.frames_running.store(true);
    if (state.pending.load() == 0) return std::nullopt;
    state.taken = state.received.load();
    state.taken_by_frame.store(state.taken);
    const int signal_number = state.pending.exchange(0);
    if (signal_number == SIGTERM) return StopSignal::kTerminate;
    if (signal_number == SIGINT) return StopSignal::kInterrupt;
    return std::nullopt;
}

void KeepRunningForQuestion() { State().kept.store(State().taken); }

}  // namespace application
