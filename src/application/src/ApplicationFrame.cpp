// The application's frame: input held back or sent by the agent, the session update,
// scripts, the frame state with the interface pass, the window pass, at most one capture
// pass, the captures' results and the file dialog's result.
#include <new>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "ApplicationServices.h"
#include "application/Application.h"
#include "application/InterfaceStateFill.h"
#include "application/ProcessSignals.h"
#include "gfx/Gfx.h"
#include "project/ProjectPaths.h"

namespace application {
namespace {

// Init sets the same limit when the runtime starts. RunStartupScript lifts it and puts this value
// back, so the two constants must agree or the limit would change after a start-up script.
constexpr auto kScriptTimeLimit = std::chrono::milliseconds(60000);
// Frames a due agent answer waits while the interface still hands out commands, so that
// the answer tells and shows what they did (a menu item or a shortcut taken in the frame
// of the call's last event is applied after that frame).
constexpr int kAnswerPostponements = 2;

}  // namespace

// What one frame shows and captures, decided once in BuildFrameState and only read afterwards, so
// the window pass, the capture pass and FinishCaptures agree.
struct Application::FrameState {
    cgmath::Size<int> framebuffer;
    SessionFrame session;
    gui::InterfaceState interface;
    std::vector<UiCommand> commands;
    AgentBanner banner;
    std::optional<SnapshotRequest> due_snapshot;
    bool agent_result_due = false;
    bool agent_capture = false;
    bool feedback_capture = false;
    bool capture_due = false;
    bool interface_in_capture = false;
};

// Input comes before the session update, so its effect is drawn in the same frame. Commands and
// dialog results come after the captures, so a picture shows the state before them, and an export
// queued by a dialog is taken in a later frame at the earliest.
void Application::Frame() {
    if (!initialized_) return;
    const auto framebuffer = window_->FramebufferSize();
    const float dpi_scale = window_->DpiScale();

    HandleStopSignal();
    // A move that no other event pushed out is delivered here, so it waits no longer than the next
    // frame.
    if (auto move = pending_move_.Take()) HandleEvent(*move, false);
    if (agent_) {
        agent_->PollInput();
        // At most one agent event is injected per frame, so the interface sees each in a frame of
        // its own: a press and its release take two frames.
        if (auto event = agent_->NextInputEvent(framebuffer)) InjectAgentEvent(*event, framebuffer);
        // Unsaved changes are not thrown away for an agent either: the quit waits for the
        // question's answer, which the agent can give with clicks or keys.
        if (agent_->TakeQuitRequest()) {
            const bool asked = AskBeforeQuitting(true);
            agent_->AnswerQuit(asked);
            if (!asked) window_->Quit();
        }
    }
    session_->Update(framebuffer, dpi_scale);
    if (statistics_) statistics_->Update();
    // Placed after Update so that a load that ended there is judged in this frame, and before
    // RunScripts so that missing snapshots fail the run first.
    CheckStartupModel();
    RunScripts();

    const FrameState frame = BuildFrameState();

    gfx::PassDesc pass;
    pass.action = window_pass_action_;
    pass.swapchain = {frame.framebuffer.width, frame.framebuffer.height, window_->SampleCount()};
    pass.label = "window-pass";
    gfx::BeginPass(pass);
    DrawViewport(frame);
    // The interface is rendered in one pass at most: here, or in the capture pass when the picture
    // has to include it.
    if (!frame.interface_in_capture) interface_->Render();
    gfx::EndPass();

    // Begins only after the window pass has ended, and both passes go into the one commit below.
    // The pixels are read after that commit.
    const FrameCapture capture = CapturePass(frame);
    gfx::Commit();
    // Advanced before the captures are finished, because the agent's answer reads the frame number
    // and should count the frame just drawn.
    if (agent_) agent_->AdvanceFrame();
    FinishCaptures(frame, capture);
    ApplyCommands(frame.commands);
    ApplyFileDialogResult();
}

// SIGTERM ends the run without a question and writes nothing; SIGINT is a close request.
void Application::HandleStopSignal() {
    const auto stop = application::TakeStopSignal();
    if (!stop) return;
    // The signal is tested first, so a termination request does not reach AskBeforeQuitting and
    // leaves no question pending.
    if (*stop == StopSignal::kInterrupt && AskBeforeQuitting(false)) {
        KeepRunningForQuestion();
        return;
    }
    window_->Quit();
}

// ---- start-up model and scripts -------------------------------------------------------------

void Application::FailStartup() {
    startup_failed_ = true;
    // An emptied queue keeps any frame that still runs from taking the snapshots.
    snapshot_queue_.clear();
    window_->Quit();
}

// Snapshots of a model that did not load would show something else than was asked for.
void Application::CheckStartupModel() {
    // Waits out the load, then decides once per run; models opened later are not judged here.
    // Without requested snapshots a failed load leaves the application running.
    if (startup_model_checked_ || options_.model.empty() || session_->IsLoading()) return;
    startup_model_checked_ = true;
    if (!options_.snapshots.empty() && !session_->OpenedModelInstalled()) FailStartup();
}

void Application::RunStartupScript() {
    if (options_.run_script.empty() || startup_script_done_ || session_->IsLoading()) return;
    // Set before the script runs, so a failing script is not tried again in the next frame.
    startup_script_done_ = true;
    bool failed = false;
    // A script meant for a model that did not load is not run against something else.
    if (!options_.model.empty() && !session_->OpenedModelInstalled()) {
        failed = true;
    } else if (!console_) {
        failed = true;
    } else {
        // The start-up script alone may run without a limit. Its errors come back as values, so
        // the limit is restored on failure too. A console exists only with a runtime, so runtime_
        // is set here.
        runtime_->SetTimeLimit(std::nullopt);
        auto ran = RunScriptFile(options_.run_script);
        runtime_->SetTimeLimit(kScriptTimeLimit);
        if (!ran) {
            session_->ReportError(ran.error().message);
            failed = true;
        }
    }
    if (failed) FailStartup();
}

void Application::RunScripts() {
    RunStartupScript();
    if (queued_script_) {
        // The slot is emptied before the script runs. It holds one script: a second request made
        // before this point replaces the first.
        const QueuedScript queued = *std::exchange(queued_script_, std::nullopt);
        if (console_) {
            auto ran = RunScriptFile(queued.path);
            // Scripts chosen in the file dialog report errors to the session. For those started by
            // an interface command, the error line and summary reach the interface through the
            // fields RunScriptFile fills.
            if (!ran && queued.report_errors) session_->ReportError(ran.error().message);
        }
    }
    if (console_) console_->RunPending();
}

std::expected<void, ScriptError> Application::RunScriptFile(const std::filesystem::path& path) {
    auto ran = console_ ? console_->RunFile(path)
                        : std::expected<void, ScriptError>(std::unexpect, ScriptError{"Python is not available", std::nullopt});
    // Counts failed runs too, so running the same file twice still changes the interface state.
    ++script_run_count_;
    std::error_code error;
    // The error_code form does not throw on a path failure; the path shown is then empty.
    last_script_path_ = std::filesystem::absolute(path, error);
    if (error) last_script_path_.clear();
    last_script_error_line_.reset();
    last_script_error_summary_.clear();
    if (!ran && ran.error().location) {
        last_script_error_line_ = ran.error().location->line;
        last_script_error_summary_ = ran.error().location->summary;
    }
    return ran;
}

// ---- frame state --------------------------------------------------------------------------

Application::FrameState Application::BuildFrameState() {
    FrameState frame;
    frame.framebuffer = window_->FramebufferSize();
    frame.session = session_->BuildFrame();
    frame.interface = session_->InterfaceState();
    frame.interface.loading = session_->IsLoading();
    frame.interface.error_count = session_->ErrorCount();
    frame.interface.last_error = session_->LastError();
    frame.interface.python_available = runtime_ != nullptr;
    frame.interface.script_run_count = script_run_count_;
    frame.interface.last_script_path = last_script_path_;
    frame.interface.last_script_error_line = last_script_error_line_;
    frame.interface.last_script_error_summary = last_script_error_summary_;
    if (console_) {
        frame.interface.console_transcript = console_->Transcript();
        frame.interface.console_revision = console_->Revision();
        frame.interface.console_awaiting_input = console_->IsAwaitingInput();
    }
    // The replace question goes first. After quit, Save and an existing file name, quit_pending_
    // is still true, but this stays false until the replace question is answered.
    frame.interface.unsaved_changes_question =
        (quit_pending_ || session_->HasPendingOpen()) && !pending_replace_destination_;
    if (pending_replace_destination_) {
        frame.interface.replace_destination = Utf8FileName(*pending_replace_destination_);
    }
    if (frame.interface.window_title != window_title_) {
        window_title_ = frame.interface.window_title;
        window_->SetTitle(window_title_);
    }

    const bool loading = session_->IsLoading();
    // The request is only copied; FinishCaptures removes it from the queue. While a document
    // loads, snapshots, agent answers and feedback pictures all wait.
    if (!loading && !snapshot_queue_.empty()) frame.due_snapshot = snapshot_queue_.front();
    // A due snapshot holds back the agent's answer and the feedback picture, since it may leave
    // the interface out. Those two both include it, so they can share one capture.
    frame.agent_result_due = agent_ && agent_->ResultDue() && !loading && !frame.due_snapshot;
    frame.feedback_capture = feedback_capture_requested_ && !loading && !frame.due_snapshot;

    interface_->BeginFrame(frame.framebuffer, window_->FrameDuration(), window_->DpiScale());
    frame.banner = MakeAgentBanner();
    frame.commands = interface_->Draw(frame.interface, session_->OpenModel(), frame.banner);
    // With a limit of 2, an answer is put off in two frames with commands and given in the third
    // even if more arrive. The count returns to zero once the call is answered.
    if (frame.agent_result_due && !frame.commands.empty() && agent_answer_postponed_ < kAnswerPostponements) {
        ++agent_answer_postponed_;
        frame.agent_result_due = false;
    }
    // Decided after the postponement, so a delayed answer does not cause a capture.
    frame.agent_capture = frame.agent_result_due && agent_->ResultNeedsScreenshot();
    frame.capture_due = frame.due_snapshot || frame.agent_capture || frame.feedback_capture;
    frame.interface_in_capture = frame.agent_capture || frame.feedback_capture ||
                                 (frame.due_snapshot && frame.due_snapshot->kind == SnapshotKind::Interface);
    // The first frame learns where the viewport shows through; a default view framed for it
    // is drawn in this very frame.
    if (session_->SetVisibleArea(interface_->VisibleViewport())) frame.session = session_->BuildFrame();
    interface_->UpdateMouseCursor({session_->CursorRequest(), session_->CursorTool()}, frame.banner);
    // Set last because rebuilding the session frame above would overwrite it.
    frame.session.snapshot.studio_environment = interface_->StudioEnvironment();
    return frame;
}

// Runs inside an open pass, so running out of memory is caught here and the caller still reaches
// EndPass. The flag reports a lasting failure once instead of in each frame; a successful draw
// arms it again.
void Application::DrawViewport(const FrameState& frame) {
    try {
        services_->renderer.Draw(frame.session.snapshot);
        viewport_draw_failed_ = false;
    } catch (const std::bad_alloc&) {
        if (!viewport_draw_failed_) session_->ReportError("Could not draw the model: out of memory");
        viewport_draw_failed_ = true;
    }
}

// ---- captures -----------------------------------------------------------------------------

Application::FrameCapture Application::CapturePass(const FrameState& frame) {
    FrameCapture capture;
    if (!frame.capture_due) return capture;
    // Recorded before the target is prepared, so a failed capture still lets FinishCaptures drop
    // the request.
    capture.snapshot = frame.due_snapshot;
    render::SnapshotTarget& target = services_->snapshot_target;
    if (auto prepared = target.Prepare(frame.framebuffer, window_->SampleCount()); !prepared) {
        session_->ReportError("Could not prepare snapshot: " + prepared.error());
        return capture;
    }
    target.BeginPass(window_pass_action_);
    DrawViewport(frame);
    if (frame.interface_in_capture) interface_->Render();
    gfx::EndPass();
    capture.captured = true;
    return capture;
}

void Application::FinishCaptures(const FrameState& frame, const FrameCapture& capture) {
    const render::SnapshotTarget& target = services_->snapshot_target;
    if (frame.feedback_capture) {
        // The form offers the file the document came from, but never a project file.
        feedback_capture_requested_ = false;
        std::filesystem::path model_file = session_->DocumentPath();
        if (project::IsProjectPath(model_file)) model_file.clear();
        // Starts as an error and is replaced only by real pixels, so the feedback form opens even
        // when the capture failed.
        std::expected<feedback::CapturedImage, std::string> image =
            std::unexpected(std::string("the workspace could not be captured"));
        if (capture.captured) {
            if (auto pixels = target.ReadPixels()) {
                const cgmath::Size<int> size = target.GetSize();
                image = feedback::CapturedImage{size.width, size.height, std::move(*pixels)};
            } else {
                image = std::unexpected(pixels.error());
            }
        }
        interface_->OpenFeedback(std::move(image), std::move(model_file));
    }
    if (capture.snapshot) {
        const SnapshotRequest& request = *capture.snapshot;
        bool written = false;
        if (capture.captured) {
            if (auto wrote = target.WritePng(request.path); wrote) {
                spdlog::info("Wrote snapshot '{}'.", request.path.string());
                written = true;
            } else {
                session_->ReportError("Could not capture snapshot '" + request.path.string() + "': " + wrote.error());
            }
        }
        // A snapshot asked for on the command line that is missing fails the run.
        if (!written && request.quit_after) snapshot_failed_ = true;
        // Removed whether or not it was written; otherwise a failing request would be tried again
        // in each frame.
        if (!snapshot_queue_.empty()) snapshot_queue_.pop_front();
        // Quits only after the last one: with two queued, the first leaves one behind and the run
        // goes on.
        if (snapshot_queue_.empty() && request.quit_after) window_->Quit();
    }

    if (frame.agent_result_due) AnswerAgentCall(frame, capture);
}

// ---- the agent's calls ----------------------------------------------------------------------

Application::AgentCallRecord* Application::ActiveAgentCall() {
    // Yields the record only while it belongs to the call the agent is working on; a leftover from
    // an earlier call, or call number 0, gives null. The pointer goes into agent_call_ and is dead
    // once that is reset.
    if (!agent_ || !agent_call_ || agent_call_->call == 0 || agent_call_->call != agent_->ActiveCall()) return nullptr;
    return &*agent_call_;
}

void Application::InjectAgentEvent(const AgentInputEvent& event, cgmath::Size<int> framebuffer) {
    if (event.call != 0 && (!agent_call_ || agent_call_->call != event.call)) {
        // Made at a call's first event and kept for the following ones, so the error count marks
        // where the whole call began.
        agent_call_ = AgentCallRecord{event.call, {}, session_->ErrorCount()};
    }
    AgentCallRecord* record = event.call != 0 ? ActiveAgentCall() : nullptr;
    // Cleared first, so the report read after HandleEvent covers this event alone.
    if (record) session_->ClearInputReport();
    const bool taken = HandleEvent(AgentEventToWindowEvent(event, window_->FrameCount(), framebuffer), true);
    if (record) {
        // One taken event is enough: if only the press of a press and release was taken, the call
        // still counts as handled.
        record->result.handled = record->result.handled || taken;
        AddInputReport(record->result, session_->LastInputReport());
    }
}

// The call's own input decides the report (a screenshot's, and a call that handed out no
// event, report nothing); an error reported in its frames (a tool or command that refused)
// fails it with that text.
void Application::AnswerAgentCall(const FrameState& frame, const FrameCapture& capture) {
    AgentInputResult result;
    std::optional<std::string> refusal;
    if (const AgentCallRecord* record = ActiveAgentCall()) {
        if (!agent_->ActiveCallIsScreenshot()) result = record->result;
        // With 3 errors when the call began and 4 now, the latest text becomes the refusal.
        if (session_->ErrorCount() > record->errors_before) refusal = session_->LastError();
    }
    // The result and refusal were copied out above, since the record ends here.
    agent_call_.reset();
    agent_answer_postponed_ = 0;
    result.rendered_frame = agent_->FrameNumber();
    const render::SnapshotTarget& target = services_->snapshot_target;
    // A refusal wins over a screenshot that was captured. One branch runs, so the call is
    // completed or failed once.
    if (refusal) {
        agent_->FailActiveCall(*refusal);
    } else if (!frame.agent_capture) {
        agent_->CompleteActiveCall(result);
    } else if (!capture.captured) {
        agent_->FailActiveCall("could not prepare the framebuffer capture");
    } else if (auto png = target.EncodePng()) {
        agent_->CompleteActiveCallWithScreenshot(std::move(*png), result);
    } else {
        agent_->FailActiveCall(png.error());
    }
}

}  // namespace application
