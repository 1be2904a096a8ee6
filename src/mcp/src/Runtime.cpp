// The runtime's call scheduling: reading and queuing calls, starting one call at a time,
// deciding when its answer is due, ending it, the hand-over of control and shut-down.
#include "mcp/Runtime.h"

#include <utility>

#include "RuntimeState.h"

namespace mcp {
namespace {

constexpr const char* kUserHasControl = "user has control; return control to the agent before sending input";
constexpr const char* kUserTookControl = "user took control; an action may have partially executed";
constexpr const char* kShuttingDown = "application is shutting down";

}  // namespace

// The writer given to protocol captures this, so an Impl must stay at its address. Lines sent
// after output_closed is set are dropped silently.
Runtime::Impl::Impl(detail::Streams streams_in)
    : streams(std::move(streams_in)), protocol([this](std::string_view line) {
          if (!output_closed && streams.writer) streams.writer(line);
      }) {}

// Needs an active call. The answer goes out first because its sequence is read from active_call;
// the event queue is left to the caller.
void Runtime::Impl::FailActive(std::string_view message) {
    protocol.FailToolCall(active_call->sequence, message);
    active_call.reset();
    waiting = false;
}

// Sends no answers, since the output counts as closed from here on. Calls are simply forgotten,
// but held buttons and keys still get their releases queued.
void Runtime::Impl::StopServing() {
    stopped_serving = true;
    input_closed = true;
    output_closed = true;
    call_queue.clear();
    active_call.reset();
    quit_call.reset();
    waiting = false;
    // Clearing comes first, or the releases would be lost with the old events. A press that was
    // never handed out is not in held and needs no release.
    input.queue.clear();
    input.QueueReleases();
}

Runtime::Runtime(detail::Streams streams) : impl_(std::make_unique<Impl>(std::move(streams))) {}

Runtime::~Runtime() = default;

// ---- input --------------------------------------------------------------------------------

void Runtime::PollInput() {
    Impl& d = *impl_;
    // A false flush means the output has overflowed. StopServing also closes the input, so the
    // loop below is then skipped.
    if (!d.stopped_serving && d.streams.flush && !d.streams.flush()) d.StopServing();
    while (!d.input_closed && d.streams.read) {
        detail::ReadResult read = d.streams.read();
        // The last read may bring bytes together with the end of input; they are still handled,
        // and the loop stops afterwards.
        if (read.closed) {
            d.input_closed = true;
            if (read.bytes.empty()) return;
        }
        if (read.bytes.empty()) return;
        HandleInput(read.bytes);
    }
}

void Runtime::HandleInput(std::string_view bytes) {
    Impl& d = *impl_;
    d.protocol.Receive(bytes);
    for (ToolCall& call : d.protocol.TakeToolCalls()) {
        // Screenshots send no input, so they are accepted while the user has control.
        if (d.user_has_control && call.kind != ToolKind::kScreenshot) {
            d.protocol.FailToolCall(call.sequence, kUserHasControl);
        } else {
            d.call_queue.push_back(std::move(call));
        }
    }
}

// ---- starting calls and handing out events --------------------------------------------------

std::optional<InputEvent> Runtime::NextInputEvent(std::int32_t width, std::int32_t height) {
    Impl& d = *impl_;
    // One call runs at a time: the next one starts only after the active call has been answered or
    // has become the quit call.
    if (!d.active_call && !d.call_queue.empty()) {
        d.active_call = std::move(d.call_queue.front());
        d.call_queue.pop_front();
        // While the user has control the queue holds screenshots only: input calls are
        // refused as they arrive, and taking control fails those already queued.
        const ToolCall& call = *d.active_call;
        // A quit queues only releases and does not stay active. Its sequence moves to quit_call,
        // and the answer waits for AnswerQuit or Shutdown. The sequence is read before the reset
        // because call refers into active_call.
        if (call.kind == ToolKind::kQuit) {
            d.input.QueueReleases();
            d.quit_call = call.sequence;
            d.active_call.reset();
            d.quit_requested = true;
        } else if (auto failure = d.input.Translate(call, width, height)) {
            d.input.queue.clear();
            d.input.QueueReleases();
            d.FailActive(*failure);
        } else if (d.input.queue.empty()) {
            // A call without events, such as a screenshot or an empty text, starts waiting at
            // once.
            d.waiting = true;
            d.wait_start = d.frame_count;
        }
    }
    if (d.input.queue.empty()) return std::nullopt;
    InputEvent event = d.input.HandOut();
    // The last event has just been handed out, so the wait counts from this frame.
    if (d.active_call && d.input.queue.empty()) {
        d.waiting = true;
        d.wait_start = d.frame_count;
    }
    return event;
}

bool Runtime::StoppedServing() const { return impl_->stopped_serving; }

bool Runtime::TakeQuitRequest() { return std::exchange(impl_->quit_requested, false); }

void Runtime::AnswerQuit(bool question_waiting) {
    Impl& d = *impl_;
    // Taking the sequence out makes a second call do nothing, which lets Shutdown call this
    // whether or not a quit is open.
    const auto sequence = std::exchange(d.quit_call, std::nullopt);
    if (!sequence) return;
    InputReport report;
    report.rendered_frame = d.frame_count;
    d.protocol.CompleteToolCall(*sequence, report, question_waiting ? kQuitWaitsForQuestion : "ok");
}

// The wait must have begun and the queue must be empty, so releases still queued also hold the
// answer back. If the wait began at frame 7, the result is due from count 7 on.
bool Runtime::ResultDue() const {
    const Impl& d = *impl_;
    return d.active_call && d.input.queue.empty() && d.waiting && d.frame_count >= d.wait_start;
}

bool Runtime::ResultNeedsScreenshot() const {
    return ResultDue() && (impl_->active_call->capture || impl_->active_call->kind == ToolKind::kScreenshot);
}

void Runtime::AdvanceFrame() { ++impl_->frame_count; }

// ---- ending calls -------------------------------------------------------------------------

const ToolCall* Runtime::ActiveCall() const { return impl_->active_call ? &*impl_->active_call : nullptr; }

std::uint64_t Runtime::FrameNumber() const { return impl_->frame_count; }

void Runtime::CompleteActiveCall(const InputReport& report) {
    Impl& d = *impl_;
    if (!d.active_call) return;
    d.protocol.CompleteToolCall(d.active_call->sequence, report);
    d.active_call.reset();
    d.waiting = false;
}

void Runtime::CompleteActiveCallWithScreenshot(std::span<const std::uint8_t> png, const InputReport& report) {
    Impl& d = *impl_;
    if (!d.active_call) return;
    d.protocol.CompleteToolCallWithImage(d.active_call->sequence, png, report);
    d.active_call.reset();
    d.waiting = false;
}

// Ends the call early: its remaining events are dropped and whatever it had pressed so far is
// released.
void Runtime::FailActiveCall(std::string_view message) {
    Impl& d = *impl_;
    if (!d.active_call) return;
    d.FailActive(message);
    d.input.queue.clear();
    d.input.QueueReleases();
}

// ---- control ------------------------------------------------------------------------------

void Runtime::TakeControl() {
    Impl& d = *impl_;
    if (d.user_has_control) return;
    // With held at zero, QueueReleases finds nothing to lift for the agent's earlier presses.
    d.input.held = 0;
    if (d.active_call && d.active_call->kind != ToolKind::kScreenshot) {
        d.input.queue.clear();
        d.FailActive(kUserTookControl);
    }
    // Rebuilds the queue with the screenshots in their old order and fails the rest. An active
    // screenshot also carries on.
    std::deque<ToolCall> kept;
    for (ToolCall& call : d.call_queue) {
        if (call.kind == ToolKind::kScreenshot) {
            kept.push_back(std::move(call));
        } else {
            d.protocol.FailToolCall(call.sequence, kUserTookControl);
        }
    }
    d.call_queue = std::move(kept);
    d.user_has_control = true;
}

void Runtime::ReturnControl() { impl_->user_has_control = false; }

bool Runtime::UserHasControl() const { return impl_->user_has_control; }

std::optional<cgmath::Point2<float>> Runtime::PointerPosition() const {
    // Empty until a pointer move has been handed out; LastPointerPosition returns the stored point
    // regardless.
    if (!impl_->input.pointer_known) return std::nullopt;
    return impl_->input.pointer;
}

cgmath::Point2<float> Runtime::LastPointerPosition() const { return impl_->input.pointer; }

void Runtime::QueueReleases() { impl_->input.QueueReleases(); }

// ---- shut-down ----------------------------------------------------------------------------

std::vector<InputEvent> Runtime::Shutdown() {
    Impl& d = *impl_;
    // Drops unsent input, then collects the releases through HandOut, which clears the held bits
    // on the way. The caller has to deliver the returned events.
    d.input.queue.clear();
    d.input.QueueReleases();
    std::vector<InputEvent> releases;
    while (!d.input.queue.empty()) releases.push_back(d.input.HandOut());
    // All answers go out before output_closed is set, because the writer drops lines after that.
    // The flush then gives waiting bytes one more try before the output is closed.
    AnswerQuit(false);
    if (d.active_call) d.FailActive(kShuttingDown);
    for (const ToolCall& call : d.call_queue) d.protocol.FailToolCall(call.sequence, kShuttingDown);
    d.call_queue.clear();
    if (!d.stopped_serving && d.streams.flush) d.streams.flush();
    d.output_closed = true;
    d.input_closed = true;
    if (d.streams.close_output) d.streams.close_output();
    return releases;
}

}  // namespace mcp
