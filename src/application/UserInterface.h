// The interface drawn over the viewport (menus, panels, dialogs) as the application
// drives it: it sees every window event first, draws once per frame, says whether it
// wants this frame's pointer or keyboard, and hands back file-dialog choices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "application/ViewportInput.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "feedback/Client.h"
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

// What the interface draws from each frame, beside the session's own state.
struct InterfaceFrame {
    std::string window_title;
    bool python_available = false;
    bool unsaved_changes_question = false;
    std::string replace_destination;  // file name of a save-as target that exists, UTF-8
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual void Initialize(int sample_count, const std::filesystem::path& layout_file) = 0;
    virtual void Shutdown() = 0;  // releases its GPU resources

    virtual InterfaceEventResult HandleEvent(const window::Event& event, bool from_agent, const AgentBanner& banner) = 0;
    virtual InterfaceCapture WantsInput() const = 0;
    // True (and the interface asks about it) while the script editor holds unsaved text.
    virtual bool InterceptQuit() = 0;

    virtual void BeginFrame(cgmath::Size<int> framebuffer, double frame_duration, float dpi_scale) = 0;
    virtual void Draw(const InterfaceFrame& frame, const AgentBanner& banner) = 0;
    virtual void Render() = 0;  // into the open pass; once per frame
    virtual void UpdateMouseCursor(int cursor_request, const AgentBanner& banner) = 0;
    virtual bool StudioEnvironment() const = 0;

    virtual void SetUsageStatisticsEnabled(bool enabled) = 0;
    // The feedback form's sender and the platform name put into every report; given once
    // at start-up, and never when there is no endpoint or no network (then the interface
    // offers no feedback form).
    virtual void SetFeedbackClient(feedback::Client client, std::string platform) = 0;
    virtual std::optional<FileDialogResult> TakeFileDialogResult() = 0;
};

// Until the interface is built: draws nothing, consumes no event, wants no input.
std::unique_ptr<UserInterface> MakeEmptyUserInterface();

}  // namespace application
