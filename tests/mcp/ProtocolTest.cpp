// The JSON-RPC line protocol: one golden table of input lines and the exact lines they
// are answered with, fed whole, line by line and in random chunks (also inside a UTF-8
// character); then the queueing of tool calls and their completion.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/Protocol.h"
#include "mcp/ToolCatalogue.h"

namespace {

using nlohmann::json;

// A protocol whose written lines are collected.
struct Recorder {
    std::string written;
    std::vector<std::string> lines;
    mcp::Protocol protocol{[this](std::string_view line) {
        written += line;
        lines.emplace_back(line);
    }};
};

struct Exchange {
    std::string input;   // one line, without its line feed
    std::string answer;  // the whole answer line without its line feed, or "" for none
};

std::string ParseError() { return R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"; }
std::string Invalid(const std::string& id) {
    return R"({"error":{"code":-32600,"message":"Invalid Request"},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}
std::string Ok(const std::string& id, const std::string& result) {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + result + "}";
}
std::string Refusal(const std::string& id, int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
           R"(,"jsonrpc":"2.0"})";
}

const std::string kInitialized =
    R"({"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"VERSION","serverInfo":{"name":"zeltrav","version":"0.1.0"}})";
std::string InitializeResult(const std::string& version) {
    std::string result = kInitialized;
    result.replace(result.find("VERSION"), 7, version);
    return result;
}

std::vector<Exchange> GoldenTable() {
    const std::string discovered =
        R"({"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"zeltrav","version":"0.1.0"}},)"
        R"("cacheScope":"public","capabilities":{"tools":{"listChanged":false}},)"
        R"("instructions":"Control the visible Zeltrav window with framebuffer screenshots and synthetic input.",)"
        R"("resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],)"
        R"("ttlMs":3600000})";
    const std::string listed = R"({"cacheScope":"public","resultType":"complete","tools":)" +
                               mcp::BuildToolCatalogue().dump() + R"(,"ttlMs":3600000})";
    return {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", Ok("1", "{}")},
        {R"({"method":"ping","id":"a-1","jsonrpc":"2.0"})", Ok(R"("a-1")", "{}")},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Ok("null", "{}")},
        {R"({"jsonrpc":"2.0","id":"é€😀","method":"ping"})", Ok(R"("é€😀")", "{}")},
        {R"({"jsonrpc":"2.0","method":"ping"})", ""},
        {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{}}})",
         Ok("2", InitializeResult("2025-06-18"))},
        {R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2026-07-28"}})",
         Ok("3", InitializeResult("2025-11-25"))},
        {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-06-18x"}})",
         Ok("4", InitializeResult("2025-11-25"))},
        {R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":{"protocolVersion":20250618}})",
         Ok("5", InitializeResult("2025-11-25"))},
        {R"({"jsonrpc":"2.0","id":6,"method":"initialize"})", Ok("6", InitializeResult("2025-11-25"))},
        {R"({"jsonrpc":"2.0","id":7,"method":"server/discover","params":[1]})", Ok("7", discovered)},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/list","params":{"cursor":"next"}})", Ok("8", listed)},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        // unreadable lines
        {"x", ParseError()},
        {"   ", ParseError()},
        {"\r\r", ParseError()},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffng\"}", ParseError()},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})", ParseError()},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"} // comment)", ParseError()},
        {"", ""},
        {"\r", ""},
        {"{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}\r", Ok("9", "{}")},
        {"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"ping\"}\r\r", Ok("10", "{}")},
        {" \t{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"ping\"} ", Ok("11", "{}")},
        // invalid requests
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])", Invalid("null")},
        {"5", Invalid("null")},
        {R"({"jsonrpc":"1.0","id":7,"method":"ping"})", Invalid("7")},
        {R"({"jsonrpc":2,"id":7,"method":"ping"})", Invalid("7")},
        {R"({"jsonrpc":2.0,"id":7,"method":"ping"})", Invalid("7")},
        {R"({"id":7,"method":"ping"})", Invalid("7")},
        {R"({"jsonrpc":"2.0","id":7})", Invalid("7")},
        {R"({"jsonrpc":"2.0","id":7,"method":5})", Invalid("7")},
        {R"({"jsonrpc":"2.0","id":[7,{"a":1}]})", Invalid(R"([7,{"a":1}])")},
        {R"({"jsonrpc":"2.0","id":12,"result":{}})", Invalid("12")},
        {R"({"jsonrpc":"2.0","method":"ping"})" "\x20", ""},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", Invalid("null")},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", Invalid("null")},
        {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", Invalid("null")},
        {R"({"jsonrpc":"2.0","id":-3,"method":"ping"})", Ok("-3", "{}")},
        {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})", Ok("18446744073709551615", "{}")},
        // methods and tools
        {R"({"jsonrpc":"2.0","id":13,"method":"foo"})", Refusal("13", -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":14,"method":"Ping"})", Refusal("14", -32601, "Method not found")},
        {R"({"jsonrpc":"2.0","id":15,"method":"notifications/cancelled","params":{"requestId":1}})", ""},
        {R"({"jsonrpc":"2.0","method":"notifications/other"})", ""},
        {R"({"jsonrpc":"2.0","id":16,"method":"tools/call","params":[]})", Refusal("16", -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":17,"method":"tools/call"})", Refusal("17", -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":18,"method":"tools/call","params":{"name":5}})",
         Refusal("18", -32602, "Invalid params")},
        {R"({"jsonrpc":"2.0","id":19,"method":"tools/call","params":{"name":"nope"}})",
         Refusal("19", -32602, "Unknown tool: nope")},
        {R"({"jsonrpc":"2.0","id":20,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":-1,"y":0}}})",
         Refusal("20", -32602, "Invalid arguments for tool: mouse_move")},
        {R"({"jsonrpc":"2.0","id":21,"method":"tools/call","params":{"name":"quit","arguments":null}})",
         Refusal("21", -32602, "Invalid arguments for tool: quit")},
        {R"({"jsonrpc":"2.0","id":22,"method":"tools/call","params":{"name":"screenshot"}})", ""},
    };
}

std::string AllInput(const std::vector<Exchange>& table) {
    std::string input;
    for (const Exchange& exchange : table) input += exchange.input + "\n";
    return input;
}

std::string AllAnswers(const std::vector<Exchange>& table) {
    std::string answers;
    for (const Exchange& exchange : table) {
        if (!exchange.answer.empty()) answers += exchange.answer + "\n";
    }
    return answers;
}

TEST(ProtocolGoldenTable, LineByLine) {
    for (const Exchange& exchange : GoldenTable()) {
        SCOPED_TRACE(exchange.input);
        Recorder r;
        r.protocol.Receive(exchange.input + "\n");
        EXPECT_EQ(r.written, exchange.answer.empty() ? "" : exchange.answer + "\n");
        EXPECT_LE(r.lines.size(), 1u);
    }
}

TEST(ProtocolGoldenTable, WholeInOneChunk) {
    const auto table = GoldenTable();
    Recorder r;
    r.protocol.Receive(AllInput(table));
    EXPECT_EQ(r.written, AllAnswers(table));
}

TEST(ProtocolGoldenTable, RandomChunks) {
    const auto table = GoldenTable();
    const std::string input = AllInput(table);
    const std::string expected = AllAnswers(table);
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> length(0, 40);
        Recorder r;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t n = std::min(length(random), input.size() - at);
            r.protocol.Receive(std::string_view(input).substr(at, n));
            at += n;
        }
        EXPECT_EQ(r.written, expected);
    }
}

TEST(ProtocolGoldenTable, ByteByByteThroughAMultiByteCharacter) {
    const std::string input = "{\"jsonrpc\":\"2.0\",\"id\":\"\xF0\x9F\x98\x80\",\"method\":\"ping\"}\n";
    Recorder r;
    for (const char c : input) r.protocol.Receive(std::string_view(&c, 1));
    EXPECT_EQ(r.written, Ok("\"\xF0\x9F\x98\x80\"", "{}") + "\n");
}

// A line of nothing but brackets would otherwise be copied and written back recursively,
// one stack frame per level.
TEST(Protocol, ValuesNestedTooDeeplyAreUnreadable) {
    Recorder r;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    r.protocol.Receive(R"({"jsonrpc":"2.0","id":)" + deep + "}\n");
    r.protocol.Receive(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + deep + "}\n");
    EXPECT_EQ(r.written, ParseError() + "\n" + ParseError() + "\n");
    Recorder shallow;
    shallow.protocol.Receive(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[[[[[[[[[[1]]]]]]]]]]})" "\n");
    EXPECT_EQ(shallow.written, Ok("1", "{}") + "\n");
}

// A 60 MiB line of nothing but "[" once built 63 million nested arrays (about 5 GB)
// before the depth check refused it. Parsing stops at the first level too deep, so the
// peak memory of a child process that reads such a line stays near the line's own size.
TEST(Protocol, ALineOfBracketsCostsAboutItsOwnSize) {
    constexpr std::size_t kLine = std::size_t{60} << 20;
    // The child's copy of the line, the protocol's line buffer and its assembled line.
    constexpr long kAllowedKiB = static_cast<long>(3 * kLine / 1024) + 64 * 1024;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::string answer;
        {
            mcp::Protocol protocol([&answer](std::string_view line) { answer += line; });
            std::string brackets(kLine, '[');
            brackets += '\n';
            protocol.Receive(brackets);
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        const std::string message = std::to_string(grown) + " " + answer;
        [[maybe_unused]] const auto written = ::write(report[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto space = message.find(' ');
    ASSERT_NE(space, std::string::npos) << message;
    EXPECT_LT(std::stol(message.substr(0, space)), kAllowedKiB);
    EXPECT_EQ(message.substr(space + 1), ParseError() + "\n");
}

// A client that never ends a line gets one parse error once the line passes 64 MiB; the
// rest of that line is dropped and the next line is read normally.
TEST(Protocol, AnOverLongLineIsAnsweredOnceAndDropped) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "in 8 KiB chunks" : "in one chunk");
        Recorder r;
        const std::string long_line(mcp::kLongestLine + 1, 'x');
        if (chunked) {
            for (std::size_t at = 0; at < long_line.size(); at += 8192) {
                r.protocol.Receive(std::string_view(long_line).substr(at, 8192));
            }
        } else {
            r.protocol.Receive(long_line);
        }
        r.protocol.Receive("more of the same line\n" + ping);
        EXPECT_EQ(r.lines, (std::vector<std::string>{ParseError() + "\n", Ok("1", "{}") + "\n"}));
    }
    Recorder at_the_limit;
    std::string line(mcp::kLongestLine, ' ');
    line.replace(0, 1, "5");
    at_the_limit.protocol.Receive(line + "\n");
    EXPECT_EQ(at_the_limit.written, Invalid("null") + "\n");
}

// ---- tool calls ---------------------------------------------------------------------------

std::string Call(const std::string& id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}\n";
}

TEST(ProtocolToolCalls, AcceptedCallsAreNumberedAndWaitForTheirAnswer) {
    Recorder r;
    r.protocol.Receive(Call("\"m\"", "mouse_move", R"({"x":1,"y":2})"));
    EXPECT_EQ(r.written, "");
    r.protocol.Receive(Call("5", "mouse_move", R"({"x":-1,"y":2})"));  // refused: takes no number
    r.protocol.Receive(Call("6", "screenshot", "{}"));
    auto calls = r.protocol.TakeToolCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sequence, 1u);
    EXPECT_EQ(calls[0].kind, mcp::ToolKind::kMouseMove);
    EXPECT_EQ(calls[1].sequence, 2u);
    EXPECT_TRUE(r.protocol.TakeToolCalls().empty());

    r.written.clear();
    r.protocol.Receive(R"({"jsonrpc":"2.0","id":7,"method":"ping"})" "\n");  // answered while calls are open
    r.protocol.Receive(R"({"jsonrpc":"2.0","id":8,"method":"notifications/cancelled"})" "\n");
    mcp::InputReport report;
    report.rendered_frame = 42;
    r.protocol.CompleteToolCall(2, report);
    r.protocol.CompleteToolCall(2, report);  // answered already: nothing
    r.protocol.FailToolCall(99, "never accepted");
    r.protocol.CompleteToolCall(1, report);
    EXPECT_EQ(r.written,
              Ok("7", "{}") + "\n" +
                  Ok("6", R"({"content":[{"text":"ok","type":"text"}],"resultType":"complete","structuredContent":{"committed":false,"handled":false,"rendered_frame":42}})") +
                  "\n" +
                  Ok(R"("m")", R"({"content":[{"text":"ok","type":"text"}],"resultType":"complete","structuredContent":{"committed":false,"handled":false,"rendered_frame":42}})") +
                  "\n");
}

TEST(ProtocolToolCalls, ResultObjects) {
    Recorder r;
    r.protocol.Receive(Call("1", "screenshot", "{}") + Call("2", "key", R"({"key":"!"})") +
                       Call("3", "mouse_move", R"({"x":1,"y":2,"capture":false})") + Call("4", "type_text", R"({"text":""})"));
    ASSERT_EQ(r.protocol.TakeToolCalls().size(), 4u);
    const std::uint8_t png[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    mcp::InputReport screenshot;
    screenshot.rendered_frame = 3;
    r.protocol.CompleteToolCallWithImage(1, png, screenshot);
    r.protocol.FailToolCall(2, "unsupported key: !");
    mcp::InputReport moved;
    moved.handled = true;
    moved.model_point = cgmath::Point3<double>{1, 2, 3};
    moved.rendered_frame = 9;
    r.protocol.CompleteToolCall(3, moved);
    r.protocol.FailToolCall(4, "\xff");  // not from parsed JSON: replaced, still one valid line
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0],
              Ok("1", R"({"content":[{"data":"Zm9vYmFy","mimeType":"image/png","type":"image"}],"resultType":"complete","structuredContent":{"committed":false,"handled":false,"rendered_frame":3}})") +
                  "\n");
    EXPECT_EQ(r.lines[1],
              Ok("2", R"({"content":[{"text":"unsupported key: !","type":"text"}],"isError":true,"resultType":"complete"})") +
                  "\n");
    EXPECT_EQ(r.lines[2],
              Ok("3", R"({"content":[{"text":"ok","type":"text"}],"resultType":"complete","structuredContent":{"committed":false,"handled":true,"model_point":[1.0,2.0,3.0],"rendered_frame":9}})") +
                  "\n");
    EXPECT_EQ(r.lines[3].back(), '\n');
    EXPECT_EQ(std::count(r.lines[3].begin(), r.lines[3].end(), '\n'), 1);
    const json failed = json::parse(r.lines[3]);
    EXPECT_EQ(failed["result"]["isError"], true);
    EXPECT_EQ(failed["id"], 4);
}

}  // namespace
