// The runtime under a frame simulator: each frame runs PollInput, NextInputEvent(960, 640),
// TakeQuitRequest, ResultDue / ResultNeedsScreenshot, AdvanceFrame and the completion of
// a due call, as the application's frame loop does, with a simulated agent on the streams.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/Runtime.h"

namespace {

using nlohmann::json;
using mcp::InputEvent;
using mcp::InputEventType;

struct FrameResult {
    std::optional<InputEvent> event;
    bool quit = false;
    std::vector<json> answers;  // written during this frame
};

class Simulator {
public:
    Simulator() {
        mcp::detail::Streams streams;
        streams.writer = [this](std::string_view line) {
            EXPECT_EQ(line.back(), '\n');
            written_.push_back(json::parse(line));
        };
        streams.read = [this]() -> mcp::detail::ReadResult {
            if (chunks_.empty()) return {{}, input_closed_};
            std::string bytes = std::move(chunks_.front());
            chunks_.pop_front();
            return {std::move(bytes), false};
        };
        streams.close_output = [this] { ++output_closes; };
        runtime = std::make_unique<mcp::Runtime>(std::move(streams));
    }

    // One tools/call request with the given id.
    void Call(int id, const std::string& tool, const std::string& arguments = "{}") {
        Send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
             tool + R"(","arguments":)" + arguments + "}}\n");
    }
    void Send(std::string bytes) { chunks_.push_back(std::move(bytes)); }
    void CloseInput() { input_closed_ = true; }
    const std::vector<json>& Written() const { return written_; }
    bool unsaved_changes = false;  // the application's answer to a quit: the question waits

    FrameResult Frame() {
        FrameResult result;
        const std::size_t before = written_.size();
        runtime->PollInput();
        result.event = runtime->NextInputEvent(960, 640);
        result.quit = runtime->TakeQuitRequest();
        if (result.quit) runtime->AnswerQuit(unsaved_changes);
        const bool due = runtime->ResultDue();
        const bool screenshot = runtime->ResultNeedsScreenshot();
        runtime->AdvanceFrame();
        if (due) {
            mcp::InputReport report;
            report.rendered_frame = runtime->FrameNumber();
            if (!screenshot) {
                runtime->CompleteActiveCall(report);
            } else if (fail_next_capture) {
                runtime->FailActiveCall(*std::exchange(fail_next_capture, std::nullopt));
            } else {
                const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
                runtime->CompleteActiveCallWithScreenshot(png, report);
            }
        }
        result.answers.assign(written_.begin() + static_cast<std::ptrdiff_t>(before), written_.end());
        return result;
    }

    // Frames until the call with `id` is answered (at most `limit`), with every event.
    std::vector<InputEvent> RunUntilAnswered(int id, json& answer, int limit = 10000) {
        std::vector<InputEvent> events;
        for (int i = 0; i < limit; ++i) {
            FrameResult frame = Frame();
            if (frame.event) events.push_back(*frame.event);
            for (json& a : frame.answers) {
                if (a["id"] == id) {
                    answer = a;
                    return events;
                }
            }
        }
        ADD_FAILURE() << "call " << id << " not answered";
        return events;
    }

    std::unique_ptr<mcp::Runtime> runtime;
    std::optional<std::string> fail_next_capture;
    int output_closes = 0;

private:
    std::deque<std::string> chunks_;
    bool input_closed_ = false;
    std::vector<json> written_;
};

std::string Text(const json& answer) { return answer["result"]["content"][0].value("text", ""); }
bool IsError(const json& answer) { return answer["result"].value("isError", false); }
std::uint64_t RenderedFrame(const json& answer) { return answer["result"]["structuredContent"]["rendered_frame"]; }

TEST(RuntimeFrames, AClickTakesThreeFramesAndIsAnsweredInTheLast) {
    Simulator s;
    s.Frame();
    s.Frame();
    const std::uint64_t start = s.runtime->FrameNumber();
    s.Call(1, "mouse_click", R"({"x":10,"y":20})");
    const FrameResult move = s.Frame();
    const FrameResult down = s.Frame();
    const FrameResult up = s.Frame();
    ASSERT_TRUE(move.event && down.event && up.event);
    EXPECT_EQ(move.event->type, InputEventType::kPointerMove);
    EXPECT_EQ(move.event->delta, (cgmath::Point2<float>{10, 20}));
    EXPECT_EQ(move.event->modifiers, 0u);
    EXPECT_EQ(down.event->type, InputEventType::kButtonDown);
    EXPECT_EQ(down.event->delta, (cgmath::Point2<float>{0, 0}));
    EXPECT_EQ(down.event->modifiers, mcp::modifier::kLeftButton);
    EXPECT_EQ(up.event->type, InputEventType::kButtonUp);
    EXPECT_EQ(up.event->modifiers, 0u);
    EXPECT_TRUE(move.answers.empty());
    EXPECT_TRUE(down.answers.empty());
    ASSERT_EQ(up.answers.size(), 1u);
    EXPECT_EQ(up.answers[0]["result"]["content"][0]["type"], "image");
    EXPECT_EQ(RenderedFrame(up.answers[0]), start + 3);
    EXPECT_EQ(s.runtime->PointerPosition(), (cgmath::Point2<float>{10, 20}));
}

TEST(RuntimeFrames, AScreenshotWhileIdleIsAnsweredInTheFrameItStarts) {
    Simulator s;
    s.Frame();
    const std::uint64_t start = s.runtime->FrameNumber();
    s.Call(1, "screenshot");
    s.runtime->PollInput();
    EXPECT_FALSE(s.runtime->NextInputEvent(960, 640));
    EXPECT_TRUE(s.runtime->ResultDue());
    EXPECT_TRUE(s.runtime->ResultNeedsScreenshot());
    EXPECT_EQ(s.runtime->ActiveCall()->kind, mcp::ToolKind::kScreenshot);
    s.runtime->AdvanceFrame();
    mcp::InputReport report;
    report.rendered_frame = s.runtime->FrameNumber();
    const std::uint8_t png[] = {1};
    s.runtime->CompleteActiveCallWithScreenshot(png, report);
    const FrameResult after = s.Frame();
    ASSERT_TRUE(after.answers.empty());
    EXPECT_EQ(report.rendered_frame, start + 1);
    EXPECT_FALSE(s.runtime->ActiveCall());
}

TEST(RuntimeFrames, CallsOfOneReadRunOneAfterTheOther) {
    Simulator s;
    s.Send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":1,"y":1,"capture":false}}})"
           "\n"
           R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"screenshot"}})"
           "\n");
    const FrameResult first = s.Frame();
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0]["id"], 1);
    EXPECT_EQ(Text(first.answers[0]), "ok");
    EXPECT_EQ(first.answers[0]["result"]["structuredContent"]["rendered_frame"], 1);
    const FrameResult second = s.Frame();
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0]["id"], 2);
    EXPECT_EQ(RenderedFrame(second.answers[0]), 2u);
}

TEST(RuntimeFrames, AFailedCheckIsAnsweredAtOnceAndTheNextCallStartsInTheFollowingFrame) {
    Simulator s;
    s.Call(1, "mouse_move", R"({"x":960,"y":0})");
    s.Call(2, "mouse_move", R"({"x":959.5,"y":0,"capture":false})");
    s.Call(3, "type_text", R"({"text":"","capture":false})");
    s.Call(4, "key", R"({"key":"ß"})");
    const FrameResult first = s.Frame();
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_TRUE(IsError(first.answers[0]));
    EXPECT_EQ(Text(first.answers[0]), "coordinates are outside the framebuffer");
    EXPECT_FALSE(first.event);
    const FrameResult second = s.Frame();
    ASSERT_TRUE(second.event);
    EXPECT_EQ(second.event->position.x, 959.5f);
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0]["id"], 2);
    const FrameResult third = s.Frame();  // empty text: answered in the frame it starts
    EXPECT_FALSE(third.event);
    ASSERT_EQ(third.answers.size(), 1u);
    EXPECT_EQ(Text(third.answers[0]), "ok");
    const FrameResult fourth = s.Frame();
    ASSERT_EQ(fourth.answers.size(), 1u);
    EXPECT_EQ(Text(fourth.answers[0]), "unsupported key: ß");
}

TEST(RuntimeControl, TakingControlMidDragDropsTheRestAndKeepsScreenshots) {
    Simulator s;
    s.Call(1, "mouse_drag", R"({"from_x":0,"from_y":0,"to_x":100,"to_y":0})");
    s.Call(2, "mouse_move", R"({"x":5,"y":5})");
    s.Call(3, "screenshot");
    s.Call(4, "quit");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.Frame().event);  // move, press, three steps
    EXPECT_NE(s.runtime->LastPointerPosition().x, 0.0f);
    const std::size_t before = s.Written().size();
    s.runtime->TakeControl();
    EXPECT_TRUE(s.runtime->UserHasControl());
    const std::vector<json> taken(s.Written().begin() + static_cast<std::ptrdiff_t>(before), s.Written().end());
    ASSERT_EQ(taken.size(), 3u);
    const int ids[] = {1, 2, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i]["id"], ids[i]);
        EXPECT_TRUE(IsError(taken[i]));
        EXPECT_EQ(Text(taken[i]), "user took control; an action may have partially executed");
    }
    const FrameResult next = s.Frame();
    EXPECT_FALSE(next.event);  // no release is queued: the held button is forgotten
    ASSERT_EQ(next.answers.size(), 1u);
    EXPECT_EQ(next.answers[0]["id"], 3);
    EXPECT_EQ(next.answers[0]["result"]["content"][0]["type"], "image");

    s.Call(5, "mouse_move", R"({"x":5,"y":5})");
    s.Call(6, "quit");
    s.runtime->TakeControl();  // already the user's: changes nothing
    const FrameResult refused = s.Frame();
    ASSERT_EQ(refused.answers.size(), 2u);
    for (const json& answer : refused.answers) {
        EXPECT_EQ(Text(answer), "user has control; return control to the agent before sending input");
    }
    EXPECT_FALSE(refused.quit);
    EXPECT_FALSE(refused.event);

    s.runtime->ReturnControl();
    EXPECT_FALSE(s.runtime->UserHasControl());
    s.Call(7, "mouse_move", R"({"x":6,"y":6,"capture":false})");
    json moved;
    const auto events = s.RunUntilAnswered(7, moved);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].modifiers, 0u);
    EXPECT_EQ(Text(moved), "ok");
}

TEST(RuntimeControl, AnswersGivenWhenTheUserTakesControl) {
    Simulator s;
    s.Call(1, "mouse_drag", R"({"from_x":0,"from_y":0,"to_x":100,"to_y":0})");
    s.Call(2, "screenshot");
    s.Call(3, "mouse_move", R"({"x":5,"y":5})");
    s.Call(4, "screenshot");
    for (int i = 0; i < 3; ++i) s.Frame();
    // Watch the writer through a frame that only takes control.
    s.runtime->TakeControl();
    const FrameResult frame = s.Frame();
    // The screenshot queued first is started and answered in this frame.
    ASSERT_EQ(frame.answers.size(), 1u);
    EXPECT_EQ(frame.answers[0]["id"], 2);
    EXPECT_EQ(frame.answers[0]["result"]["content"][0]["type"], "image");
    const FrameResult later = s.Frame();
    ASSERT_EQ(later.answers.size(), 1u);
    EXPECT_EQ(later.answers[0]["id"], 4);
}

TEST(RuntimeReleases, AFailedCaptureReleasesTheHeldButtonNextFrame) {
    Simulator s;
    s.Call(1, "mouse_button", R"({"x":4,"y":5,"button":"left","state":"down"})");
    s.fail_next_capture = "could not prepare the framebuffer capture";
    EXPECT_EQ(s.Frame().event->type, InputEventType::kPointerMove);
    const FrameResult down = s.Frame();
    EXPECT_EQ(down.event->type, InputEventType::kButtonDown);
    ASSERT_EQ(down.answers.size(), 1u);
    EXPECT_TRUE(IsError(down.answers[0]));
    EXPECT_EQ(Text(down.answers[0]), "could not prepare the framebuffer capture");
    EXPECT_FALSE(down.answers[0]["result"].contains("structuredContent"));
    const FrameResult release = s.Frame();
    ASSERT_TRUE(release.event);
    EXPECT_EQ(release.event->type, InputEventType::kButtonUp);
    EXPECT_EQ(release.event->button, mcp::MouseButton::kLeft);
    EXPECT_EQ(release.event->position, (cgmath::Point2<float>{4, 5}));
    EXPECT_EQ(release.event->modifiers, 0u);
}

TEST(RuntimeReleases, QuitIsAnsweredAtOnceAndReleasesWhatIsHeld) {
    Simulator s;
    s.Call(1, "mouse_button", R"({"x":4,"y":5,"button":"left","state":"down","capture":false})");
    s.Call(2, "key", R"({"key":"shift","state":"down","capture":false})");
    s.Call(3, "quit");
    json answer;
    s.RunUntilAnswered(2, answer);
    const std::uint64_t count = s.runtime->FrameNumber();
    const FrameResult quit = s.Frame();
    EXPECT_TRUE(quit.quit);
    ASSERT_EQ(quit.answers.size(), 1u);
    EXPECT_EQ(Text(quit.answers[0]), "ok");
    EXPECT_EQ(RenderedFrame(quit.answers[0]), count);
    ASSERT_TRUE(quit.event);
    EXPECT_EQ(quit.event->type, InputEventType::kButtonUp);
    EXPECT_EQ(quit.event->modifiers, mcp::modifier::kShift);
    const FrameResult shift = s.Frame();
    EXPECT_FALSE(shift.quit);
    ASSERT_TRUE(shift.event);
    EXPECT_EQ(shift.event->type, InputEventType::kKeyUp);
    EXPECT_EQ(shift.event->key, mcp::KeyCode::kShift);
    EXPECT_EQ(shift.event->modifiers, 0u);
    EXPECT_FALSE(s.Frame().event);
}

// With unsaved changes the application keeps the window open and asks; the agent's quit
// is answered at once, saying the question waits, not "ok" as if the program had ended.
TEST(RuntimeReleases, AQuitOverUnsavedChangesSaysTheQuestionWaits) {
    Simulator s;
    s.unsaved_changes = true;
    s.Call(1, "quit");
    const FrameResult quit = s.Frame();
    EXPECT_TRUE(quit.quit);
    ASSERT_EQ(quit.answers.size(), 1u);
    EXPECT_EQ(Text(quit.answers[0]), mcp::kQuitWaitsForQuestion);
    EXPECT_FALSE(quit.answers[0]["result"].contains("isError"));
    EXPECT_EQ(RenderedFrame(quit.answers[0]), 0u);
    // The agent goes on, for example with the clicks that answer the question.
    s.Call(2, "screenshot");
    json answer;
    s.RunUntilAnswered(2, answer);
    EXPECT_EQ(answer["result"]["content"][0]["type"], "image");
}

TEST(RuntimeShutdown, ReleasesEverythingAndFailsOpenCalls) {
    Simulator s;
    s.Call(1, "key", R"({"key":"super","state":"down","capture":false})");
    s.Call(2, "key", R"({"key":"control","state":"down","capture":false})");
    s.Call(3, "key", R"({"key":"shift","state":"down","capture":false})");
    s.Call(4, "mouse_button", R"({"x":4,"y":5,"button":"right","state":"down","capture":false})");
    s.Call(5, "mouse_button", R"({"x":4,"y":5,"button":"left","state":"down","capture":false})");
    s.Call(6, "mouse_button", R"({"x":4,"y":5,"button":"middle","state":"down","capture":false})");
    s.Call(7, "key", R"({"key":"alt","state":"down","capture":false})");
    json answer;
    s.RunUntilAnswered(7, answer);
    s.Call(8, "mouse_drag", R"({"from_x":0,"from_y":0,"to_x":100,"to_y":0})");
    s.Call(9, "screenshot");
    s.Frame();
    s.Frame();
    const auto releases = s.runtime->Shutdown();
    const std::vector<std::pair<InputEventType, std::uint32_t>> expected = {
        {InputEventType::kButtonUp, 0}, {InputEventType::kButtonUp, 1}, {InputEventType::kButtonUp, 2},
        {InputEventType::kKeyUp, 100},  {InputEventType::kKeyUp, 101},  {InputEventType::kKeyUp, 102},
        {InputEventType::kKeyUp, 103}};
    const std::uint32_t left_after[] = {0x6F, 0x2F, 0x0F, 0x0E, 0x0C, 0x08, 0x00};
    ASSERT_EQ(releases.size(), expected.size());
    for (std::size_t i = 0; i < releases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(releases[i].type, expected[i].first);
        const std::uint32_t which = releases[i].type == InputEventType::kButtonUp
                                        ? static_cast<std::uint32_t>(releases[i].button)
                                        : static_cast<std::uint32_t>(releases[i].key);
        EXPECT_EQ(which, expected[i].second);
        EXPECT_EQ(releases[i].modifiers, left_after[i]);
    }
    EXPECT_EQ(s.output_closes, 1);
    // Nothing is answered after shut-down.
    s.Call(10, "screenshot");
    EXPECT_TRUE(s.Frame().answers.empty());
}

TEST(RuntimeShutdown, OpenCallsAreToldTheApplicationIsShuttingDown) {
    std::vector<json> lines;
    mcp::detail::Streams streams;
    streams.writer = [&lines](std::string_view line) { lines.push_back(json::parse(line)); };
    std::deque<std::string> input = {
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"mouse_drag","arguments":{"from_x":0,"from_y":0,"to_x":9,"to_y":9}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"screenshot"}})"
        "\n"};
    streams.read = [&input]() -> mcp::detail::ReadResult {
        if (input.empty()) return {};
        std::string bytes = input.front();
        input.pop_front();
        return {bytes, false};
    };
    mcp::Runtime runtime(std::move(streams));
    runtime.PollInput();
    ASSERT_TRUE(runtime.NextInputEvent(960, 640));
    ASSERT_TRUE(runtime.NextInputEvent(960, 640));  // the button is down
    const auto releases = runtime.Shutdown();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].type, InputEventType::kButtonUp);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], 1);
    EXPECT_EQ(lines[1]["id"], 2);
    for (const json& line : lines) EXPECT_EQ(Text(line), "application is shutting down");
    EXPECT_FALSE(runtime.ActiveCall());
}

TEST(RuntimeInput, AfterTheInputEndsQueuedCallsAreStillCarriedOut) {
    Simulator s;
    s.Call(1, "screenshot");
    s.CloseInput();
    json answer;
    s.RunUntilAnswered(1, answer);
    EXPECT_EQ(answer["result"]["content"][0]["type"], "image");
    s.Send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");  // never read
    EXPECT_TRUE(s.Frame().answers.empty());
}

}  // namespace
