// The blocking POST against local servers: what the server sees, status codes as values,
// addresses refused before any network activity, connection and stall failures, TLS
// verification, and a proxy taken from the environment.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/EnvGuard.h"
#include "http/CurlRequest.h"
#include "http_support/LocalHttpServer.h"

namespace {

using nettest::LocalHttpServer;
using nettest::ServerBehaviour;
using Clock = std::chrono::steady_clock;

// Fields not set here, such as timeout_ms, keep their defaults. The body comes in as a view with
// its own length, so a std::string argument keeps any zero bytes, while a plain literal would end
// at its first one.
http::Request Post(std::string url, std::string content_type = "t/x", std::string_view body = "payload") {
    http::Request request;
    request.url = std::move(url);
    request.content_type = std::move(content_type);
    request.body.assign(body.begin(), body.end());
    return request;
}

// No proxy from the test's environment may take part.
void ClearProxies(apptest::EnvGuard& env) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        env.Set(name, std::nullopt);
    }
}

TEST(CurlRequest, PostCarriesTargetHeadersAndExactBody) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer server(ServerBehaviour{.status = 201});
    // The explicit length covers a, the zero byte, b, 0xff, CR, LF and two dashes, which makes 8.
    // Without it the string would stop at the zero byte and the test would send just "a".
    const std::string body("a\0b\xff\r\n--", 8);
    const auto outcome = http::SendCurlRequest(Post(server.Url("/api/x?a=1"), "t/x", body));
    // The assertion leaves the test on failure, which keeps the dereference below from reading an
    // outcome that holds an error.
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // 201 differs from the server's default of 200, so the value must have come from this answer.
    EXPECT_EQ(*outcome, 201);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests.front();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/x?a=1");
    EXPECT_EQ(seen.Header("User-Agent"), "Zeltrav");
    EXPECT_EQ(seen.Header("Content-Type"), "t/x");
    EXPECT_EQ(seen.Header("Accept"), "application/json");
    // The local server never sends an interim 100 answer, so a client that announced Expect would
    // hold its body back until its own wait ran out.
    EXPECT_EQ(seen.Header("Expect"), std::nullopt);
    EXPECT_EQ(seen.body, body);
}

TEST(CurlRequest, EmptyContentTypeIsStillSent) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer server;
    const auto outcome = http::SendCurlRequest(Post(server.Url("/x"), "", ""));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Header gives an empty string for a header that arrived without a value and nullopt for one
    // that is absent, so this passes only if the line was really sent. libcurl drops a custom
    // header written as a name and a bare colon, so an empty value needs special treatment there.
    EXPECT_EQ(requests.front().Header("Content-Type"), "");
    EXPECT_EQ(requests.front().body, "");
}

TEST(CurlRequest, AnyStatusComesBackAsAValueAndRedirectsAreNotFollowed) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer elsewhere;
    // Each of these answers carries a Location header, but only 301 would make a
    // redirect-following client act on it.
    for (const int status : {404, 500, 301}) {
        SCOPED_TRACE(status);
        // A new server for each status keeps the request count below at one per round.
        LocalHttpServer server(ServerBehaviour{
            .status = status, .extra_headers = "Location: " + elsewhere.Url("/moved") + "\r\n"});
        const auto outcome = http::SendCurlRequest(Post(server.Url("/x")));
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(*outcome, status);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    // Connections are counted on accept, before anything is read, so even an attempt that sent no
    // request would show here.
    EXPECT_EQ(elsewhere.Connections(), 0u);
}

TEST(CurlRequest, RefusedAddressesCauseNoNetworkActivity) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer listener;
    // A proxy from the environment would see any request that got as far as the network.
    LocalHttpServer proxy;
    // Both proxies are set after ClearProxies has run, and for both schemes, so a request would be
    // noticed whichever scheme the address was taken to have.
    env.Set("http_proxy", proxy.Url(""));
    env.Set("https_proxy", proxy.Url(""));
    const std::string port = std::to_string(listener.Port());
    struct Case {
        std::string url;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"example.com/path", "the address is not a valid URL"},
        {"", "the address is not a valid URL"},
        {"ftp://h/x", "the address is not a valid URL"},
        {"http:///x", "the address is not a valid URL"},
        {"https://", "the address is not a valid URL"},
        {"http://127.0.0.2:" + port + "/x", "the address must use https"},
        {"http://localhost:" + port + "/x", "the address must use https"},
        {"http://127.0.0.1.:" + port + "/x", "the address must use https"},
        {"HTTP://example.com/x", "the address must use https"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto outcome = http::SendCurlRequest(Post(c.url));
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), c.error);
    }
    EXPECT_EQ(listener.Connections(), 0u);
    EXPECT_EQ(proxy.Connections(), 0u);
}

TEST(CurlRequest, ClosedPortGivesATrimmedErrorText) {
    apptest::EnvGuard env;
    ClearProxies(env);
    const auto outcome =
        http::SendCurlRequest(Post("http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/x"));
    ASSERT_FALSE(outcome.has_value());
    const std::string& text = outcome.error();
    // Calling back() on an empty string is undefined, so emptiness has to stop the test first.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
}

TEST(CurlRequest, SilentServerStallsOutAfterTheTimeout) {
    apptest::EnvGuard env;
    ClearProxies(env);
    // The server accepts the connection and reads the whole request, so connecting and sending
    // succeed and only the wait for an answer can run out.
    LocalHttpServer server(ServerBehaviour{.silent = true});
    http::Request request = Post(server.Url("/x"));
    request.timeout_ms = 1000;
    const auto start = Clock::now();
    const auto outcome = http::SendCurlRequest(request);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().empty());
    // The limit is 1000 ms. The lower bound catches a call that gives up early for another reason,
    // the upper one a call that runs on well past the limit; the gaps leave room for timer
    // granularity and a busy machine.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LE(took, std::chrono::milliseconds(3500));
}

TEST(CurlRequest, SelfSignedCertificateIsRefused) {
    apptest::EnvGuard env;
    ClearProxies(env);
    const std::string command = std::string("/usr/bin/python3 ") + ZELTRAV_HTTP_TEST_DATA + "/tls_server.py " +
                                ZELTRAV_HTTP_TEST_DATA + "/self-signed.pem";
    FILE* server = ::popen(command.c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[32] = {};
    // The script reports its port as the first line on its standard output, and fgets blocks until
    // that line is there. stoi then ignores the trailing newline.
    ASSERT_NE(std::fgets(line, sizeof(line), server), nullptr);
    const int port = std::stoi(line);
    // The request has to come before pclose, which waits for the script to exit.
    const auto outcome = http::SendCurlRequest(Post("https://127.0.0.1:" + std::to_string(port) + "/x"));
    ::pclose(server);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().empty());
}

TEST(CurlRequest, ProxyFromTheEnvironmentReceivesTheAbsoluteTarget) {
    apptest::EnvGuard env;
    ClearProxies(env);
    LocalHttpServer server;
    // The proxy answers 202 and the real server would answer 200, so the status alone tells which
    // of them replied.
    LocalHttpServer proxy(ServerBehaviour{.status = 202});
    env.Set("http_proxy", proxy.Url(""));
    const auto outcome = http::SendCurlRequest(Post(server.Url("/api/x?a=1")));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, 202);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().method + " " + requests.front().target + " " + requests.front().version,
              "POST " + server.Url("/api/x?a=1") + " HTTP/1.1");
    EXPECT_EQ(requests.front().body, "payload");
    EXPECT_EQ(server.Connections(), 0u);
}

// An https address goes through a tunnel to port 443 unless it names a port; the local
// proxy refuses the tunnel, so nothing leaves the machine.
TEST(CurlRequest, HttpsAddressesTunnelToTheirPortThroughTheProxy) {
    struct Case {
        const char* url;
        const char* tunnel;
    };
    // The first address names no port and gets 443, the second keeps its 8443. Path and query must
    // not appear in the tunnel request, which holds just host and port.
    for (const Case c : {Case{"https://feedback.test/api/feedback", "feedback.test:443"},
                         Case{"https://feedback.test:8443/api/feedback?x=1", "feedback.test:8443"}}) {
        SCOPED_TRACE(c.url);
        apptest::EnvGuard env;
        ClearProxies(env);
        LocalHttpServer proxy(ServerBehaviour{.status = 403});
        env.Set("https_proxy", proxy.Url(""));
        const auto outcome = http::SendCurlRequest(Post(c.url));
        // A 403 to the CONNECT is an error and not a status value, because the POST itself was
        // never sent.
        EXPECT_FALSE(outcome.has_value());
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().method + " " + requests.front().target, std::string("CONNECT ") + c.tunnel);
    }
}

}  // namespace
