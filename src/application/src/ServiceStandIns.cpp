// The least behaviour of the services that are not built yet: an interface that draws
// nothing, no Python.
#include "application/Scripting.h"
#include "application/UserInterface.h"

namespace application {
namespace {

class EmptyUserInterface final : public UserInterface {
public:
    void Initialize(int, const std::filesystem::path&) override {}
    void Shutdown() override {}
    InterfaceEventResult HandleEvent(const window::Event&, bool, const AgentBanner&) override { return {}; }
    InterfaceCapture WantsInput() const override { return {}; }
    bool InterceptQuit() override { return false; }
    void BeginFrame(cgmath::Size<int>, double, float) override {}
    void Draw(const InterfaceFrame&, const AgentBanner&) override {}
    void Render() override {}
    void UpdateMouseCursor(int, const AgentBanner&) override {}
    bool StudioEnvironment() const override { return false; }
    void SetUsageStatisticsEnabled(bool) override {}
    void SetFeedbackClient(feedback::Client, std::string) override {}
    std::optional<FileDialogResult> TakeFileDialogResult() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<UserInterface> MakeEmptyUserInterface() { return std::make_unique<EmptyUserInterface>(); }

std::expected<std::unique_ptr<ScriptRuntime>, std::string> StartScriptRuntime() {
    return std::unexpected(std::string("Python scripting is not available in this build"));
}

}  // namespace application
