// Framing of input lines, the handling of one message, the fixed answers (initialize,
// server/discover, tools/list), the hand-over of tool calls and the completion of open
// calls.
#include "mcp/Protocol.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

#include "mcp/ToolCatalogue.h"

namespace mcp {
namespace {

using nlohmann::json;

// Codes predefined by JSON-RPC 2.0; clients tell a bad line from a bad request, method or
// parameter by these numbers.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

constexpr std::array<std::string_view, 4> kSupportedVersions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                                "2025-11-25"};
constexpr std::string_view kLatestVersion = "2025-11-25";
// Holds one version more than kSupportedVersions. A client that asks initialize for that one is
// answered with kLatestVersion.
constexpr std::array<std::string_view, 5> kDiscoveredVersions = {"2026-07-28", "2025-11-25", "2025-06-18",
                                                                 "2025-03-26", "2024-11-05"};
constexpr const char* kServerName = "zeltrav";
constexpr const char* kServerVersion = "0.1.0";
constexpr const char* kServerInfoKey = "io.modelcontextprotocol/serverInfo";
constexpr const char* kInstructions =
    "Control the visible Zeltrav window with framebuffer screenshots and synthetic input.";
// One hour: 60 * 60 * 1000.
constexpr int kCacheLifetimeMs = 3600000;

// Deeper values are refused as unreadable: copying and writing a JSON value recurse once
// per level, and a line of brackets must not exhaust the stack.
constexpr std::size_t kDeepestNesting = 512;

// The first pass over a line: checks its syntax and nesting without building anything,
// and stops at the first level past kDeepestNesting, so that a line of brackets costs no
// more than the line itself.
class NestingCheck final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Counts the level before comparing, so level 512 passes and level 513 returns false, which
    // makes sax_parse stop there. Siblings do not add up: [[],[]] reaches depth 2 only.
    bool Enter() { return ++depth_ <= kDeepestNesting; }
    bool Leave() {
        --depth_;
        return true;
    }
    std::size_t depth_ = 0;
};

// Whether the line is one JSON value nested at most kDeepestNesting levels deep.
bool IsReadable(std::string_view line) {
    // Strict mode is on, so text after the value fails the line; comments are not skipped but
    // count as syntax errors.
    NestingCheck check;
    return json::sax_parse(line, &check, json::input_format_t::json, true, false);
}

// The doubled braces matter here and below: nlohmann turns a list of pairs that each start with a
// string into an object instead of an array.
json ServerInfo() { return {{"name", kServerName}, {"version", kServerVersion}}; }
json Capabilities() { return {{"tools", {{"listChanged", false}}}}; }

// Echoes the requested version when it is in kSupportedVersions. A missing, non-string or unknown
// version, or params that are not an object, gives kLatestVersion instead of an error.
json InitializeResult(const json& params) {
    std::string_view version = kLatestVersion;
    if (params.is_object()) {
        const auto requested = params.find("protocolVersion");
        if (requested != params.end() && requested->is_string()) {
            const auto& text = requested->get_ref<const std::string&>();
            if (std::find(kSupportedVersions.begin(), kSupportedVersions.end(), text) != kSupportedVersions.end()) {
                // The view points into the string held by params, which outlives it; the json
                // built on return makes its own copy.
                version = text;
            }
        }
    }
    return {{"protocolVersion", version}, {"capabilities", Capabilities()}, {"serverInfo", ServerInfo()}};
}

json DiscoverResult() {
    json versions = json::array();
    for (const std::string_view version : kDiscoveredVersions) versions.push_back(version);
    return {{"resultType", "complete"},
            {"supportedVersions", std::move(versions)},
            {"capabilities", Capabilities()},
            {"_meta", {{kServerInfoKey, ServerInfo()}}},
            {"instructions", kInstructions},
            {"ttlMs", kCacheLifetimeMs},
            {"cacheScope", "public"}};
}

json ToolListResult() {
    return {{"resultType", "complete"},
            {"tools", BuildToolCatalogue()},
            {"ttlMs", kCacheLifetimeMs},
            {"cacheScope", "public"}};
}

}  // namespace

// An accepted tool call leaves two traces: the call itself in pending until TakeToolCalls, and its
// request id in open_requests until the call is completed or failed. The sequence number ties the
// two together.
struct Protocol::Impl {
    Writer writer;
    std::string buffer;       // bytes of the line not yet ended
    bool dropping = false;    // skipping an over-long line up to its line feed
    std::vector<ToolCall> pending;
    std::unordered_map<std::uint64_t, json> open_requests;  // sequence -> request id
    // Calls are numbered here instead of being known by the client's id, which may be a string or
    // null and may be repeated.
    std::uint64_t next_sequence = 1;

    // Looking up and removing are one step, so a request is answered at most once: a second
    // completion with the same sequence finds nothing and sends nothing.
    std::optional<json> TakeOpenRequest(std::uint64_t sequence) {
        const auto found = open_requests.find(sequence);
        if (found == open_requests.end()) return std::nullopt;
        json id = std::move(found->second);
        open_requests.erase(found);
        return id;
    }
};

Protocol::Protocol(Writer writer) : impl_(std::make_unique<Impl>()) { impl_->writer = std::move(writer); }

Protocol::~Protocol() = default;

// Leaves an empty list behind, so each call is handed over once.
std::vector<ToolCall> Protocol::TakeToolCalls() { return std::exchange(impl_->pending, {}); }

void Protocol::Send(const std::string& message) {
    // The line feed travels in the same writer call as the message, so the writer sees whole lines
    // and an output queue that refuses one never cuts it in half.
    std::string line;
    line.reserve(message.size() + 1);
    line += message;
    line += '\n';
    impl_->writer(line);
}

// ---- framing ------------------------------------------------------------------------------

void Protocol::Receive(std::string_view bytes) {
    Impl& d = *impl_;
    // Each pass consumes input up to one line feed, and an unfinished rest waits in buffer. After
    // "ab", the bytes "c\nde" yield the line "abc" and leave "de" for the next call.
    while (!bytes.empty()) {
        const std::size_t feed = bytes.find('\n');
        if (d.dropping) {
            // Still inside the over-long line, whose error has been sent already, so these bytes
            // vanish without another answer.
            if (feed == std::string_view::npos) return;
            d.dropping = false;
            bytes.remove_prefix(feed + 1);
            continue;
        }
        const std::string_view piece = bytes.substr(0, feed);
        // Checked before appending, so buffer never grows past kLongestLine however the input is
        // cut up. A carriage return counts towards the length, the line feed does not.
        if (d.buffer.size() + piece.size() > kLongestLine) {
            std::string().swap(d.buffer);
            Send(Serialize(MakeErrorResponse(nullptr, kParseError, "Parse error")));
            // Only a line whose end has not arrived needs dropping. If the feed is in this chunk,
            // reading goes on right behind it.
            if (feed == std::string_view::npos) {
                d.dropping = true;
                return;
            }
            bytes.remove_prefix(feed + 1);
            continue;
        }
        if (feed == std::string_view::npos) {
            d.buffer.append(piece);
            return;
        }
        // Empties buffer before the message is handled, so the next line starts clean.
        std::string line = std::exchange(d.buffer, {});
        line.append(piece);
        bytes.remove_prefix(feed + 1);
        // Looks at the joined line, so a CRLF ending is recognised even when its two bytes came in
        // separate chunks. Lines left empty are skipped without an answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) HandleMessage(line);
    }
}

// ---- one message --------------------------------------------------------------------------

void Protocol::HandleMessage(std::string_view line) {
    Impl& d = *impl_;
    if (!IsReadable(line)) {
        Send(Serialize(MakeErrorResponse(nullptr, kParseError, "Parse error")));
        return;
    }
    // The second pass builds the value. With exceptions off, a failure comes back as a discarded
    // value, which the next check turns into an error answer.
    const json message = json::parse(line, nullptr, false);
    if (message.is_discarded()) {
        Send(Serialize(MakeErrorResponse(nullptr, kParseError, "Parse error")));
        return;
    }
    // A JSON-RPC batch, being an array, ends here too and gets one error for the whole line.
    if (!message.is_object()) {
        Send(Serialize(MakeErrorResponse(nullptr, kInvalidRequest, "Invalid Request")));
        return;
    }
    const auto id_member = message.find("id");
    const bool has_id = id_member != message.end();
    // A missing id becomes null so that an invalid request without one can still be answered;
    // has_id keeps the difference between missing and an explicit null.
    const json id = has_id ? *id_member : json(nullptr);
    const auto version = message.find("jsonrpc");
    const auto method_member = message.find("method");
    if (version == message.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0" ||
        method_member == message.end() || !method_member->is_string()) {
        Send(Serialize(MakeErrorResponse(id, kInvalidRequest, "Invalid Request")));
        return;
    }
    // A fractional number such as 1.5, a boolean, an array or an object cannot serve as an id, so
    // the answer carries null in its place.
    if (has_id && !(id.is_null() || id.is_string() || id.is_number_integer())) {
        Send(Serialize(MakeErrorResponse(nullptr, kInvalidRequest, "Invalid Request")));
        return;
    }
    const std::string& method = method_member->get_ref<const std::string&>();
    // Static, because params and arguments below may be references to it.
    static const json kNoParams = json::object();
    const auto params_member = message.find("params");
    const json& params = params_member != message.end() ? *params_member : kNoParams;

    // Tested before has_id, so these names get no answer even when an id is present. A cancelled
    // call keeps its entry in open_requests and is still answered when it ends.
    if (method == "notifications/cancelled" || method == "notifications/initialized") return;
    // Without an id this is a notification: nothing is answered and a tools/call does not run.
    if (!has_id) return;

    if (method == "ping") {
        Send(Serialize(MakeResultResponse(id, json::object())));
    } else if (method == "initialize") {
        Send(Serialize(MakeResultResponse(id, InitializeResult(params))));
    } else if (method == "server/discover") {
        Send(Serialize(MakeResultResponse(id, DiscoverResult())));
    } else if (method == "tools/list") {
        Send(Serialize(MakeResultResponse(id, ToolListResult())));
    } else if (method == "tools/call") {
        const auto name_member = params.is_object() ? params.find("name") : params.end();
        // The object test comes first and short-circuits, so for other params the placeholder
        // iterator is never compared or read.
        if (!params.is_object() || name_member == params.end() || !name_member->is_string()) {
            Send(Serialize(MakeErrorResponse(id, kInvalidParams, "Invalid params")));
            return;
        }
        const std::string& name = name_member->get_ref<const std::string&>();
        const auto arguments_member = params.find("arguments");
        const json& arguments = arguments_member != params.end() ? *arguments_member : kNoParams;
        // Checked apart from the arguments so that the client learns which of the two was wrong;
        // both use the same code.
        if (!ToolKindFromName(name)) {
            Send(Serialize(MakeErrorResponse(id, kInvalidParams, "Unknown tool: " + name)));
            return;
        }
        auto call = ParseToolCall(name, arguments);
        if (!call) {
            Send(Serialize(MakeErrorResponse(id, kInvalidParams, "Invalid arguments for tool: " + name)));
            return;
        }
        // Only accepted calls get this far and use up a number. Nothing is sent now; the answer
        // follows through one of the completion methods, which find the id by this sequence.
        call->sequence = d.next_sequence++;
        d.open_requests.emplace(call->sequence, id);
        d.pending.push_back(std::move(*call));
    } else {
        Send(Serialize(MakeErrorResponse(id, kMethodNotFound, "Method not found")));
    }
}

// ---- answers to tool calls ----------------------------------------------------------------

void Protocol::CompleteToolCall(std::uint64_t sequence, const InputReport& report, std::string_view text) {
    // An unknown or already answered sequence is ignored, here and in the two methods below.
    if (auto id = impl_->TakeOpenRequest(sequence)) {
        Send(Serialize(MakeResultResponse(*id, MakeTextResult(report, text))));
    }
}

void Protocol::CompleteToolCallWithImage(std::uint64_t sequence, std::span<const std::uint8_t> png,
                                         const InputReport& report) {
    if (auto id = impl_->TakeOpenRequest(sequence)) {
        Send(Serialize(MakeResultResponse(*id, MakeImageResult(png, report))));
    }
}

void Protocol::FailToolCall(std::uint64_t sequence, std::string_view message) {
    // A call that fails while running is answered with a result that holds the error, not with a
    // JSON-RPC error response as malformed requests are.
    if (auto id = impl_->TakeOpenRequest(sequence)) Send(Serialize(MakeResultResponse(*id, MakeErrorResult(message))));
}

// ---- envelopes ----------------------------------------------------------------------------

json MakeResultResponse(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json MakeErrorResponse(const json& id, int code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::string(message)}}}};
}

// Indent -1 keeps the message on one line, and line feeds inside strings are escaped, so the feed
// added by Send is the only one. Invalid UTF-8 is replaced, where the default handler would throw.
std::string Serialize(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace mcp
