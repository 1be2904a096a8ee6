/*
 * Gives tests hand-driven doubles for the session, the interface, the statistics and the window,
 * so that application code can run and be asked afterwards what it did. The doubles share two
 * objects that belong to the test: calls such as start-up and shutdown go into the ordered
 * journal, while inputs, commands, results and planned failures pass through the script. A test
 * fills the script, runs a frame or sends an event, then reads both. The services hold them by
 * reference, so both must outlive the application.
 */
#include "AppDoubles.h"

#include <gtest/gtest.h>

#include <utility>

namespace apptest {
namespace {

// Answers from the script at the moment of each call, so a test can change the session's behaviour
// between two frames without reaching the object itself.
class JournalSession final : public application::SessionPort {
public:
    JournalSession(Journal& journal, SessionScript& script) : journal_(journal), script_(script) {}
    std::expected<void, std::string> Initialize(cgmath::Size<int>, float) override {
        journal_.push_back("session.Initialize");
        // The journal entry is already made, so a refused start still shows that it was tried.
        if (script_.fail_initialize) return std::unexpected(std::string("the presenter refused the scene"));
        return {};
    }
    void Shutdown() override { journal_.push_back("session.Shutdown"); }
    void Update(cgmath::Size<int>, float) override { journal_.push_back("session.Update"); }
    application::SessionFrame BuildFrame() override {
        application::SessionFrame frame;
        // Both sizes equal FakeWindow's default framebuffer; they stay the same when a test
        // changes the window's size.
        frame.snapshot.framebuffer_size = {960, 640};
        frame.snapshot.view_size = {960, 640};
        return frame;
    }
    void HandleInput(const application::InputEvent& event, application::InterfaceCapture capture, cgmath::Size<int>,
                     float) override {
        script_.inputs.push_back(event);
        script_.captures.push_back(capture);
        // Each input takes one queued report. With an empty queue the previous report stays in
        // place until ClearInputReport resets it.
        if (!script_.input_reports.empty()) {
            script_.report = script_.input_reports.front();
            script_.input_reports.pop_front();
        }
    }
    bool WantsEveryPointerMove() const override { return script_.wants_every_move; }
    int CursorRequest() const override { return 1; }
    application::InputReport LastInputReport() const override { return script_.report; }
    void ClearInputReport() override { script_.report = {}; }
    bool IsModified() const override { return script_.modified; }
    bool IsLoading() const override { return script_.loading; }
    std::filesystem::path DocumentPath() const override { return script_.document_path; }
    std::expected<void, std::string> BeginOpen(const std::filesystem::path& path) override {
        // The path is recorded before the refusal, so a test sees both the request and the "cannot
        // open" error it leads to.
        script_.opened.push_back(path);
        return std::unexpected(std::string("cannot open"));
    }
    std::expected<void, std::string> BeginImport(const std::filesystem::path& path) override {
        script_.imported.push_back(path);
        return std::unexpected(std::string("cannot import"));
    }
    bool OpenedModelInstalled() const override { return false; }
    bool HasPendingOpen() const override { return script_.pending_open; }
    std::expected<void, std::string> ResolvePendingOpen(bool resume) override {
        // Only an answer to a waiting open is recorded. A call with nothing pending leaves no
        // trace, so an empty resolved_opens does not prove that this was not called.
        if (script_.pending_open) script_.resolved_opens.push_back(resume);
        script_.pending_open = false;
        return {};
    }
    std::filesystem::path CurrentPath() const override { return script_.current_path; }
    std::expected<void, std::string> Save(const std::filesystem::path& path) override {
        // A failed save leaves the saved list and the current path as they were. A successful one
        // makes the path current but writes no file and does not clear `modified`; tests do that
        // themselves.
        if (script_.save_fails) return std::unexpected(std::string("disk full"));
        script_.saved.push_back(path);
        script_.current_path = path;
        return {};
    }
    gui::InterfaceState InterfaceState() const override {
        gui::InterfaceState state;
        state.has_document = script_.has_document;
        state.import_enabled = state.export_enabled = script_.has_document;
        state.file_name = script_.file_name;
        return state;
    }
    std::expected<void, std::string> ApplyCommand(const UiCommand& command) override {
        // Recorded before the refusal is decided, so refused commands are listed too: with failing
        // = {27}, command 27 appears here and returns "refused 27".
        script_.commands.push_back(command.index());
        for (std::size_t failing : script_.failing) {
            if (failing == command.index()) return std::unexpected("refused " + std::to_string(failing));
        }
        return {};
    }
    void ReportError(const std::string& message) override {
        script_.errors.push_back(message);
        // LastError returns a reference, so the text is kept in the object. It survives a test
        // clearing script_.errors, while ErrorCount falls to zero with that list.
        last_ = message;
    }
    std::uint64_t ErrorCount() const override { return script_.errors.size(); }
    const std::string& LastError() const override { return last_; }

private:
    Journal& journal_;
    SessionScript& script_;
    std::string last_;
};

class JournalInterface final : public application::UserInterface {
public:
    JournalInterface(Journal& journal, SessionScript& script) : journal_(journal), script_(script) {}
    void Initialize(int, const application::InterfaceFeatures&, const std::filesystem::path& layout_file,
                    window::AppWindow&) override {
        journal_.push_back("interface.Initialize " + layout_file.filename().string());
    }
    void Shutdown() override { journal_.push_back("interface.Shutdown"); }
    application::InterfaceEventResult HandleEvent(const window::Event&, bool, const application::AgentBanner&) override {
        return {script_.interface_consumes, 0};
    }
    application::InterfaceCapture WantsInput() const override { return {}; }
    bool InterceptQuit() override { return false; }
    void BeginFrame(cgmath::Size<int>, double, float) override {}
    std::vector<UiCommand> Draw(const gui::InterfaceState& state, const model::Model*,
                                const application::AgentBanner&) override {
        // The copy shows what the application passed for this frame, including the questions it
        // added to the session's own state.
        script_.drawn_state = state;
        // The exchange empties the list, so commands are given out in one frame only and are not
        // repeated in the next.
        return std::exchange(script_.frame_commands, {});
    }
    void Render() override {}
    void UpdateMouseCursor(const application::CursorRequest&, const application::AgentBanner&) override {
        ++script_.cursor_updates;
    }
    bool StudioEnvironment() const override { return false; }
    void SetUsageStatisticsEnabled(bool) override { journal_.push_back("interface.SetUsageStatisticsEnabled"); }
    void SetFeedbackClient(feedback::Client client, std::string platform) override {
        // The address is read before the client is moved into the script; the other order would
        // read a moved-from object.
        journal_.push_back("interface.SetFeedbackClient " + client.Url() + " " + platform);
        script_.feedback_client.emplace(std::move(client));
    }
    void OpenFeedback(std::expected<feedback::CapturedImage, std::string> capture,
                      std::filesystem::path model_path) override {
        script_.feedback_openings.push_back({std::move(capture), std::move(model_path)});
    }
    void OpenFileDialog(const application::FileDialogRequest& request) override {
        script_.dialog_requests.push_back(request);
    }
    std::optional<application::FileDialogResult> TakeFileDialogResult() override {
        // No value here means that no dialog has ended. A dialog that ended without a file is a
        // result whose path is empty.
        if (script_.dialog_results.empty()) return std::nullopt;
        auto result = script_.dialog_results.front();
        script_.dialog_results.erase(script_.dialog_results.begin());
        return result;
    }

private:
    Journal& journal_;
    SessionScript& script_;
};

class JournalStatistics final : public application::UsageStatistics {
public:
    explicit JournalStatistics(Journal& journal) : journal_(journal) {}
    bool IsEnabled() const override { return false; }
    void SetEnabled(bool) override {}
    void Update() override {}
    void Shutdown() override { journal_.push_back("statistics.Shutdown"); }

private:
    Journal& journal_;
};

}  // namespace

FakeWindow::FakeWindow() {
    window::GlContextDesc desc;
    auto made = window::GlContext::Create(desc);
    if (!made) {
        // A fatal assertion cannot be used in a constructor, so the failure is added by hand and
        // `context` stays empty.
        ADD_FAILURE() << made.error();
        return;
    }
    context.emplace(std::move(*made));
}

// The application refuses a close by calling CancelQuit while it handles the event, so an
// unchanged counter means the window closed. If the count goes from 0 to 1, this returns false and
// `quit` keeps its earlier value.
bool FakeWindow::Close(application::Application& application) {
    const int cancelled_before = cancelled_quits;
    window::Event event;
    event.type = window::EventType::QuitRequested;
    application.OnEvent(event);
    quit = quit || cancelled_quits == cancelled_before;
    return cancelled_quits == cancelled_before;
}

application::ServiceFactory JournalledServices(Journal& journal, SessionScript& script,
                                               const std::filesystem::path& data_directory) {
    application::ServiceFactory factory;
    // The journal and the script are captured by reference, so the session made here writes
    // straight into the test's objects.
    factory.make_session = [&journal, &script](application::ScenePresenter&) {
        return std::make_unique<JournalSession>(journal, script);
    };
    factory.make_interface = [&journal, &script] { return std::make_unique<JournalInterface>(journal, script); };
    // Scripting fails on purpose after its journal entry, so each start that gets this far reports
    // "no Python here".
    factory.start_scripting = [&journal]() -> std::expected<std::unique_ptr<application::ScriptRuntime>, std::string> {
        journal.push_back("scripting.Start");
        return std::unexpected(std::string("no Python here"));
    };
    factory.create_statistics = [&journal](const application::UsageStatisticsSettings& settings) {
        journal.push_back("statistics.Create " + settings.settings_file.filename().string() + " " + settings.platform);
        return std::make_unique<JournalStatistics>(journal);
    };
    // The directory is captured by value, because the factory may be used after the caller's path
    // is gone. An empty path plays a machine without a data directory.
    factory.resolve_data_directory = [data_directory]() -> std::expected<std::filesystem::path, std::string> {
        if (data_directory.empty()) return std::unexpected(std::string("no place for data"));
        return data_directory;
    };
    return factory;
}

}  // namespace apptest
