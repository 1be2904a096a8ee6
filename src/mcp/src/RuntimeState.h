// The runtime's state behind Runtime's interface.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "mcp/Runtime.h"
#include "mcp/SyntheticInput.h"

namespace mcp {

struct Runtime::Impl {
    explicit Impl(detail::Streams streams_in);

    detail::Streams streams;
    bool output_closed = false;
    Protocol protocol;
    std::deque<ToolCall> call_queue;     // accepted, not yet started
    std::optional<ToolCall> active_call;
    SyntheticInput input;                // event queue, pointer and held bits
    std::uint64_t wait_start = 0;        // frame count when the active call began to wait
    bool waiting = false;                // the active call has no events left
    std::uint64_t frame_count = 0;
    bool input_closed = false;
    bool quit_requested = false;
    std::optional<std::uint64_t> quit_call;  // the started quit call, until AnswerQuit
    bool user_has_control = false;

    bool stopped_serving = false;

    // Answers the active call with the error and forgets it.
    void FailActive(std::string_view message);
    // The agent left too much unread: forget it.
    void StopServing();
};

}  // namespace mcp
