// The application driven by a window double: start-up and shut-down order, what it
// leaves out for agents and snapshot runs, a session that cannot start, the event road
// (pointer-move merging, close requests) and snapshots frame by frame.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "AppDoubles.h"
#include "ProcessRunner.h"

namespace {

using apptest::FakeWindow;
using apptest::Journal;
using apptest::ReadFile;
using apptest::SessionScript;
using apptest::TempFolder;
using application::AppOptions;
using application::Application;
using application::InputEventKind;

// Restores the working directory however the test ends.
class WorkingDirectory {
public:
    // The old directory is stored in the initializer, before the body changes it.
    explicit WorkingDirectory(const std::filesystem::path& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Returns the text of each log line without its three bracketed fields, so tests can compare
// messages whatever the time and thread.
std::vector<std::string> LogMessages(const std::filesystem::path& log) {
    std::vector<std::string> messages;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        // "[date time] [level] [thread] message"
        std::size_t at = 0;
        // Each turn finds the next "] ". In "[d t] [info] [7] ready" the finds are at 4, 11 and
        // 15, and the text starts at 17. The npos check stops the search on a line with fewer
        // fields, since adding one to npos would start again at 0; such a line is kept whole.
        for (int i = 0; i < 3 && at != std::string::npos; ++i) at = line.find("] ", at + 1);
        messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return messages;
}

// Position and delta are given separately and need not agree, so a test can choose each freely.
window::Event Move(float x, float y, float dx, float dy) {
    window::Event event;
    event.type = window::EventType::MouseMove;
    event.mouse_x = x;
    event.mouse_y = y;
    event.mouse_dx = dx;
    event.mouse_dy = dy;
    return event;
}

// Compares the whole journal, so an extra, missing or moved call fails the test as well as a wrong
// one.
TEST(ApplicationLifecycle, ServicesStartAndStopInOrder) {
    TempFolder folder;
    Journal journal;
    SessionScript script;
    FakeWindow window;
    {
        // The inner block destroys the application before the journal is compared, so a second
        // shutdown from its destructor would show up.
        Application application(AppOptions{}, apptest::JournalledServices(journal, script, folder.Path()));
        application.Init(window);
        EXPECT_TRUE(application.IsInitialized());
        EXPECT_TRUE(application.HasUsageStatistics());
        for (int i = 0; i < 3; ++i) window.Frame(application);
        application.Cleanup();
        EXPECT_EQ(application.ExitCode(), 0);
    }
    // The interface comes up first and goes down last. The session starts after the interface and
    // the statistics, and stops before both. Scripting starts only once the session is up. One
    // Update stands for each of the three frames.
    const Journal expected = {
        "interface.Initialize imgui.ini",
        "statistics.Create analytics.txt linux",
        "interface.SetUsageStatisticsEnabled",
        "session.Initialize",
        "scripting.Start",
        "session.Update",
        "session.Update",
        "session.Update",
        "session.Shutdown",
        "statistics.Shutdown",
        "interface.Shutdown",
    };
    EXPECT_EQ(journal, expected);
    // The failed scripting start is reported as an error but ends nothing: the frames still ran
    // and the exit code was 0.
    EXPECT_EQ(script.errors, std::vector<std::string>{"no Python here"});
    EXPECT_GT(window.icon_width, 0);

    const auto messages = LogMessages(folder / "zeltrav.log");
    ASSERT_GE(messages.size(), 2u);
    // The logger's own messages frame the log, so everything else the run logged lies between
    // them.
    EXPECT_EQ(messages.front(), "Application logger initialized.");
    EXPECT_EQ(messages.back(), "Shutting down the application logger.");
}

TEST(ApplicationLifecycle, UsageStatisticsOnlyForInteractiveRunsWithADataDirectory) {
    TempFolder folder;
    struct Case {
        const char* name;
        bool mcp;
        bool snapshot;
        bool data_directory;
    };
    // Each case changes one condition from an ordinary interactive run, and each one alone must
    // keep the statistics away.
    for (const Case c : {Case{"agent run", true, false, true}, Case{"snapshot run", false, true, true},
                         Case{"no data directory", false, false, false}}) {
        SCOPED_TRACE(c.name);
        // Declared before the directory guard, so the working directory is restored before this
        // folder is removed.
        TempFolder run_folder;
        // Without a data directory the log goes to the working directory, so each run gets its own
        // instead of writing where the tests were started.
        WorkingDirectory cwd(run_folder.Path());
        Journal journal;
        SessionScript script;
        FakeWindow window;
        AppOptions options;
        options.mcp = c.mcp;
        if (c.snapshot) options.snapshots.push_back({folder / "v.png", application::SnapshotKind::Viewport, true});
        // An empty path makes the directory service fail with "no place for data".
        Application application(std::move(options),
                                apptest::JournalledServices(journal, script, c.data_directory ? folder.Path() : ""));
        application.Init(window);
        EXPECT_FALSE(application.HasUsageStatistics());
        // The prefix matches creation and shutdown of the statistics service. The interface's own
        // SetUsageStatisticsEnabled entry does not start with it.
        EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                                [](const std::string& entry) { return entry.starts_with("statistics."); }),
                  0);
        application.Cleanup();
        if (!c.data_directory) {
            const auto messages = LogMessages(run_folder / "zeltrav.log");
            ASSERT_GE(messages.size(), 2u);
            // The notice comes second, right after the logger's own first message, and carries the
            // reason given by the service.
            EXPECT_EQ(messages[1], "Writing logs and layout to the working directory: no place for data");
        }
    }
}

TEST(ApplicationLifecycle, SessionThatCannotStartEndsTheRunWithCodeOne) {
    TempFolder folder;
    Journal journal;
    SessionScript script;
    script.fail_initialize = true;
    FakeWindow window;
    Application application(AppOptions{}, apptest::JournalledServices(journal, script, folder.Path()));
    application.Init(window);
    // A failed start asks the window to quit at once rather than throwing or ending the process.
    EXPECT_TRUE(window.quit);
    EXPECT_FALSE(application.IsInitialized());
    // A window loop may still run a frame after the quit. That frame and Cleanup must cope with a
    // session that never started, and the counts below show that the frame did not update it.
    window.Frame(application);
    application.Cleanup();
    EXPECT_EQ(application.ExitCode(), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "session.Update"), 0);
    // Scripting comes after the session in start-up, so it must not be reached.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "scripting.Start"), 0);
    const auto messages = LogMessages(folder / "zeltrav.log");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Could not initialize document session: the presenter refused the scene"),
              messages.end());
}

using apptest::ApplicationFixture;

// Starts an ordinary run without an agent. The start-up error "no Python here" is left in the
// script, so a test that compares the errors must expect it first.
class ApplicationEvents : public ApplicationFixture {
protected:
    void SetUp() override { Start(AppOptions{}); }
};

TEST_F(ApplicationEvents, PointerMovesBetweenFramesArriveAsOneMove) {
    application_->OnEvent(Move(10, 10, 1, 2));
    application_->OnEvent(Move(20, 15, 3, 4));
    application_->OnEvent(Move(30, 40, 5, -1));
    // A move is held back when it arrives; the next frame delivers it.
    EXPECT_TRUE(script_.inputs.empty());
    window_.Frame(*application_);
    ASSERT_EQ(script_.inputs.size(), 1u);
    EXPECT_EQ(script_.inputs[0].kind, InputEventKind::kPointerMove);
    // The merged move carries the last position, not the first or an average.
    EXPECT_EQ(script_.inputs[0].position, (cgmath::Point2<float>{30, 40}));
    // The second frame shows that the held move was cleared when it was delivered and is not sent
    // again.
    window_.Frame(*application_);
    EXPECT_EQ(script_.inputs.size(), 1u);
}

TEST_F(ApplicationEvents, KeyBetweenMovesComesAfterTheFirstMove) {
    window::Event key;
    key.type = window::EventType::KeyDown;
    key.key_code = 'G';
    application_->OnEvent(Move(10, 10, 1, 1));
    application_->OnEvent(Move(12, 10, 2, 0));
    application_->OnEvent(key);
    application_->OnEvent(Move(14, 11, 2, 1));
    window_.Frame(*application_);
    // Four events become three inputs. The first two moves merge into one at (12, 10), the key
    // sends that move ahead of itself, and the last move waits for the frame. Without this order
    // the key would act at an old pointer position.
    ASSERT_EQ(script_.inputs.size(), 3u);
    EXPECT_EQ(script_.inputs[0].kind, InputEventKind::kPointerMove);
    EXPECT_EQ(script_.inputs[0].position, (cgmath::Point2<float>{12, 10}));
    EXPECT_EQ(script_.inputs[1].kind, InputEventKind::kKeyDown);
    EXPECT_EQ(script_.inputs[1].key, application::InputKey::kG);
    EXPECT_EQ(script_.inputs[2].kind, InputEventKind::kPointerMove);
    EXPECT_EQ(script_.inputs[2].position, (cgmath::Point2<float>{14, 11}));
}

TEST_F(ApplicationEvents, ToolThatWantsEveryMoveGetsEachOne) {
    // No frame runs in this test: with this wish set, a move goes to the session straight from
    // OnEvent.
    script_.wants_every_move = true;
    application_->OnEvent(Move(10, 10, 1, 1));
    application_->OnEvent(Move(12, 10, 2, 0));
    EXPECT_EQ(script_.inputs.size(), 2u);
}

TEST_F(ApplicationEvents, CursorFollowsEveryEventThatReachesTheInterfaceOrTheViewport) {
    window::Event key;
    key.type = window::EventType::KeyDown;
    key.key_code = 'A';
    window::Event resize;
    resize.type = window::EventType::Resized;
    struct Case {
        const char* name;
        window::Event event;
        bool consumed;
        std::size_t inputs;
        int cursor_updates;
    };
    // A key updates the cursor once whether the interface keeps it or the session gets it. A
    // resize goes to neither as input and leaves the cursor alone.
    const std::vector<Case> cases = {
        {"key kept by the interface", key, true, 0, 1},
        {"key for the viewport", key, false, 1, 1},
        {"resize", resize, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input list and the counter are emptied for each case, so the expected numbers belong
        // to one event.
        script_.inputs.clear();
        script_.cursor_updates = 0;
        script_.interface_consumes = c.consumed;
        application_->OnEvent(c.event);
        EXPECT_EQ(script_.inputs.size(), c.inputs);
        EXPECT_EQ(script_.cursor_updates, c.cursor_updates);
    }
}

TEST_F(ApplicationEvents, CloseWithUnsavedChangesIsRefusedUntilAnswered) {
    script_.modified = true;
    EXPECT_FALSE(window_.Close(*application_));
    EXPECT_TRUE(application_->QuitPending());
    // Held input is released when the close is refused.
    ASSERT_FALSE(script_.inputs.empty());
    // Key and button releases may go to the question instead of the tool, so the session is told
    // of a lost focus as its last input.
    EXPECT_EQ(script_.inputs.back().kind, InputEventKind::kFocusLost);
    script_.modified = false;
    EXPECT_FALSE(window_.Close(*application_));  // still pending: asked, not answered
    EXPECT_FALSE(window_.quit);
}

TEST_F(ApplicationEvents, CloseOfAnUnmodifiedDocumentGoesThrough) {
    EXPECT_TRUE(window_.Close(*application_));
    EXPECT_FALSE(application_->QuitPending());
}

TEST_F(ApplicationEvents, FileDialogChoicesWriteImagesAndStartOpens) {
    // In order: a name without an extension gets ".png", ".PNG" is accepted as it is, ".jpg" is
    // refused with an error, and a dialog without a choice does nothing. Then one path is opened
    // and one imported, and the session double refuses both.
    script_.dialog_results = {
        {3, folder_ / "out"},
        {3, folder_ / "a.PNG"},
        {3, folder_ / "a.jpg"},
        {3, std::nullopt},
        {0, std::filesystem::path("models/house.skp")},
        {2, std::filesystem::path("models/barn.skp")},
    };
    // The interface gives out one result per frame, so the six results need six frames; an image
    // is written in a later frame than the one that took its name.
    for (int i = 0; i < 7; ++i) window_.Frame(*application_);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "out.png"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "a.PNG"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "a.jpg"));
    EXPECT_FALSE(window_.quit);  // images asked for in the window do not end the run
    // The order matters here: the start-up error comes first, then one error for each choice that
    // failed, in the order the dialogs ended. The dialog without a choice adds none.
    EXPECT_EQ(script_.errors, (std::vector<std::string>{"no Python here", "Image output must use the .png extension.",
                                                        "cannot open", "cannot import"}));
    EXPECT_EQ(script_.opened, std::vector<std::filesystem::path>{"models/house.skp"});
    EXPECT_EQ(script_.imported, std::vector<std::filesystem::path>{"models/barn.skp"});
    // The folder of the image choices is still the remembered one, although an open and an import
    // under "models" came after them.
    EXPECT_EQ(application_->LastDialogFolder(), folder_.Path());
}

TEST_F(ApplicationEvents, ExportedImageIsQueuedUnderItsCompletedName) {
    script_.dialog_results = {{3, std::filesystem::path("out")}, {3, std::filesystem::path("a.PNG")}};
    // A single frame takes only the first of the two results and leaves its request in the queue,
    // so the completed name can be read before a capture happens.
    window_.Frame(*application_);
    ASSERT_EQ(application_->SnapshotQueue().size(), 1u);
    EXPECT_EQ(application_->SnapshotQueue().front(),
              (application::SnapshotRequest{"out.png", application::SnapshotKind::Viewport, false}));
}

// An agent's answer waits for a frame without a snapshot; a capture that cannot be made
// fails the call.
class ApplicationAgent : public ApplicationFixture {
protected:
    void StartWithAgent(std::vector<application::SnapshotRequest> snapshots) {
        AppOptions options;
        options.mcp = true;
        options.snapshots = std::move(snapshots);
        auto agent = std::make_unique<apptest::RecordingAgent>();
        // The pointer is taken before ownership passes to the application, and is good only as
        // long as the application keeps the agent.
        agent_ = agent.get();
        Start(std::move(options), std::move(agent));
    }

    apptest::RecordingAgent* agent_ = nullptr;
};

TEST_F(ApplicationAgent, DueSnapshotPostponesTheAnswer) {
    // Each snapshot takes a frame of its own: the first two frames serve the viewport and
    // interface requests, and the third is the first one free for the agent's picture.
    StartWithAgent({{folder_ / "v.png", application::SnapshotKind::Viewport, false},
           {folder_ / "w.png", application::SnapshotKind::Interface, false}});
    agent_->call_open = true;
    agent_->wants_screenshot = true;
    window_.Frame(*application_);
    EXPECT_TRUE(agent_->answers.empty());
    window_.Frame(*application_);
    EXPECT_TRUE(agent_->answers.empty());
    window_.Frame(*application_);
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"picture"});
    // The double closed the call when it was answered, so it has to be opened again. With no
    // snapshot left, the answer comes in the very next frame, the fourth.
    agent_->call_open = true;
    agent_->wants_screenshot = false;
    window_.Frame(*application_);
    // The frame number counts every frame since the start, including those in which the answer had
    // to wait.
    EXPECT_EQ(agent_->answers.back(), "answered at frame 4");
}

TEST_F(ApplicationAgent, WhileALoadRunsNothingIsCapturedOrAnsweredAndInputIsHeld) {
    const auto png = folder_ / "v.png";
    // The queued snapshot and the open call are both ready to be served, so only the load can be
    // holding them back.
    StartWithAgent({{png, application::SnapshotKind::Viewport, false}});
    script_.loading = true;
    agent_->call_open = true;
    window::Event key;
    key.type = window::EventType::KeyDown;
    key.key_code = 'A';
    application_->OnEvent(key);
    for (int i = 0; i < 3; ++i) window_.Frame(*application_);
    EXPECT_FALSE(std::filesystem::exists(png));
    // The request stays in the queue during the load instead of being dropped or captured
    // half-way.
    EXPECT_EQ(application_->SnapshotQueue().size(), 1u);
    EXPECT_TRUE(agent_->answers.empty());
    // The key still reaches the session, but with mouse and keyboard both marked as taken, which
    // tells it not to act on the input.
    ASSERT_EQ(script_.captures.size(), 1u);
    EXPECT_TRUE(script_.captures[0].mouse);
    EXPECT_TRUE(script_.captures[0].keyboard);

    script_.loading = false;
    // The fourth frame is the first without a load. It writes the snapshot, and the answer waits
    // once more because a snapshot has priority.
    window_.Frame(*application_);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_TRUE(agent_->answers.empty());
    window_.Frame(*application_);
    // Three frames of loading, one for the snapshot and one for the answer make five.
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"answered at frame 5"});
}

// An agent's quit once ended the program in the same frame, throwing unsaved changes
// away. Over unsaved changes it now raises the question File > Exit asks, and the agent
// is told the question waits; without changes it quits at once.
TEST_F(ApplicationAgent, AQuitOverUnsavedChangesAsksFirst) {
    StartWithAgent({});
    script_.modified = true;
    agent_->quit_requested = true;
    window_.Frame(*application_);
    EXPECT_FALSE(window_.quit);
    EXPECT_TRUE(application_->QuitPending());
    // The agent is answered in the same frame instead of being kept waiting until the user
    // decides.
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"quit waits for the question"});
    // One more frame is run so that the drawn state can be read with the question in it.
    window_.Frame(*application_);
    EXPECT_TRUE(script_.drawn_state.unsaved_changes_question);
    EXPECT_FALSE(window_.quit);

    // The answer is given directly, without a frame, and the quit must follow within this call.
    application_->ApplyUiCommand(UiCommand{
        UnsavedChangesAnswerCommand{application::UnsavedChangesAnswer::kDiscard}});
    EXPECT_TRUE(window_.quit);
    // Discarding must not save on the way out.
    EXPECT_TRUE(script_.saved.empty());
}

TEST_F(ApplicationAgent, AQuitWithoutChangesEndsAtOnce) {
    StartWithAgent({});
    agent_->quit_requested = true;
    window_.Frame(*application_);
    EXPECT_TRUE(window_.quit);
    EXPECT_FALSE(application_->QuitPending());
    // With nothing to lose there is no question, and the agent hears "quit ok" in the frame that
    // quits.
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"quit ok"});
}

TEST_F(ApplicationAgent, CaptureThatCannotBePreparedFailsTheCall) {
    StartWithAgent({});
    // An empty framebuffer cannot be captured, so the failure arises while the capture is being
    // prepared, before any pixels are read.
    window_.framebuffer = {0, 0};
    agent_->call_open = true;
    agent_->wants_screenshot = true;
    window_.Frame(*application_);
    // The call gets an answer although no picture exists; otherwise the agent would wait for it
    // without end.
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"failed: could not prepare the framebuffer capture"});
    ASSERT_FALSE(script_.errors.empty());
    // The detailed cause goes to the session's errors, while the agent gets the shorter text
    // above.
    EXPECT_EQ(script_.errors.back(), "Could not prepare snapshot: snapshot dimensions and sample count must be positive");
}

// Builds the report of a tool that handled the input. A point always comes with an inference name,
// so a test can expect both or neither; an input no tool handled is written as a plain `{}`
// instead.
application::InputReport ToolReport(bool committed, std::optional<cgmath::Point3<double>> point = std::nullopt) {
    application::InputReport report;
    report.handled = true;
    report.committed = committed;
    if (point) {
        report.inferences = {"endpoint"};
        report.model_point = *point;
        report.has_point = true;
    }
    return report;
}

// A click as three events: move, press and release. The agent hands out one per frame, so a call
// made of them is due for its answer in the third frame.
std::deque<application::AgentInputEvent> ClickEvents() {
    application::AgentInputEvent move;  // type 0
    application::AgentInputEvent press;
    press.type = 1;
    application::AgentInputEvent release;
    release.type = 2;
    return {move, press, release};
}

// Answers told the session's last tool input, whatever call it came from: a menu click
// right after a Move answered "committed", and shortcuts the interface took (Ctrl+Z) or a
// tool's later key release answered "handled: false". Each call now reports its own
// events: the tool's reports added up, the interface's share, and its commands.
TEST_F(ApplicationAgent, EachCallReportsWhatItsOwnInputCameTo) {
    StartWithAgent({});
    // `reports` is matched to the events by position, so a case lists three of them, with `{}`
    // where no tool handled the event.
    struct Case {
        const char* name;
        std::vector<application::InputReport> reports;  // one per event, in order
        bool interface_keeps = false;                   // the interface keeps every event
        bool command = false;  // the interface gives a command in the frame of the last event
        bool handled, committed;
        std::optional<cgmath::Point3<double>> point;
    };
    // In the first case the point comes from the move and the commit from the release, so the
    // answer holds (1, 2, 3) and committed. In the last case a second point replaces the first and
    // the empty third report does not erase it, which gives (5, 0, 0). A click the interface
    // keeps, or an event that leads to a command, counts as handled without being committed.
    const Case cases[] = {
        {"a tool's click that commits", {ToolReport(false, {{1, 2, 3}}), ToolReport(false), ToolReport(true)},
         false, false, true, true, {{1, 2, 3}}},
        {"a menu click after the commit", {{}, {}, {}}, true, true, true, false, std::nullopt},
        {"a shortcut whose last release no tool handles", {{}, {}, {}}, false, true, true, false, std::nullopt},
        {"nothing took it", {{}, {}, {}}, false, false, false, false, std::nullopt},
        {"the tool's point is its last one", {ToolReport(false, {{1, 0, 0}}), ToolReport(false, {{5, 0, 0}}), {}},
         false, false, true, false, {{5, 0, 0}}},
    };
    std::size_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sequence number marks a new call; events carry it, which lets the application tell
        // this call's input from the last one's.
        ++agent_->call;
        agent_->call_open = true;
        agent_->events = ClickEvents();
        // Replaces the whole queue, so reports that a former case did not use up cannot reach this
        // one.
        script_.input_reports.assign(c.reports.begin(), c.reports.end());
        script_.interface_consumes = c.interface_keeps;
        window_.Frame(*application_);
        window_.Frame(*application_);
        // Set just before the third frame, so the command falls in the frame that also delivers
        // the last event.
        if (c.command) script_.frame_commands = {UiCommand{UndoCommand{}}};
        window_.Frame(*application_);
        if (c.command) {
            // The command is applied after the frame of the last event: the answer waits a
            // frame to tell and show it.
            EXPECT_EQ(agent_->results.size(), answered);
            window_.Frame(*application_);
        }
        // Raises the expected count before comparing, so exactly one answer per case is accepted.
        ASSERT_EQ(agent_->results.size(), ++answered);
        const application::AgentInputResult& result = agent_->results.back();
        EXPECT_EQ(result.handled, c.handled);
        EXPECT_EQ(result.committed, c.committed);
        EXPECT_EQ(result.model_point, c.point);
        // Names are present exactly when a point is, as ToolReport sets them together.
        EXPECT_EQ(result.inference_names.empty(), !c.point);
    }
    script_.interface_consumes = false;

    // A screenshot tells nothing of input, even right after a committing call.
    agent_->call_open = true;
    agent_->events = ClickEvents();
    script_.input_reports = {ToolReport(false, {{1, 1, 1}}), ToolReport(false), ToolReport(true)};
    for (int i = 0; i < 3; ++i) window_.Frame(*application_);
    ASSERT_TRUE(agent_->results.back().committed);
    // This call has no events and is due at once, so a single frame answers it. The committing
    // report of the click before it must not leak into the picture's result.
    ++agent_->call;
    agent_->call_open = true;
    agent_->wants_screenshot = true;
    agent_->screenshot_call = true;
    window_.Frame(*application_);
    const application::AgentInputResult& screenshot = agent_->results.back();
    EXPECT_FALSE(screenshot.handled);
    EXPECT_FALSE(screenshot.committed);
    EXPECT_TRUE(screenshot.inference_names.empty());
    EXPECT_FALSE(screenshot.model_point);
    // The picture belongs to the frame that was just drawn, not to the one in which the click was
    // answered.
    EXPECT_EQ(screenshot.rendered_frame, agent_->frames);
}

// A tool or command that refused during a call was told only as "handled: false"; the
// refusal's text now answers the call as its error.
TEST_F(ApplicationAgent, ARefusalInACallsFramesFailsItWithTheRefusal) {
    StartWithAgent({});
    // The index is taken from the command type itself, so the test does not depend on its place in
    // the list.
    script_.failing = {UiCommand{UndoCommand{}}.index()};
    agent_->call_open = true;
    agent_->events = ClickEvents();
    window_.Frame(*application_);
    // The refusal falls in the second of three frames, so it has to be remembered until the call
    // is due in the third.
    script_.frame_commands = {UiCommand{UndoCommand{}}};
    window_.Frame(*application_);
    window_.Frame(*application_);
    // Comparing the whole list also shows that the failed call did not get a second, ordinary
    // answer.
    EXPECT_EQ(agent_->answers, std::vector<std::string>{"failed: refused " + std::to_string(UiCommand{UndoCommand{}}.index())});

    // The next call starts afresh.
    ++agent_->call;
    agent_->call_open = true;
    // The undo is still listed as failing, but this call gives no command, so only a remembered
    // refusal could fail it.
    agent_->events = ClickEvents();
    for (int i = 0; i < 3; ++i) window_.Frame(*application_);
    ASSERT_EQ(agent_->answers.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the answer and leaves the frame number open.
    EXPECT_EQ(agent_->answers.back().rfind("answered at frame", 0), 0u) << agent_->answers.back();
}

// Snapshots through the real renderer and the empty-model session.
class ApplicationSnapshots : public testing::Test {
protected:
    // Only the data directory is replaced, to keep the log and layout in the test's folder; the
    // other services stay at the factory's defaults. The service captures the fixture, which
    // outlives an application that is local to a test.
    Application Make(std::vector<application::SnapshotRequest> snapshots) {
        AppOptions options;
        options.snapshots = std::move(snapshots);
        application::ServiceFactory factory;
        factory.resolve_data_directory = [this]() -> std::expected<std::filesystem::path, std::string> {
            return folder_.Path();
        };
        return Application(std::move(options), std::move(factory));
    }
    TempFolder folder_;
    FakeWindow window_;
};

TEST_F(ApplicationSnapshots, EachSnapshotIsWrittenOnItsOwnFrameAndTheLastEndsTheRun) {
    const auto viewport = folder_ / "v.png";
    const auto interface = folder_ / "u.png";
    // Both requests may end the run, yet the run must go on until the queue is empty: the first
    // leaves one request waiting, and the second ends it.
    Application application = Make({{viewport, application::SnapshotKind::Viewport, true},
                                    {interface, application::SnapshotKind::Interface, true}});
    application.Init(window_);
    window_.Frame(application);
    EXPECT_TRUE(std::filesystem::exists(viewport));
    // The second file must still be missing here, which shows that a frame serves one request and
    // not the whole queue.
    EXPECT_FALSE(std::filesystem::exists(interface));
    EXPECT_FALSE(window_.quit);
    EXPECT_EQ(application.SnapshotQueue().size(), 1u);
    window_.Frame(application);
    EXPECT_TRUE(std::filesystem::exists(interface));
    EXPECT_TRUE(window_.quit);
    application.Cleanup();
    EXPECT_EQ(application.ExitCode(), 0);
}

TEST_F(ApplicationSnapshots, SnapshotThatCannotBeWrittenIsReportedAndFailsTheRun) {
    // The parent folder does not exist, so the capture can be drawn but its file cannot be
    // written.
    Application application = Make({{"/nonexistent/v.png", application::SnapshotKind::Viewport, true}});
    application.Init(window_);
    window_.Frame(application);
    EXPECT_TRUE(window_.quit);
    // The failed request is removed and not tried again, which lets the run end instead of
    // repeating the same error each frame.
    EXPECT_TRUE(application.SnapshotQueue().empty());
    EXPECT_EQ(application.Session().LastError(),
              "Could not capture snapshot '/nonexistent/v.png': snapshot parent directory does not exist: /nonexistent");
    application.Cleanup();
    // The window quits as it does after a good snapshot, so the exit code is what tells a calling
    // script of the failure.
    EXPECT_EQ(application.ExitCode(), 1);
}

}  // namespace
