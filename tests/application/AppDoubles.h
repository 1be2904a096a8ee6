// Test doubles for driving the application without a real window or real services: a
// window that the test steps by hand (with a hidden GL context for the graphics layer)
// and services that write what they are asked into one shared journal.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "application/Application.h"
#include "window/AppWindow.h"
#include "window/GlContext.h"

namespace apptest {

using Journal = std::vector<std::string>;

class FakeWindow final : public window::AppWindow {
public:
    FakeWindow();
    cgmath::Size<int> FramebufferSize() const override { return framebuffer; }
    float DpiScale() const override { return 1.0f; }
    double FrameDuration() const override { return 1.0 / 60.0; }
    std::uint64_t FrameCount() const override { return frame_count; }
    int SampleCount() const override { return 4; }
    void RequestQuit() override { ++quit_requests; }
    void CancelQuit() override { ++cancelled_quits; }
    void Quit() override { quit = true; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetIcon(const window::RgbaImage& icon) override { icon_width = icon.width; }
    void SetCursor(window::SystemCursor) override {}
    void SetCustomCursor(const window::RgbaImage&, int, int) override {}
    std::string ClipboardText() const override { return {}; }
    void SetClipboardText(const std::string&) override {}
    std::uint32_t LayoutCharacter(int) const override { return 0; }

    // Runs the frame callback as the window loop would.
    void Frame(application::Application& application) {
        application.Frame();
        ++frame_count;
    }
    // A close request as the window loop delivers it: closed unless cancelled.
    bool Close(application::Application& application);

    std::optional<window::GlContext> context;
    cgmath::Size<int> framebuffer{960, 640};
    std::uint64_t frame_count = 0;
    int quit_requests = 0;
    int cancelled_quits = 0;
    bool quit = false;
    std::string title = "Zeltrav";
    int icon_width = 0;
};

// An agent with one call at a time, whose answers are recorded.
class RecordingAgent final : public application::AgentServer {
public:
    void PollInput() override {}
    // Hands out the queued events one per frame; the call is due once they are all out.
    std::optional<application::AgentInputEvent> NextInputEvent(cgmath::Size<int>) override {
        if (events.empty()) return std::nullopt;
        application::AgentInputEvent event = events.front();
        events.pop_front();
        event.call = call_open ? call : 0;
        return event;
    }
    bool TakeQuitRequest() override { return std::exchange(quit_requested, false); }
    void AnswerQuit(bool question_waiting) override {
        answers.push_back(question_waiting ? "quit waits for the question" : "quit ok");
    }
    bool UserHasControl() const override { return false; }
    std::optional<cgmath::Point2<float>> PointerPosition() const override { return std::nullopt; }
    cgmath::Point2<float> LastPointerPosition() const override { return {}; }
    void TakeControl() override {}
    void ReturnControl() override {}
    bool ResultDue() const override { return call_open && events.empty(); }
    bool ResultNeedsScreenshot() const override { return call_open && wants_screenshot; }
    bool ActiveCallIsScreenshot() const override { return screenshot_call; }
    std::uint64_t ActiveCall() const override { return call_open ? call : 0; }
    std::uint64_t FrameNumber() const override { return frames; }
    void AdvanceFrame() override { ++frames; }
    void CompleteActiveCall(const application::AgentInputResult& result) override {
        answers.push_back("answered at frame " + std::to_string(result.rendered_frame));
        results.push_back(result);
        call_open = false;
    }
    void CompleteActiveCallWithScreenshot(std::vector<std::uint8_t> png, const application::AgentInputResult& result) override {
        answers.push_back(png.size() > 8 && png[1] == 'P' ? "picture" : "broken picture");
        results.push_back(result);
        call_open = false;
    }
    void FailActiveCall(const std::string& error) override {
        answers.push_back("failed: " + error);
        call_open = false;
    }
    std::vector<application::AgentInputEvent> Shutdown() override { return {}; }

    bool quit_requested = false;  // a quit call starts in the next frame
    bool call_open = false;
    bool wants_screenshot = false;
    bool screenshot_call = false;  // the open call is the screenshot tool
    std::uint64_t call = 1;        // the open call's sequence
    std::deque<application::AgentInputEvent> events;  // the open call's events not yet handed out
    std::uint64_t frames = 0;
    std::vector<std::string> answers;
    std::vector<application::AgentInputResult> results;  // of the completed calls
};

// What a session double saw and how it behaves.
struct SessionScript {
    bool fail_initialize = false;
    bool modified = false;
    bool wants_every_move = false;
    bool loading = false;
    bool interface_consumes = false;  // the interface keeps every event for itself
    int cursor_updates = 0;
    std::vector<application::InputEvent> inputs;
    application::InputReport report;  // what the last input came to
    std::deque<application::InputReport> input_reports;  // each input takes the next as its report
    std::vector<application::InterfaceCapture> captures;  // one per input
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> imported;
    // Handed out by the interface double, one per frame.
    std::vector<application::FileDialogResult> dialog_results;
    // What start-up gave the interface for its feedback form.
    std::optional<feedback::Client> feedback_client;
    // The feedback form's openings: the capture (or its error) and the offered model file.
    struct FeedbackOpening {
        std::expected<feedback::CapturedImage, std::string> capture;
        std::filesystem::path model_path;
    };
    std::vector<FeedbackOpening> feedback_openings;
    std::filesystem::path document_path;  // the file the document was opened from
    // Dialogs the application asked the interface to open.
    std::vector<application::FileDialogRequest> dialog_requests;
    // Returned by the interface's next Draw.
    std::vector<UiCommand> frame_commands;
    // The interface state the last Draw was given.
    gui::InterfaceState drawn_state;

    // The document as the session double reports it.
    bool has_document = true;
    std::filesystem::path current_path;  // where Save writes without asking
    std::string file_name;               // the interface state's document name
    bool save_fails = false;
    bool pending_open = false;  // an open waits for the unsaved-changes answer
    std::vector<std::filesystem::path> saved;
    std::vector<bool> resolved_opens;  // ResolvePendingOpen's answers
    // Commands the session was given, by variant index; those listed in `failing`
    // are refused with "refused <index>".
    std::vector<std::size_t> commands;
    std::vector<std::size_t> failing;
};

// Services that report to the journal; the session follows `script`.
application::ServiceFactory JournalledServices(Journal& journal, SessionScript& script,
                                               const std::filesystem::path& data_directory);

// An application over journalled services, started with the options (and agent) given.
class ApplicationFixture : public testing::Test {
protected:
    void Start(application::AppOptions options, std::unique_ptr<application::AgentServer> agent = nullptr) {
        application_.emplace(std::move(options), JournalledServices(journal_, script_, folder_.Path()));
        if (agent) application_->SetAgentServer(std::move(agent));
        application_->Init(window_);
    }
    void TearDown() override {
        if (application_) application_->Cleanup();
    }

    TempFolder folder_;
    Journal journal_;
    SessionScript script_;
    FakeWindow window_;
    std::optional<application::Application> application_;
};

}  // namespace apptest
