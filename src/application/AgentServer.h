// The MCP agent server as the application drives it: its synthetic input, its calls'
// answers (with or without a window picture), the hand-over of control between user and
// agent, and its shut-down. The application owns one only when "--mcp" was given.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Point.h"

namespace application {

// One synthetic input of the agent, in the agent's own numbering.
struct AgentInputEvent {
    // 0 pointer move, 1 button press, 2 button release, 3 key press, 4 key release, 5 text.
    std::uint32_t type = 0;
    float x = 0, y = 0, dx = 0, dy = 0;
    std::uint32_t button = 0;  // 0 left, 1 middle, 2 right
    std::uint32_t key = 0;     // the agent's key code
    std::uint32_t character = 0;
    // Bits 0-3 shift, control, alt, super; bits 4-6 held left, right, middle button.
    std::uint32_t modifiers = 0;
    std::uint64_t call = 0;  // the call it belongs to (its sequence); 0 for releases outside any call
};

// What one call's own input came to, sent back with its answer: handled when the interface
// or a tool took any of its events, committed when a model operation was committed in its
// frames, and the point the tool last reported.
struct AgentInputResult {
    bool handled = false;
    bool committed = false;
    std::vector<std::string> inference_names;
    std::optional<cgmath::Point3<double>> model_point;
    std::uint64_t rendered_frame = 0;
};

class AgentServer {
public:
    virtual ~AgentServer() = default;

    // --- input
    virtual void PollInput() = 0;  // reads what standard input holds, without blocking
    virtual std::optional<AgentInputEvent> NextInputEvent(cgmath::Size<int> framebuffer) = 0;
    virtual bool TakeQuitRequest() = 0;
    // Answers the quit call just taken: "ok", or, when `question_waiting`, that the quit
    // waits for the unsaved-changes question in the window.
    virtual void AnswerQuit(bool question_waiting) = 0;

    // --- control and banner
    virtual bool UserHasControl() const = 0;
    virtual std::optional<cgmath::Point2<float>> PointerPosition() const = 0;
    virtual cgmath::Point2<float> LastPointerPosition() const = 0;  // (0, 0) before the first
    virtual void TakeControl() = 0;
    virtual void ReturnControl() = 0;

    // --- answers
    virtual bool ResultDue() const = 0;
    virtual bool ResultNeedsScreenshot() const = 0;
    virtual bool ActiveCallIsScreenshot() const = 0;  // the active call is the screenshot tool
    virtual std::uint64_t ActiveCall() const = 0;      // its sequence; 0 without an active call
    virtual std::uint64_t FrameNumber() const = 0;
    virtual void AdvanceFrame() = 0;
    virtual void CompleteActiveCall(const AgentInputResult& result) = 0;
    virtual void CompleteActiveCallWithScreenshot(std::vector<std::uint8_t> png, const AgentInputResult& result) = 0;
    virtual void FailActiveCall(const std::string& error) = 0;

    // Fails the open calls with "application is shutting down" and returns the releases of
    // the buttons and keys the agent still holds.
    virtual std::vector<AgentInputEvent> Shutdown() = 0;
};

// Serves MCP over standard input and output; afterwards standard output points at standard
// error so that nothing but the protocol reaches the agent. Errors: "MCP input must be a
// pipe", "could not isolate the MCP protocol stream".
std::expected<std::unique_ptr<AgentServer>, std::string> StartStdioAgentServer();

}  // namespace application
