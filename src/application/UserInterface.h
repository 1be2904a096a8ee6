// The interface drawn over the viewport (menus, panels, dialogs) as the application
// drives it: it sees every window event first, draws once per frame from the frame's
// interface state and returns the frame's commands, says whether it wants this frame's
// pointer or keyboard, sets the window cursor and hands back file-dialog choices.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/UiCommand.h"
#include "application/ViewportInput.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "feedback/Annotation.h"
#include "feedback/Client.h"
#include "gui/InterfaceState.h"
#include "model/Model.h"
#include "tools/ToolId.h"
#include "window/AppWindow.h"
#include "window/Event.h"

namespace application {

// Shown while an agent is connected: who has control and where the agent points.
struct AgentBanner {
    bool user_has_control = false;
    float agent_x = 0;
    float agent_y = 0;
    bool pointer_known = false;
    bool mcp_present = false;
};

struct InterfaceEventResult {
    bool consumed = false;
    // 0 none, 1 the user takes control from the agent, 2 control goes back to the agent.
    int control_request = 0;
};

// A finished file dialog: its kind (0 open a model, 1 save the project, 2 import a
// SketchUp model, 3 export an image, 4 run a script) and the chosen path, or nothing
// when it was cancelled.
struct FileDialogResult {
    std::uint32_t kind = 0;
    std::optional<std::filesystem::path> path;
};

// Opens the file picker: its kind (as FileDialogResult), the folder it starts in and
// the file name it proposes. The choice comes back through TakeFileDialogResult.
struct FileDialogRequest {
    std::uint32_t kind = 0;
    std::filesystem::path start_folder;
    std::filesystem::path default_name;
    bool extra_flag = false;  // always false for the application's dialogs
};

// Which menu commands exist: the file commands (Open, Import SketchUp, Save, Save As and
// their shortcuts), image export (Save to Image) and the Exit item.
struct InterfaceFeatures {
    bool file_commands = true;
    bool image_export = true;
    bool exit = true;
};

// The cursor the session asks for: kind 0 the interface's own, 1 the tool's (`tool`),
// 2 the sampling crosshair.
struct CursorRequest {
    int kind = 0;
    tools::ToolId tool;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Once the window and the graphics layer run; a second call only replaces the features.
    virtual void Initialize(int sample_count, const InterfaceFeatures& features,
                            const std::filesystem::path& layout_file, window::AppWindow& window) = 0;
    virtual void Shutdown() = 0;  // releases its GPU resources

    virtual InterfaceEventResult HandleEvent(const window::Event& event, bool from_agent, const AgentBanner& banner) = 0;
    virtual InterfaceCapture WantsInput() const = 0;
    // True (and the interface asks about it) while the script editor holds unsaved text.
    virtual bool InterceptQuit() = 0;

    virtual void BeginFrame(cgmath::Size<int> framebuffer, double frame_duration, float dpi_scale) = 0;
    // The whole interface; `model` is the open document's (null without one). The commands
    // are applied by the application after the frame, in order.
    virtual std::vector<UiCommand> Draw(const gui::InterfaceState& state, const model::Model* model,
                                        const AgentBanner& banner) = 0;
    virtual void Render() = 0;  // into the open pass; once per frame
    virtual void UpdateMouseCursor(const CursorRequest& request, const AgentBanner& banner) = 0;
    virtual bool StudioEnvironment() const = 0;
    // The part of the window the last frame's panels left to the viewport; none when the
    // interface covers nothing of it.
    virtual std::optional<VisibleArea> VisibleViewport() const { return std::nullopt; }

    virtual void SetUsageStatisticsEnabled(bool enabled) = 0;
    // The feedback form's sender and the platform name put into every report; given once
    // at start-up, and never when there is no endpoint or no network (then the interface
    // offers no feedback form).
    virtual void SetFeedbackClient(feedback::Client client, std::string platform) = 0;
    // Opens the feedback form with the window capture (or why there is none) and the
    // model file that may be attached (empty: none).
    virtual void OpenFeedback(std::expected<feedback::CapturedImage, std::string> capture,
                              std::filesystem::path model_path) = 0;
    virtual void OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<FileDialogResult> TakeFileDialogResult() = 0;
};

// Until the interface is built: draws nothing, consumes no event, wants no input.
std::unique_ptr<UserInterface> MakeEmptyUserInterface();

}  // namespace application
