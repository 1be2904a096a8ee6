// Answers waiting for a slow agent: written as far as the output takes them, in order,
// never blocking; dropped once the agent is gone or has left too much unread.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "mcp/OutputQueue.h"
#include "mcp/Runtime.h"

namespace {

// An output that takes at most `room` bytes until the test makes more room.
struct SlowOutput {
    std::size_t room = 0;
    bool gone = false;
    std::string taken;
    mcp::OutputQueue::WriteSome Writer() {
        return [this](std::string_view bytes) -> std::optional<std::size_t> {
            if (gone) return std::nullopt;
            const std::size_t count = std::min(room, bytes.size());
            taken.append(bytes.substr(0, count));
            room -= count;
            return count;
        };
    }
};

TEST(OutputQueue, WritesWhatTheOutputTakesAndTheRestLater) {
    SlowOutput output;
    output.room = 4;
    mcp::OutputQueue queue(output.Writer());
    queue.Push("first\n");
    queue.Push("second\n");
    EXPECT_EQ(output.taken, "firs");
    EXPECT_EQ(queue.Waiting(), 9u);
    queue.Flush();
    EXPECT_EQ(output.taken, "firs");
    output.room = 100;
    queue.Flush();
    EXPECT_EQ(output.taken, "first\nsecond\n");
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(OutputQueue, PastTheBoundNothingMoreIsWritten) {
    SlowOutput output;
    mcp::OutputQueue queue(output.Writer(), 10);
    queue.Push("12345\n");
    queue.Push("123\n");
    EXPECT_FALSE(queue.Overflowed());
    EXPECT_EQ(queue.Waiting(), 10u);
    queue.Push("x");
    EXPECT_TRUE(queue.Overflowed());
    EXPECT_EQ(queue.Waiting(), 0u);
    output.room = 100;
    queue.Push("later\n");
    queue.Flush();
    EXPECT_EQ(output.taken, "");
}

TEST(OutputQueue, AGoneOutputDropsEverything) {
    SlowOutput output;
    output.gone = true;
    mcp::OutputQueue queue(output.Writer());
    queue.Push("lost\n");
    EXPECT_TRUE(queue.OutputGone());
    EXPECT_FALSE(queue.Overflowed());
    EXPECT_EQ(queue.Waiting(), 0u);
}

// An agent that left too much unread is forgotten: no reads, its calls dropped without an
// answer, and releases of what it held handed out so that nothing stays pressed.
TEST(RuntimeOverflow, AnAgentThatStopsReadingIsNoLongerServed) {
    std::vector<std::string> input = {
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"mouse_button","arguments":{"x":4,"y":5,"button":"left","state":"down","capture":false}}})"
        "\n"};
    bool overflowed = false;
    int reads = 0;
    std::vector<std::string> written;
    mcp::detail::Streams streams;
    streams.writer = [&written](std::string_view line) { written.emplace_back(line); };
    streams.read = [&]() -> mcp::detail::ReadResult {
        ++reads;
        if (input.empty()) return {};
        std::string bytes = std::move(input.front());
        input.erase(input.begin());
        return {std::move(bytes), false};
    };
    streams.flush = [&overflowed] { return !overflowed; };
    mcp::Runtime runtime(std::move(streams));
    for (int frame = 0; frame < 5 && written.empty(); ++frame) {  // the pointer move and the press
        runtime.PollInput();
        runtime.NextInputEvent(960, 640);
        const bool due = runtime.ResultDue();
        runtime.AdvanceFrame();
        if (due) runtime.CompleteActiveCall({});
    }
    ASSERT_EQ(written.size(), 1u);

    input.push_back(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"screenshot"}})" "\n");
    overflowed = true;
    const int reads_before = reads;
    runtime.PollInput();
    EXPECT_TRUE(runtime.StoppedServing());
    EXPECT_EQ(reads, reads_before);
    const auto release = runtime.NextInputEvent(960, 640);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->type, mcp::InputEventType::kButtonUp);
    EXPECT_FALSE(runtime.ResultDue());
    EXPECT_TRUE(runtime.Shutdown().empty());
    EXPECT_EQ(written.size(), 1u);
}

}  // namespace
