// The application's immediate-mode interface over Dear ImGui 1.86: it sees each window
// event first, draws every window once per frame from the frame's interface state and
// returns the frame's commands, reports whether it wants the pointer or the keyboard, sets
// the window cursor and renders into the open pass. It never changes the model or the
// session itself.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "application/UserInterface.h"
#include "gui/FeedbackDialog.h"

namespace gui {

using GuiFeatures = application::InterfaceFeatures;
using AgentControlState = application::AgentBanner;
using EventResult = application::InterfaceEventResult;
using CaptureFlags = application::InterfaceCapture;

struct GuiOptions {
    // Draw into this context instead of making one, without graphics (headless tests).
    ImGuiContext* context = nullptr;
};

using FileDialogRequest = application::FileDialogRequest;

class Gui final : public application::UserInterface {
public:
    explicit Gui(GuiOptions options = {});
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // --- application::UserInterface
    void Initialize(int sample_count, const GuiFeatures& features, const std::filesystem::path& layout_file,
                    window::AppWindow& window) override;
    void Shutdown() override;
    EventResult HandleEvent(const window::Event& event, bool synthetic, const AgentControlState& agent) override;
    CaptureFlags WantsInput() const override { return InputCapture(); }
    bool InterceptQuit() override;
    void BeginFrame(cgmath::Size<int> framebuffer, double frame_duration, float dpi_scale) override;
    std::vector<UiCommand> Draw(const InterfaceState& state, const model::Model* model,
                                const AgentControlState& agent) override;
    void Render() override;
    void UpdateMouseCursor(const application::CursorRequest& request, const AgentControlState& agent) override;
    bool StudioEnvironment() const override;
    std::optional<application::VisibleArea> VisibleViewport() const override;
    void SetUsageStatisticsEnabled(bool enabled) override;
    // The feedback form's sender; without one the feedback entry points stay hidden.
    void SetFeedbackClient(feedback::Client client, std::string platform) override;
    void OpenFeedback(std::expected<feedback::CapturedImage, std::string> capture,
                      std::filesystem::path model_path) override;
    // Opens the file picker (a refused request is dropped).
    void OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<application::FileDialogResult> TakeFileDialogResult() override;

    // --- the rest of the interface object
    CaptureFlags InputCapture() const;
    // Replaces the feedback form (tests give one with their own textures).
    void SetFeedbackDialog(std::unique_ptr<FeedbackDialog> dialog);

    struct Impl;
    Impl& State();  // tests read and set the interface's own state
    const Impl& State() const;

private:
    std::vector<UiCommand> DrawFrame(const InterfaceState& state, const model::Model* model,
                                     const AgentControlState& agent);

    std::unique_ptr<Impl> impl_;
};

// The interface the program runs with.
std::unique_ptr<application::UserInterface> MakeGui();

}  // namespace gui
