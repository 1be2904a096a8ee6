// The feedback client: status codes judged, one report at a time, the outcome handed out
// once, transport errors passed on unchanged, and the request it sends.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "application/EnvGuard.h"
#include "feedback/Client.h"
#include "http_support/LocalHttpServer.h"

namespace {

using nettest::LocalHttpServer;
using nettest::ServerBehaviour;
using Result = std::expected<void, std::string>;

// Polls every 5 ms for up to 30 seconds. An empty return means the time ran out, which is
// different from a result that holds an error. The result must be returned at once, because the
// client hands it out a single time.
std::optional<Result> WaitForResult(feedback::Client& client) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto result = client.Poll()) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Records what was sent and answers with the chosen outcome at the next poll.
struct Recorder final : http::Transport {
    void Send(http::Request request) override {
        sent.push_back(std::move(request));
        // Copied, not moved, so the same answer serves later sends too.
        pending = answer;
    }
    // Takes the outcome and leaves nothing behind, so a second poll without a new send comes back
    // empty.
    std::optional<http::Outcome> Poll() override { return std::exchange(pending, std::nullopt); }
    std::vector<http::Request> sent;
    http::Outcome answer = 200;
    std::optional<http::Outcome> pending;
};

TEST(FeedbackClient, StatusTable) {
    struct Case {
        long status;
        Result result;
    };
    // 200 to 299 count as success, with 199 and 300 as the failing neighbours. 429 and 0 have
    // their own texts, and other codes are named in the message, even a negative one.
    const std::vector<Case> cases = {
        {200, {}},
        {201, {}},
        {299, {}},
        {429, std::unexpected(std::string("too many reports were sent recently"))},
        {0, std::unexpected(std::string("the feedback service could not be reached"))},
        {503, std::unexpected(std::string("the feedback service answered 503"))},
        {300, std::unexpected(std::string("the feedback service answered 300"))},
        {199, std::unexpected(std::string("the feedback service answered 199"))},
        {-1, std::unexpected(std::string("the feedback service answered -1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(feedback::InterpretStatus(c.status), c.result);
    }
}

TEST(FeedbackClient, SendsTheFormWithAFreshBoundaryNamedInItsContentType) {
    auto owned = std::make_unique<Recorder>();
    // Taken before ownership moves to the client. It stays valid because moving the unique_ptr
    // does not move the object, and the client lives until the end of the test.
    Recorder& recorder = *owned;
    feedback::Client client(std::move(owned), "https://service.test/api/feedback");
    feedback::Report report;
    report.message = "m";
    for (int i = 0; i < 2; ++i) {
        client.Send(report);
        // The poll also ends the first report; without it the second send would be dropped as
        // still in flight. One poll is enough, since Recorder answers at the next one.
        ASSERT_EQ(client.Poll(), std::optional<Result>(Result{}));
    }
    ASSERT_EQ(recorder.sent.size(), 2u);
    std::vector<std::string> boundaries;
    for (const http::Request& request : recorder.sent) {
        EXPECT_EQ(request.url, "https://service.test/api/feedback");
        const std::string prefix = "multipart/form-data; boundary=";
        // Must hold before the substr below, which would otherwise cut the boundary at the wrong
        // place or throw.
        ASSERT_TRUE(request.content_type.starts_with(prefix));
        const std::string boundary = request.content_type.substr(prefix.size());
        // An 8 character prefix plus 32 hex digits.
        EXPECT_EQ(boundary.size(), 40u);
        const std::string body(request.body.begin(), request.body.end());
        // The boundary announced in the header must be the one used in the body, or a server could
        // not split the parts.
        EXPECT_TRUE(body.starts_with("--" + boundary + "\r\n"));
        EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
        boundaries.push_back(boundary);
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
}

TEST(FeedbackClient, TransportErrorTextComesBackUnchanged) {
    auto owned = std::make_unique<Recorder>();
    // Set before the move, while the test still owns the transport.
    owned->answer = std::unexpected(std::string("Could not resolve host: service.test"));
    feedback::Client client(std::move(owned), "https://service.test/api/feedback");
    // Before a send there is nothing to report, and this must not look like a failed one.
    EXPECT_FALSE(client.Poll().has_value());
    client.Send(feedback::Report{});
    EXPECT_TRUE(client.InFlight());
    EXPECT_EQ(client.Poll(), std::optional<Result>(std::unexpected(std::string("Could not resolve host: service.test"))));
    EXPECT_FALSE(client.InFlight());
    // The error was handed out by the poll before, so it must not come back again.
    EXPECT_FALSE(client.Poll().has_value());
}

TEST(FeedbackClient, SecondReportWhileOneIsInFlightIsDropped) {
    apptest::EnvGuard env;
    // A proxy taken from the environment would stand between the client and the local server.
    env.Set("http_proxy", std::nullopt);
    // The 300 ms delay keeps the first report unanswered while the second Send runs.
    LocalHttpServer server(ServerBehaviour{.status = 201, .delay = std::chrono::milliseconds(300)});
    feedback::Client client(http::CreateTransport(), server.Url("/api/feedback"));
    feedback::Report first;
    first.message = "first";
    feedback::Report second;
    second.message = "second";
    client.Send(first);
    // Dropped, not queued: no second outcome follows and the server sees one request.
    client.Send(second);
    EXPECT_EQ(WaitForResult(client), std::optional<Result>(Result{}));
    EXPECT_FALSE(client.InFlight());
    EXPECT_FALSE(client.Poll().has_value());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().target, "/api/feedback");
    // The empty line ends the part's headers, so this finds the message as a value and shows that
    // the first report got through.
    EXPECT_NE(requests.front().body.find("\r\n\r\nfirst\r\n"), std::string::npos);
}

TEST(FeedbackClient, RefusedStatusFromTheService) {
    apptest::EnvGuard env;
    env.Set("http_proxy", std::nullopt);
    // The same 429 as in the status table, but through the real transport and a real answer.
    LocalHttpServer server(ServerBehaviour{.status = 429});
    feedback::Client client(http::CreateTransport(), server.Url("/api/feedback"));
    client.Send(feedback::Report{});
    EXPECT_EQ(WaitForResult(client), std::optional<Result>(std::unexpected(std::string("too many reports were sent recently"))));
}

}  // namespace
