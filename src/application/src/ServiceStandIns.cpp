// An interface that draws nothing: the service factory's default, for runs that do
// without the real interface (the application's own tests).
#include "application/UserInterface.h"

namespace application {
namespace {

// Event results, captures and command lists come back value-initialised or empty, so the session
// receives no commands from this interface.
class EmptyUserInterface final : public UserInterface {
public:
    void Initialize(int, const InterfaceFeatures&, const std::filesystem::path&, window::AppWindow&) override {}
    void Shutdown() override {}
    InterfaceEventResult HandleEvent(const window::Event&, bool, const AgentBanner&) override { return {}; }
    InterfaceCapture WantsInput() const override { return {}; }
    // False means a request to quit is not held back here.
    bool InterceptQuit() override { return false; }
    void BeginFrame(cgmath::Size<int>, double, float) override {}
    std::vector<UiCommand> Draw(const gui::InterfaceState&, const model::Model*, const AgentBanner&) override {
        return {};
    }
    void Render() override {}
    void UpdateMouseCursor(const CursorRequest&, const AgentBanner&) override {}
    bool StudioEnvironment() const override { return false; }
    void SetUsageStatisticsEnabled(bool) override {}
    void SetFeedbackClient(feedback::Client, std::string) override {}
    // The image and the path are taken by value, so they are simply destroyed on return.
    void OpenFeedback(std::expected<feedback::CapturedImage, std::string>, std::filesystem::path) override {}
    void OpenFileDialog(const FileDialogRequest&) override {}
    // Dialog requests are dropped above, so a caller polling for a result gets none, however often
    // it asks.
    std::optional<FileDialogResult> TakeFileDialogResult() override { return std::nullopt; }
};

}  // namespace

// The class is local to this file, so callers depend on the interface alone and own the returned
// object.
std::unique_ptr<UserInterface> MakeEmptyUserInterface() { return std::make_unique<EmptyUserInterface>(); }

}  // namespace application
