// The MCP server in the process: reads the agent's bytes from standard input without
// blocking, queues its tool calls and carries them out one at a time as synthetic input
// events that the application takes one per frame, answers each after the frame that
// shows its effect, tracks the buttons and keys its events hold, and passes control
// between agent and user. No thread: everything runs on the application thread, called
// from the frame loop in the order PollInput, NextInputEvent, TakeQuitRequest,
// ResultDue / ResultNeedsScreenshot, (render and capture), AdvanceFrame, completion.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point.h"
#include "mcp/InputEvent.h"
#include "mcp/Protocol.h"
#include "mcp/ToolCall.h"
#include "mcp/ToolResult.h"

namespace mcp {

// The answer to a quit call while the window holds unsaved changes.
inline constexpr const char* kQuitWaitsForQuestion =
    "The window asks whether to save the unsaved changes before quitting; answer its question with clicks or keys";

namespace detail {

// One non-blocking read of the agent's input: the bytes available now (empty when none),
// or closed once the input has ended or failed.
struct ReadResult {
    std::string bytes;
    bool closed = false;
};

// Where the runtime's bytes come from and go to: standard input and a private copy of
// standard output in the program, a simulated agent in tests.
struct Streams {
    Writer writer;                        // one whole answer line; must not throw or block
    std::function<ReadResult()> read;     // called until it gives no bytes
    // Each frame and at Shutdown: writes what the agent takes now, without blocking; false
    // once the agent has left too much unread to be served. May be empty.
    std::function<bool()> flush;
    std::function<void()> close_output;   // at Shutdown; may be empty
};

}  // namespace detail

class Runtime {
public:
    // Serves standard input and a duplicate of standard output; standard output then goes
    // to standard error, so that only protocol lines reach the agent. Errors: "MCP input
    // must be a pipe" (standard input is not a pipe or socket), "could not isolate the
    // MCP protocol stream".
    static std::expected<std::unique_ptr<Runtime>, std::string> StartStdio();

    // A runtime over the given streams (the stdio ones, or a test's).
    explicit Runtime(detail::Streams streams);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // --- per frame, in this order
    // Writes what the agent takes of the answers waiting, then reads every byte available
    // now and queues the accepted calls (input calls are refused at once while the user has
    // control). After the input ends, only stops reading. An agent that left too much
    // unread is no longer served: its calls are dropped unanswered, nothing more is read or
    // written, and releases of what it held are queued.
    void PollInput();
    bool StoppedServing() const;
    // Starts the next queued call when none is active (at most one per frame), translating
    // it into events for a framebuffer of `width` x `height` pixels (each at least 1), and
    // hands out at most one event. A quit call queues releases and waits for AnswerQuit; a
    // call that fails its checks is answered with its error at once.
    std::optional<InputEvent> NextInputEvent(std::int32_t width, std::int32_t height);
    bool TakeQuitRequest();  // true once after a quit call started
    // Right after TakeQuitRequest gave true: answers the quit call with "ok" (the window
    // quits), or, when `question_waiting`, with kQuitWaitsForQuestion (the window asks
    // about unsaved changes first). Both carry an input report with false flags and the
    // current frame count; a quit still unanswered at Shutdown is answered "ok".
    void AnswerQuit(bool question_waiting);
    // The active call has handed out its last event (in this frame or earlier) and can be
    // answered after this frame has rendered; whether the answer carries a picture.
    bool ResultDue() const;
    bool ResultNeedsScreenshot() const;
    void AdvanceFrame();  // after the frame has been rendered

    // --- ending the due call (nothing happens without an active call)
    const ToolCall* ActiveCall() const;
    std::uint64_t FrameNumber() const;
    void CompleteActiveCall(const InputReport& report);
    void CompleteActiveCallWithScreenshot(std::span<const std::uint8_t> png, const InputReport& report);
    // Also drops the queued events and queues releases of every held button and key.
    void FailActiveCall(std::string_view message);

    // --- control
    // The user takes over: held buttons and keys are forgotten (not released); active and
    // queued input calls fail with "user took control; an action may have partially
    // executed"; screenshot calls stay.
    void TakeControl();
    void ReturnControl();
    bool UserHasControl() const;
    std::optional<cgmath::Point2<float>> PointerPosition() const;  // once a move was handed out
    cgmath::Point2<float> LastPointerPosition() const;             // (0, 0) before that

    // Releases of everything held (left, middle, right, shift, control, alt, super), queued
    // after the events already waiting; the held bits clear as they are handed out.
    void QueueReleases();

    // First step of the application's cleanup: answers the active and queued calls with
    // "application is shutting down", closes the output and returns the releases of every
    // held button and key, each with the bits still held after it. Nothing is answered
    // afterwards.
    std::vector<InputEvent> Shutdown();

    struct Impl;

private:
    void HandleInput(std::string_view bytes);

    std::unique_ptr<Impl> impl_;
};

}  // namespace mcp
