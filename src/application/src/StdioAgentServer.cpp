// The agent server on standard input and output: the MCP runtime behind the application's
// seam, with the agent's events and reports in the application's own shapes.
#include <utility>

#include <spdlog/spdlog.h>

#include "application/AgentServer.h"
#include "mcp/OutputQueue.h"
#include "mcp/Runtime.h"

namespace application {
namespace {

// Enums cross the seam as their plain numeric values, so whoever reads the event must use the same
// numbering as the mcp enums. The call field is not set here; NextInputEvent fills it in
// afterwards.
AgentInputEvent FromAgent(const mcp::InputEvent& event) {
    AgentInputEvent converted;
    converted.type = static_cast<std::uint32_t>(event.type);
    converted.x = event.position.x;
    converted.y = event.position.y;
    converted.dx = event.delta.x;
    converted.dy = event.delta.y;
    converted.button = static_cast<std::uint32_t>(event.button);
    converted.key = static_cast<std::uint32_t>(event.key);
    converted.character = event.character;
    converted.modifiers = event.modifiers;
    return converted;
}

mcp::InputReport ToReport(const AgentInputResult& result) {
    mcp::InputReport report;
    report.handled = result.handled;
    report.committed = result.committed;
    report.inferences = result.inference_names;
    report.model_point = result.model_point;
    report.rendered_frame = result.rendered_frame;
    return report;
}

// Adapts the runtime to the AgentServer interface. Most methods forward directly; the others
// convert events and reports, reduce the active call to a number or a yes/no answer, and log once
// when serving stops. It owns the runtime for its whole life.
class McpAgentServer final : public AgentServer {
public:
    explicit McpAgentServer(std::unique_ptr<mcp::Runtime> runtime) : runtime_(std::move(runtime)) {}

    void PollInput() override {
        runtime_->PollInput();
        // The flag limits the message to one, although PollInput is called repeatedly and
        // StoppedServing may stay true.
        if (runtime_->StoppedServing() && !said_stopped_) {
            said_stopped_ = true;
            // The shift by 20 turns bytes into whole MiB: 8388608 bytes would print as 8.
            spdlog::error("The MCP agent left more than {} MiB of answers unread; it is no longer served",
                          mcp::kLargestUnread >> 20);
        }
    }
    // Returns nothing when no event is waiting. Otherwise the event is tagged with the call that
    // is active after it was taken from the runtime, so the caller can tell which call an input
    // belongs to.
    std::optional<AgentInputEvent> NextInputEvent(cgmath::Size<int> framebuffer) override {
        const auto event = runtime_->NextInputEvent(framebuffer.width, framebuffer.height);
        if (!event) return std::nullopt;
        AgentInputEvent converted = FromAgent(*event);
        converted.call = ActiveCall();
        return converted;
    }
    bool TakeQuitRequest() override { return runtime_->TakeQuitRequest(); }
    void AnswerQuit(bool question_waiting) override { runtime_->AnswerQuit(question_waiting); }

    bool UserHasControl() const override { return runtime_->UserHasControl(); }
    std::optional<cgmath::Point2<float>> PointerPosition() const override { return runtime_->PointerPosition(); }
    cgmath::Point2<float> LastPointerPosition() const override { return runtime_->LastPointerPosition(); }
    void TakeControl() override { runtime_->TakeControl(); }
    void ReturnControl() override { runtime_->ReturnControl(); }

    bool ResultDue() const override { return runtime_->ResultDue(); }
    bool ResultNeedsScreenshot() const override { return runtime_->ResultNeedsScreenshot(); }
    // The null check matters because there may be no active call; the answer is then false.
    bool ActiveCallIsScreenshot() const override {
        const mcp::ToolCall* call = runtime_->ActiveCall();
        return call != nullptr && call->kind == mcp::ToolKind::kScreenshot;
    }
    // Gives the call's sequence number, with 0 standing for no active call. NextInputEvent puts
    // the same value into its events.
    std::uint64_t ActiveCall() const override {
        const mcp::ToolCall* call = runtime_->ActiveCall();
        return call != nullptr ? call->sequence : 0;
    }
    std::uint64_t FrameNumber() const override { return runtime_->FrameNumber(); }
    void AdvanceFrame() override { runtime_->AdvanceFrame(); }
    void CompleteActiveCall(const AgentInputResult& result) override { runtime_->CompleteActiveCall(ToReport(result)); }
    void CompleteActiveCallWithScreenshot(std::vector<std::uint8_t> png, const AgentInputResult& result) override {
        runtime_->CompleteActiveCallWithScreenshot(png, ToReport(result));
    }
    void FailActiveCall(const std::string& error) override { runtime_->FailActiveCall(error); }

    // Stops the runtime and passes on the events it hands back, in their order. They do not go
    // through NextInputEvent, so their call field keeps its default. The caller has to deliver
    // them itself, as they are not queued for another poll.
    std::vector<AgentInputEvent> Shutdown() override {
        std::vector<AgentInputEvent> releases;
        for (const mcp::InputEvent& release : runtime_->Shutdown()) releases.push_back(FromAgent(release));
        return releases;
    }

private:
    std::unique_ptr<mcp::Runtime> runtime_;
    // Set once and never cleared, so the stop is logged a single time for the life of the server.
    bool said_stopped_ = false;
};

}  // namespace

// On failure the runtime's error is moved to the caller and no server exists; on success the
// runtime's ownership passes into the adapter.
std::expected<std::unique_ptr<AgentServer>, std::string> StartStdioAgentServer() {
    auto runtime = mcp::Runtime::StartStdio();
    if (!runtime) return std::unexpected(std::move(runtime.error()));
    return std::make_unique<McpAgentServer>(std::move(*runtime));
}

}  // namespace application
