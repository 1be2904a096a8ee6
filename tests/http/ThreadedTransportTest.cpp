// The asynchronous transport: an outcome is handed out exactly once, a new request waits
// for the running one, destruction waits for a running request, and a large body travels
// intact without the answer's body reaching standard output.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "application/EnvGuard.h"
#include "http/CurlRequest.h"
#include "http/Transport.h"
#include "http_support/LocalHttpServer.h"

namespace {

using nettest::LocalHttpServer;
using nettest::ServerBehaviour;
using Clock = std::chrono::steady_clock;

// Poll hands the outcome over for good, so the caller has to keep the returned value. On a timeout
// ADD_FAILURE marks the test as failed without leaving the function, which is why an error outcome
// is still returned.
http::Outcome WaitForOutcome(http::Transport& transport) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        // The condition tests the optional and not the outcome inside it, so a failed request ends
        // the wait just as a successful one does.
        if (auto outcome = transport.Poll()) return *outcome;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no outcome";
    return std::unexpected(std::string("no outcome"));
}

void ClearProxies(apptest::EnvGuard& env) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        env.Set(name, std::nullopt);
    }
}

TEST(ThreadedTransport, OutcomeIsHandedOutExactlyOnce) {
    http::ThreadedTransport transport([](const http::Request& request) -> http::Outcome {
        if (request.url == "fail") return std::unexpected(std::string("no route"));
        return 204;
    });
    EXPECT_FALSE(transport.Poll().has_value());
    transport.Send(http::Request{.url = "ok"});
    EXPECT_EQ(WaitForOutcome(transport), http::Outcome(204));
    EXPECT_FALSE(transport.Poll().has_value());
    transport.Send(http::Request{.url = "fail"});
    EXPECT_EQ(WaitForOutcome(transport), http::Outcome(std::unexpected(std::string("no route"))));
    EXPECT_FALSE(transport.Poll().has_value());
}

TEST(ThreadedTransport, SecondSendWaitsForTheFirstAndItsOutcomeIsLost) {
    apptest::EnvGuard env;
    ClearProxies(env);
    // The server records a request before it starts the delay, so WaitForRequests below returns
    // while the first call is still waiting for its answer.
    LocalHttpServer server(ServerBehaviour{.status = 201, .delay = std::chrono::milliseconds(500)});
    std::atomic<int> ended = 0;
    http::ThreadedTransport transport([&ended](const http::Request& request) {
        auto outcome = http::SendCurlRequest(request);
        ++ended;
        return outcome;
    });
    transport.Send(http::Request{.url = server.Url("/first")});
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
    // The first request is unaffected: its handler copied the old behaviour in the same locked
    // step that recorded it. Only the second one gets 202 and no delay.
    server.SetBehaviour(ServerBehaviour{.status = 202});

    const auto start = Clock::now();
    transport.Send(http::Request{.url = server.Url("/second")});
    // Part of the 500 ms delay has already passed when the clock starts, so the bound allows 200
    // ms for that.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(ended, 1);
    // The loop watches the counter and leaves Poll alone, so that the single Poll below is the
    // first one. The counter rises before the send function returns, hence the extra pause after
    // the loop.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ended < 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the worker stores its outcome
    // The first Poll must give 202 and the next one nothing, which shows that the 201 was dropped
    // and not queued.
    EXPECT_EQ(transport.Poll(), std::optional<http::Outcome>(202));
    EXPECT_FALSE(transport.Poll().has_value());
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(ThreadedTransport, DestructionWaitsForTheRunningRequest) {
    // Declared outside the block so that it outlives the transport. It turns true only after the
    // 300 ms sleep, so it can be set right after the block only if the destructor waited.
    std::atomic<bool> finished = false;
    {
        http::ThreadedTransport transport([&finished](const http::Request&) -> http::Outcome {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            finished = true;
            return 200;
        });
        transport.Send(http::Request{});
    }
    EXPECT_TRUE(finished);
}

TEST(ThreadedTransport, SendFunctionThatThrowsBecomesAnErrorOutcome) {
    // An exception that leaves a thread's function ends the whole process through std::terminate,
    // so it must be caught on the worker and turned into an outcome. The text of what() varies
    // between libraries, so only its presence is checked.
    http::ThreadedTransport transport([](const http::Request&) -> http::Outcome { throw std::bad_alloc(); });
    transport.Send(http::Request{});
    const auto outcome = WaitForOutcome(transport);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().empty());
}

TEST(ThreadedTransport, LargeBodyArrivesIntactAndTheAnswerBodyIsDiscarded) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer server(ServerBehaviour{.body = "THE-ANSWER-BODY-MUST-NOT-BE-PRINTED"});
    http::Request request{.url = server.Url("/big"), .content_type = "application/octet-stream"};
    // 60 << 20 is 62,914,560 bytes, or 60 MiB, far more than one send or receive can carry.
    request.body.resize(60u << 20);
    std::uint32_t state = 12345;
    for (auto& byte : request.body) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so every run produces the same
        // bytes. The top eight bits are taken because the low bits of such a generator repeat
        // after short periods; the first state is 87628868, which gives the byte 5.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The copy must be made before the request is moved into Send.
    const std::string expected(request.body.begin(), request.body.end());
    const auto transport = http::CreateTransport();
    ASSERT_NE(transport, nullptr);

    ::testing::internal::CaptureStdout();
    transport->Send(std::move(request));
    const auto outcome = WaitForOutcome(*transport);
    // The capture has to last until the outcome has arrived, since libcurl writes an answer's body
    // to standard output unless it is told otherwise.
    const std::string printed = ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, 200);
    EXPECT_EQ(printed.find("THE-ANSWER-BODY"), std::string::npos);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().body.size(), expected.size());
    // A plain comparison keeps a mismatch from printing two strings of 60 MiB; the size check
    // above gives the readable hint.
    EXPECT_TRUE(requests.front().body == expected);
}

}  // namespace
