// The JSON-RPC 2.0 layer of the MCP server over newline-delimited JSON. Knows nothing of
// pipes, windows or frames: received bytes come in through Receive, every outgoing line
// (one compact JSON object with sorted member names, then a line feed) leaves through the
// writer. It answers ping, initialize, server/discover, tools/list and malformed traffic
// at once, and queues each valid tools/call as a numbered ToolCall; that call stays open
// until one of the completion operations answers it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/ToolCall.h"
#include "mcp/ToolResult.h"

namespace mcp {

// A line longer than this (without its line feed) is answered with one "Parse error"
// and dropped up to its line feed, so that a client that never ends a line cannot grow
// the input buffer without bound.
inline constexpr std::size_t kLongestLine = std::size_t{64} << 20;

// Takes one whole outgoing line, its line feed included.
using Writer = std::function<void(std::string_view line)>;

class Protocol {
public:
    explicit Protocol(Writer writer);
    ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // --- input
    // Any chunk, cut anywhere (inside a line or a UTF-8 character): every line it
    // completes is handled, in order, before it returns.
    void Receive(std::string_view bytes);
    // The accepted tools/call requests since the last call, in arrival order.
    std::vector<ToolCall> TakeToolCalls();

    // --- output
    // Writes the message and one line feed in one call of the writer.
    void Send(const std::string& message);

    // --- answers to an accepted call (by its sequence number); a call that is not open
    // (never accepted, or answered already) is not answered again
    void CompleteToolCall(std::uint64_t sequence, const InputReport& report, std::string_view text = "ok");
    void CompleteToolCallWithImage(std::uint64_t sequence, std::span<const std::uint8_t> png, const InputReport& report);
    void FailToolCall(std::uint64_t sequence, std::string_view message);

private:
    void HandleMessage(std::string_view line);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The response envelopes: "jsonrpc" "2.0", the request's id and "result", or "error" with
// only "code" and "message".
nlohmann::json MakeResultResponse(const nlohmann::json& id, nlohmann::json result);
nlohmann::json MakeErrorResponse(const nlohmann::json& id, int code, std::string_view message);

// Compact text with sorted member names and UTF-8 unescaped; invalid UTF-8 in a string
// (from a text that did not come from parsed JSON) is replaced, never thrown.
std::string Serialize(const nlohmann::json& message);

}  // namespace mcp
