// Usage statistics over the real transport against a local server: start then stop, the
// bounded wait at shut-down when the service never answers, the switch written to the
// settings file, and no object (and no file) without an endpoint.
#include <chrono>

#include <gtest/gtest.h>

#include "analytics/UsageStatistics.h"
#include "application/EnvGuard.h"
#include "http_support/LocalHttpServer.h"
#include "http_support/ScratchFolder.h"

namespace {

using nettest::LocalHttpServer;
using nettest::ReadBytes;
using nettest::ScratchFolder;
using nettest::ServerBehaviour;
using Clock = std::chrono::steady_clock;

class UsageStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy variables from the surrounding environment could divert the requests away from the
        // local server, so they are unset before each test.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            env_.Set(name, std::nullopt);
        }
    }
    // The URL given here is the base to which the session appends "/start" and "/stop".
    std::unique_ptr<analytics::UsageStatistics> Create(const LocalHttpServer& server) {
        return analytics::UsageStatistics::Create(settings_file(), server.Url("/api/sessions"), "linux", "419ru53");
    }
    std::filesystem::path settings_file() const { return folder_ / "analytics.txt"; }

    apptest::EnvGuard env_;
    ScratchFolder folder_;
};

TEST_F(UsageStatisticsTest, ShutdownSendsStopAfterStart) {
    LocalHttpServer server;
    auto statistics = Create(server);
    ASSERT_NE(statistics, nullptr);
    EXPECT_TRUE(statistics->IsEnabled());
    // Create has already written the settings file, so the id in it can be compared with the one
    // the server receives.
    const std::string id = analytics::ParseSettings(ReadBytes(settings_file())).installation_id;

    statistics->Update();
    // Called while the start may still be under way. It has to wait for that request and then for
    // the stop, which is why both can be counted right after it returns.
    statistics->Shutdown();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/sessions/start");
    EXPECT_EQ(requests[1].target, "/api/sessions/stop");
    for (const auto& request : requests) {
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_TRUE(request.body.starts_with(R"({"installation_id":")" + id + R"(","session_id":")")) << request.body;
        EXPECT_NE(request.body.find(R"("version":"419ru53","platform":"linux","os":"Linux )"), std::string::npos);
    }
}

TEST_F(UsageStatisticsTest, ShutdownGivesUpOnAServiceThatNeverAnswers) {
    LocalHttpServer server(ServerBehaviour{.silent = true});
    auto statistics = Create(server);
    ASSERT_NE(statistics, nullptr);
    statistics->Update();

    // Shutting down and destroying are timed separately, since giving up on the wait does not end
    // the request in flight.
    const auto start = Clock::now();
    statistics->Shutdown();
    const auto shut_down = Clock::now();
    statistics.reset();
    const auto destroyed = Clock::now();
    // The bounds bracket a wait of about 3 seconds, with more room above for a slow machine.
    EXPECT_GE(shut_down - start, std::chrono::milliseconds(2900));
    EXPECT_LE(shut_down - start, std::chrono::milliseconds(3500));
    // The request in flight ends by its own 2000 ms stall limit.
    EXPECT_LE(destroyed - shut_down, std::chrono::milliseconds(2500));
}

TEST_F(UsageStatisticsTest, SwitchingOffIsStoredAndSilencesTheSession) {
    LocalHttpServer server;
    auto statistics = Create(server);
    ASSERT_NE(statistics, nullptr);
    statistics->Update();
    // The start must have arrived before the switch is turned off, otherwise the final count of
    // one request would depend on timing.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));

    statistics->SetEnabled(false);
    EXPECT_FALSE(statistics->IsEnabled());
    // The leading line feed makes sure that the switch is a complete line of its own.
    EXPECT_TRUE(ReadBytes(settings_file()).ends_with("\nusage_statistics=off\n"));
    for (int i = 0; i < 20; ++i) statistics->Update();
    statistics->Shutdown();
    EXPECT_EQ(server.Requests().size(), 1u);

    // The next run reads the switch and sends nothing at all.
    LocalHttpServer next_server;
    // Uses the same settings file as the first object, so the stored "off" is what this one starts
    // with.
    auto next = Create(next_server);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->IsEnabled());
    next->Update();
    next->Shutdown();
    // Counting connections is stricter than counting requests, as it also catches a connection
    // opened without sending anything.
    EXPECT_EQ(next_server.Connections(), 0u);
}

// An empty endpoint has to be noticed before the settings are loaded, because loading would create
// the file and an id.
TEST_F(UsageStatisticsTest, NoEndpointMeansNoObjectAndNoFile) {
    EXPECT_EQ(analytics::UsageStatistics::Create(settings_file(), "", "linux", "419ru53"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

}  // namespace
