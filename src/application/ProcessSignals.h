// How the process meets the signals that would otherwise end it mid-step or not at all.
// SIGPIPE and SIGXFSZ are ignored, so a vanished reader or a file-size limit makes a
// write fail (EPIPE, EFBIG) and the step that wrote reports it. SIGTERM and SIGINT are
// received by a watcher thread: a run with a frame loop takes them at its next frame and
// ends in order; a run without one (the headless script run), or a frame loop that does
// not take the signal within kStopGrace (a long script, a stalled write), is ended at
// once by the signal's default action; a loop that took it, or one still starting, has
// kShutdownGrace to close in order. Knows nothing of windows, documents or agents.
#pragma once

#include <chrono>
#include <optional>

namespace application {

// From a signal to a forced end when no frame has taken it (a frame held by a script or
// a write); and from a frame taking it, or from a signal before the first frame, to a
// forced end when the loop has neither ended nor kept the program open for the
// unsaved-changes question (a start-up or shut-down step that hangs; a loaded machine
// still starts and closes in order well within it).
inline constexpr auto kStopGrace = std::chrono::milliseconds(900);
inline constexpr auto kShutdownGrace = std::chrono::milliseconds(5000);

enum class StopSignal { kInterrupt, kTerminate };  // SIGINT, SIGTERM

// At process start, before any thread, once: ignores SIGPIPE and SIGXFSZ, installs the
// SIGTERM and SIGINT handlers and starts the watcher (their dispositions reach the
// threads started later; handled signals fall back to their default in a child's exec).
void InstallProcessSignals();

// A frame loop takes the signals from now on (the window run); without it a signal ends
// the process at once.
void TakeStopSignalsInFrames();

// Each frame: the signal received since the last call (SIGTERM wins over SIGINT), or none
// (always none before InstallProcessSignals).
std::optional<StopSignal> TakeStopSignal();

// The interrupt just taken raised the unsaved-changes question: the watcher lets the
// process run (until the next signal).
void KeepRunningForQuestion();

}  // namespace application
