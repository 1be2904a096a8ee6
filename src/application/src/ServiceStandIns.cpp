// The least behaviour of the services that are not built yet: an interface that draws
// nothing, no Python, usage statistics that stay off and send nothing.
#include "application/Scripting.h"
#include "application/UsageStatistics.h"
#include "application/UserInterface.h"

namespace application {
namespace {

class EmptyUserInterface final : public UserInterface {
public:
    void Initialize(int, const InterfaceFeatures&, const std::filesystem::path&, window::AppWindow&) override {}
    void Shutdown() override {}
    InterfaceEventResult HandleEvent(const window::Event&, bool, const AgentBanner&) override { return {}; }
    InterfaceCapture WantsInput() const override { return {}; }
    bool InterceptQuit() override { return false; }
    void BeginFrame(cgmath::Size<int>, double, float) override {}
    std::vector<UiCommand> Draw(const gui::InterfaceState&, const model::Model*, const AgentBanner&) override {
        return {};
    }
    void Render() override {}
    void UpdateMouseCursor(const CursorRequest&, const AgentBanner&) override {}
    bool StudioEnvironment() const override { return false; }
    void SetUsageStatisticsEnabled(bool) override {}
    void OpenFileDialog(const FileDialogRequest&) override {}
    std::optional<FileDialogResult> TakeFileDialogResult() override { return std::nullopt; }
};

class SilentUsageStatistics final : public UsageStatistics {
public:
    bool IsEnabled() const override { return false; }
    void SetEnabled(bool) override {}
    void Update() override {}
    void Shutdown() override {}
};

}  // namespace

std::unique_ptr<UserInterface> MakeEmptyUserInterface() { return std::make_unique<EmptyUserInterface>(); }

std::expected<std::unique_ptr<ScriptRuntime>, std::string> StartScriptRuntime() {
    return std::unexpected(std::string("Python scripting is not available in this build"));
}

std::unique_ptr<UsageStatistics> CreateUsageStatistics(const UsageStatisticsSettings&) {
    return std::make_unique<SilentUsageStatistics>();
}

}  // namespace application
