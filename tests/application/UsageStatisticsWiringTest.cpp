// Usage statistics as the application runs them, with the real reports against a local
// server: start at the first frame and stop at clean-up for an interactive run; nothing
// sent, and no settings file written, for agent and snapshot runs or without an endpoint;
// nothing sent when the stored switch is off. (Without a data directory the application
// does not even ask for the service; ApplicationTest covers that.)
#include <gtest/gtest.h>

#include "AppDoubles.h"
#include "EnvGuard.h"
#include "ProcessRunner.h"
#include "http_support/LocalHttpServer.h"
#include "http_support/ScratchFolder.h"

namespace {

using apptest::FakeWindow;
using apptest::Journal;
using apptest::SessionScript;
using apptest::TempFolder;
using application::AppOptions;
using application::Application;
using nettest::LocalHttpServer;

TEST(UsageStatisticsWiring, InteractiveRunReportsStartAndStop) {
    apptest::EnvGuard env;
    env.Set("http_proxy", std::nullopt);
    LocalHttpServer server;
    env.Set("ZELTRAV_ANALYTICS_URL", server.Url("/api/sessions"));
    TempFolder folder;
    Journal journal;
    SessionScript script;
    FakeWindow window;
    auto services = apptest::JournalledServices(journal, script, folder.Path());
    services.create_statistics = application::CreateUsageStatistics;
    {
        Application application(AppOptions{}, std::move(services));
        application.Init(window);
        ASSERT_TRUE(application.HasUsageStatistics());
        for (int i = 0; i < 3; ++i) window.Frame(application);
        ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
        application.Cleanup();
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /api/sessions/start");
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /api/sessions/stop");
    EXPECT_TRUE(apptest::ReadFile(folder / "analytics.txt").ends_with("\nusage_statistics=on\n"));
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
        apptest::EnvGuard env;
        env.Set("http_proxy", std::nullopt);
        LocalHttpServer server;
        env.Set("ZELTRAV_ANALYTICS_URL",
                c.endpoint ? std::optional<std::string>(server.Url("/api/sessions")) : std::nullopt);
        TempFolder folder;
        const auto settings_file = folder / "analytics.txt";
        if (c.switched_off) nettest::WriteBytes(settings_file, "installation_id=abc\nusage_statistics=off\n");
        Journal journal;
        SessionScript script;
        FakeWindow window;
        AppOptions options;
        options.mcp = c.mcp;
        if (c.snapshot) options.snapshots.push_back({folder / "v.png", application::SnapshotKind::Viewport, true});
        auto services = apptest::JournalledServices(journal, script, folder.Path());
        services.create_statistics = application::CreateUsageStatistics;
        {
            Application application(std::move(options), std::move(services));
            application.Init(window);
            for (int i = 0; i < 3; ++i) window.Frame(application);
            application.Cleanup();
        }
        EXPECT_EQ(server.Connections(), 0u);
        EXPECT_EQ(std::filesystem::exists(settings_file), c.switched_off);
    }
}

}  // namespace
