// The network services as the application starts them, against local servers. The
// feedback client reaches the interface only with an endpoint. Usage statistics report
// start at the first frame and stop at clean-up for an interactive run; nothing is sent,
// and no settings file written, for agent and snapshot runs or without an endpoint; nothing
// is sent when the stored switch is off. (Without a data directory the application does
// not even ask for the statistics; ApplicationTest covers that.)
#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "AppDoubles.h"
#include "EnvGuard.h"
#include "ProcessRunner.h"
#include "http_support/LocalHttpServer.h"
#include "http_support/ScratchFolder.h"

namespace {

using application::AppOptions;
using application::Application;

// One application run (Init, three frames, Cleanup) with the real usage statistics, a
// local server and the test's own proxies out of the way.
struct WiringRun {
    WiringRun() { env.Set("http_proxy", std::nullopt); }

    void Run(AppOptions options = {}) {
        auto services = apptest::JournalledServices(journal, script, folder.Path());
        services.create_statistics = application::CreateUsageStatistics;
        Application application(std::move(options), std::move(services));
        application.Init(window);
        has_statistics = application.HasUsageStatistics();
        for (int i = 0; i < 3; ++i) window.Frame(application);
        application.Cleanup();
    }
    std::size_t JournalEntries(std::string_view prefix) const {
        return static_cast<std::size_t>(std::count_if(journal.begin(), journal.end(),
                                                      [&](const std::string& entry) { return entry.starts_with(prefix); }));
    }

    apptest::EnvGuard env;
    nettest::LocalHttpServer server;
    apptest::TempFolder folder;
    apptest::Journal journal;
    apptest::SessionScript script;
    apptest::FakeWindow window;
    bool has_statistics = false;
};

TEST(UsageStatisticsWiring, InteractiveRunReportsStartAndStop) {
    WiringRun run;
    run.env.Set("ZELTRAV_ANALYTICS_URL", run.server.Url("/api/sessions"));
    run.Run();
    EXPECT_TRUE(run.has_statistics);
    const auto requests = run.server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /api/sessions/start");
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /api/sessions/stop");
    EXPECT_TRUE(apptest::ReadFile(run.folder / "analytics.txt").ends_with("\nusage_statistics=on\n"));
}

TEST(UsageStatisticsWiring, SwitchingOffFromTheHelpMenuIsStoredAndEndsTheReports) {
    WiringRun run;
    run.env.Set("ZELTRAV_ANALYTICS_URL", run.server.Url("/api/sessions"));
    // The first frame's interface pass returns the Help menu's toggle, applied after the
    // frame that sent "start".
    run.script.frame_commands.emplace_back(SetUsageStatisticsCommand{false});
    run.Run();
    ASSERT_TRUE(run.server.WaitForRequests(1, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto requests = run.server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no stop after switching off";
    EXPECT_EQ(requests[0].target, "/api/sessions/start");
    EXPECT_TRUE(apptest::ReadFile(run.folder / "analytics.txt").ends_with("\nusage_statistics=off\n"));
}

TEST(UsageStatisticsWiring, RunsThatSendNothing) {
    struct Case {
        const char* name;
        bool mcp;
        bool snapshot;
        bool endpoint;
        bool switched_off;
    };
    const Case cases[] = {
        {"agent run", true, false, true, false},
        {"snapshot run", false, true, true, false},
        {"no endpoint", false, false, false, false},
        {"switched off", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiringRun run;
        run.env.Set("ZELTRAV_ANALYTICS_URL",
                    c.endpoint ? std::optional<std::string>(run.server.Url("/api/sessions")) : std::nullopt);
        const auto settings_file = run.folder / "analytics.txt";
        if (c.switched_off) nettest::WriteBytes(settings_file, "installation_id=abc\nusage_statistics=off\n");
        AppOptions options;
        options.mcp = c.mcp;
        if (c.snapshot) options.snapshots.push_back({run.folder / "v.png", application::SnapshotKind::Viewport, true});
        run.Run(std::move(options));
        EXPECT_EQ(run.server.Connections(), 0u);
        EXPECT_EQ(std::filesystem::exists(settings_file), c.switched_off);
    }
}

TEST(FeedbackWiring, InterfaceGetsAClientForTheEndpoint) {
    WiringRun run;
    run.env.Set("ZELTRAV_FEEDBACK_URL", run.server.Url("/api/feedback"));
    run.Run();
    EXPECT_EQ(run.JournalEntries("interface.SetFeedbackClient " + run.server.Url("/api/feedback") + " linux"), 1u);
    ASSERT_TRUE(run.script.feedback_client.has_value());
    feedback::Report report;
    report.message = "It broke";
    report.platform = "linux";
    run.script.feedback_client->Send(report);
    ASSERT_TRUE(run.server.WaitForRequests(1, std::chrono::seconds(10)));
    const auto request = run.server.Requests().front();
    EXPECT_EQ(request.target, "/api/feedback");
    EXPECT_NE(request.body.find("name=\"message\"\r\n\r\nIt broke\r\n"), std::string::npos);
}

TEST(FeedbackWiring, NoEndpointMeansNoClient) {
    WiringRun run;
    run.env.Set("ZELTRAV_FEEDBACK_URL", std::nullopt);
    run.Run();
    EXPECT_FALSE(run.script.feedback_client.has_value());
    EXPECT_EQ(run.JournalEntries("interface.SetFeedbackClient"), 0u);
}

}  // namespace
