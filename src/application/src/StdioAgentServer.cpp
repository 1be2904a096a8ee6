// The agent server on standard input and output, until the MCP protocol is built: it takes
// over the streams as the real server will (standard output then goes to standard error)
// and otherwise stays silent: no input, no calls, no answers.
#include <unistd.h>
#include <sys/stat.h>

#include "application/AgentServer.h"

namespace application {
namespace {

class SilentAgentServer final : public AgentServer {
public:
    explicit SilentAgentServer(int protocol_stream) : protocol_stream_(protocol_stream) {}
    ~SilentAgentServer() override { ::close(protocol_stream_); }
    SilentAgentServer(const SilentAgentServer&) = delete;
    SilentAgentServer& operator=(const SilentAgentServer&) = delete;

    void PollInput() override {}
    std::optional<AgentInputEvent> NextInputEvent(cgmath::Size<int>) override { return std::nullopt; }
    bool TakeQuitRequest() override { return false; }
    bool UserHasControl() const override { return true; }
    std::optional<cgmath::Point2<float>> PointerPosition() const override { return std::nullopt; }
    cgmath::Point2<float> LastPointerPosition() const override { return {}; }
    void TakeControl() override {}
    void ReturnControl() override {}
    bool ResultDue() const override { return false; }
    bool ResultNeedsScreenshot() const override { return false; }
    bool ActiveCallIsScreenshot() const override { return false; }
    std::uint64_t FrameNumber() const override { return frame_number_; }
    void AdvanceFrame() override { ++frame_number_; }
    void CompleteActiveCall(const AgentInputResult&) override {}
    void CompleteActiveCallWithScreenshot(std::vector<std::uint8_t>, const AgentInputResult&) override {}
    void FailActiveCall(const std::string&) override {}
    std::vector<AgentInputEvent> Shutdown() override { return {}; }

private:
    int protocol_stream_ = -1;
    std::uint64_t frame_number_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<AgentServer>, std::string> StartStdioAgentServer() {
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !(S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode))) {
        return std::unexpected(std::string("MCP input must be a pipe"));
    }
    const int protocol_stream = ::dup(STDOUT_FILENO);
    if (protocol_stream < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (protocol_stream >= 0) ::close(protocol_stream);
        return std::unexpected(std::string("could not isolate the MCP protocol stream"));
    }
    return std::make_unique<SilentAgentServer>(protocol_stream);
}

}  // namespace application
