// The one object of a window run. Created from the command-line options before the window
// exists, it owns every service of the interactive program (renderer, snapshot target,
// the document session, interface, scripting, agent server, usage statistics) and is
// driven by the window's four callbacks: Init, Frame, OnEvent and Cleanup, all on the
// application thread.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "application/AgentServer.h"
#include "application/AppOptions.h"
#include "application/InputTranslation.h"
#include "application/Scripting.h"
#include "application/SessionPort.h"
#include "application/UsageStatistics.h"
#include "application/UserInterface.h"
#include "gfx/Types.h"
#include "window/AppWindow.h"

namespace application {

// How the application makes its services; tests replace single entries with doubles.
struct ServiceFactory {
    std::function<std::unique_ptr<SessionPort>(ScenePresenter&)> make_session = MakeDocumentSession;
    std::function<std::unique_ptr<UserInterface>()> make_interface = MakeEmptyUserInterface;
    std::function<std::expected<std::unique_ptr<ScriptRuntime>, std::string>()> start_scripting = StartScriptRuntime;
    std::function<std::unique_ptr<UsageStatistics>(const UsageStatisticsSettings&)> create_statistics =
        CreateUsageStatistics;
    std::function<std::expected<std::filesystem::path, std::string>()> resolve_data_directory;  // empty: the real one
};

class Application {
public:
    explicit Application(AppOptions options, ServiceFactory factory = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Becomes the agent server's owner (before Init).
    void SetAgentServer(std::unique_ptr<AgentServer> server);

    // --- window callbacks
    // Start-up: icons, data directory, logging, graphics, interface, usage statistics,
    // renderer, document session, Python, the start-up model. A session that cannot start
    // ends the run at once with exit code 1.
    void Init(window::AppWindow& window);
    // One frame: input, session update, scripts, the window pass, at most one capture pass,
    // the captures' results, the file dialog's result. Nothing before a successful Init.
    void Frame();
    // One window event: key remap, pointer-move merging, then HandleEvent.
    void OnEvent(const window::Event& event);
    // Shut-down, the reverse of start-up; logging last.
    void Cleanup();

    // 0, or 1 when start-up failed or a command-line snapshot could not be written.
    int ExitCode() const;

    // --- pieces of the event road, also used for agent events and releases
    // True when the interface took the event (kept it, or wanted the pointer or keyboard).
    bool HandleEvent(const window::Event& event, bool from_agent);
    void ReleaseInput(bool from_agent);

    // Captures a later frame (a window or viewport snapshot) after the ones already queued.
    void RequestSnapshot(SnapshotRequest request) { snapshot_queue_.push_back(std::move(request)); }

    // Runs one script through the console and records the run.
    std::expected<void, ScriptError> RunScriptFile(const std::filesystem::path& path);

    // --- interface commands, applied after the frame that produced them
    // Files, scripts, the console, feedback, statistics and quit here; every other
    // command goes to the session, whose refusal is reported and changes nothing else.
    void ApplyUiCommand(const UiCommand& command);
    // Saves the document there; success continues an action waiting for the save (a
    // quit, a parked open), failure is reported. True when the file was written.
    bool SaveTo(const std::filesystem::path& path);
    // The unsaved changes are saved or discarded: the pending quit or open goes on.
    void ContinuePendingAction();
    // A save begun for the unsaved-changes question ended without a file: the quit is
    // forgotten and a parked open dropped.
    void DropPendingAction();

    // --- state read by tests and diagnostics
    bool IsInitialized() const { return initialized_; }
    bool QuitPending() const { return quit_pending_; }
    bool SaveFromPrompt() const { return save_from_prompt_; }
    bool FeedbackCaptureRequested() const { return feedback_capture_requested_; }
    const std::optional<std::filesystem::path>& PendingReplaceDestination() const {
        return pending_replace_destination_;
    }
    bool HasUsageStatistics() const { return statistics_ != nullptr; }
    const std::deque<SnapshotRequest>& SnapshotQueue() const { return snapshot_queue_; }
    const std::filesystem::path& LastDialogFolder() const { return last_dialog_folder_; }
    SessionPort& Session() { return *session_; }

private:
    struct Services;
    struct FrameState;
    struct FrameCapture {
        std::optional<SnapshotRequest> snapshot;
        bool captured = false;
    };
    struct QueuedScript {
        std::filesystem::path path;
        bool report_errors = false;
    };

    void SetWindowIcons();
    void RunScripts();
    void RunStartupScript();
    void CheckStartupModel();
    void FailStartup();
    FrameState BuildFrameState();
    FrameCapture CapturePass(const FrameState& frame);
    // Draws the viewport; running out of memory skips the rest of the drawing and
    // is reported once until a frame draws again.
    void DrawViewport(const FrameState& frame);
    void FinishCaptures(const FrameState& frame, const FrameCapture& capture);
    void ApplyCommands(const std::vector<UiCommand>& commands);
    // An agent event, injected like a window event, and what it came to for its call.
    void InjectAgentEvent(const AgentInputEvent& event, cgmath::Size<int> framebuffer);
    // The record of the agent's active call, null when it has handed out no event.
    struct AgentCallRecord;
    AgentCallRecord* ActiveAgentCall();
    void AnswerAgentCall(const FrameState& frame, const FrameCapture& capture);
    // A quit asked for by the user, a signal or the agent: true when the script editor's or
    // the document's unsaved-changes question was raised and the quit waits for its answer.
    bool AskBeforeQuitting(bool from_agent);
    void HandleStopSignal();
    void ApplySave(bool save_as);
    void ForgetPendingAction();  // the quit and a parked open are dropped
    void OpenFileDialog(std::uint32_t kind, std::filesystem::path default_name);
    void ApplyFileDialogResult();
    AgentBanner MakeAgentBanner() const;
    void UpdateCursor();

    AppOptions options_;
    ServiceFactory factory_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<SessionPort> session_;
    std::unique_ptr<UserInterface> interface_;
    std::unique_ptr<ScriptRuntime> runtime_;
    std::unique_ptr<ScriptConsole> console_;
    std::unique_ptr<AgentServer> agent_;
    // What the agent's call has come to so far: its sequence, the result its events and
    // commands add up to, and the session's error count when its first event came.
    struct AgentCallRecord {
        std::uint64_t call = 0;
        AgentInputResult result;
        std::uint64_t errors_before = 0;
    };
    std::optional<AgentCallRecord> agent_call_;
    int agent_answer_postponed_ = 0;  // frames the due answer waited for its commands
    std::unique_ptr<UsageStatistics> statistics_;

    window::AppWindow* window_ = nullptr;
    std::deque<SnapshotRequest> snapshot_queue_;
    PendingPointerMove pending_move_;
    gfx::PassAction window_pass_action_;
    std::filesystem::path last_dialog_folder_;
    bool quit_pending_ = false;
    bool save_from_prompt_ = false;
    bool feedback_capture_requested_ = false;
    std::optional<std::filesystem::path> pending_replace_destination_;
    std::string window_title_ = "Zeltrav";
    bool startup_script_done_ = false;
    bool startup_model_checked_ = false;
    std::optional<QueuedScript> queued_script_;
    std::uint64_t script_run_count_ = 0;
    std::filesystem::path last_script_path_;
    std::optional<int> last_script_error_line_;
    std::string last_script_error_summary_;
    bool startup_failed_ = false;
    bool snapshot_failed_ = false;
    bool viewport_draw_failed_ = false;
    bool graphics_ready_ = false;
    bool initialized_ = false;
};

// The window start: the application (with its agent server when "--mcp" was given; a
// server that cannot start prints "zeltrav: <reason>" and gives 1), the 960 x 640 window
// and its loop, with the services `factory` makes. Returns the process exit code.
int RunWindowApplication(AppOptions options, ServiceFactory factory = {});

// The headless run of "--background": gives the process exit code.
int RunBackground(const AppOptions& options);

}  // namespace application
