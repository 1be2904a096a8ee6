// Session reports with a hand-driven clock and a transport double that answers only when
// told: start on the first update, heartbeats at most once a minute and coalesced while a
// request is in flight, switching off and on, and the final stop.
#include <gtest/gtest.h>

#include "analytics/Session.h"

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// What went over the wire, and the answer the next poll hands out.
struct Wire {
    std::vector<http::Request> sent;
    // Empty means that the request is still in flight.
    std::optional<http::Outcome> answer;
    bool answer_at_once = false;  // every request is answered as soon as it is sent
};

// Keeps a reference to the Wire because the session takes ownership of the transport, and the
// tests still need to inspect the traffic and supply answers.
class FakeTransport final : public http::Transport {
public:
    explicit FakeTransport(Wire& wire) : wire_(wire) {}
    void Send(http::Request request) override {
        wire_.sent.push_back(std::move(request));
        // The answer is only stored here; the session sees it at its next poll.
        if (wire_.answer_at_once) wire_.answer = 200;
    }
    // Hands out an answer once and clears it, so a later request cannot pick up an old one.
    std::optional<http::Outcome> Poll() override { return std::exchange(wire_.answer, std::nullopt); }

private:
    Wire& wire_;
};

// Joins a session to the fake wire and to a clock that moves only when a test sets it. The clock
// function captures `this`, so a Harness must stay where it was built.
struct Harness {
    explicit Harness(std::string base = "https://stats.test/api/sessions")
        : session(std::make_unique<FakeTransport>(wire), std::move(base), {"inst", "v1", "linux", "Linux 6"},
                  [this] { return now; }) {
        session.SetEnabled(true);
    }
    // Moves the clock to `at` seconds after the start and updates.
    void UpdateAt(std::chrono::milliseconds at) {
        // The time is absolute, not a step: UpdateAt(60000ms) followed by UpdateAt(120000ms) ends
        // at two minutes, not three.
        now = TimePoint{} + 1h + at;
        session.Update();
    }
    // The event name is the last path segment of the URL, so ".../sessions/start" gives "start".
    std::string Event(std::size_t i) const {
        const std::string& url = wire.sent.at(i).url;
        return url.substr(url.rfind('/') + 1);
    }
    std::string Body(std::size_t i) const {
        return std::string(wire.sent.at(i).body.begin(), wire.sent.at(i).body.end());
    }
    std::string Elapsed(std::size_t i) const {
        const std::string body = Body(i);
        // 18 is the length of the quoted field name with its colon; the number then runs up to the
        // next comma.
        const auto at = body.find("\"elapsed_seconds\":") + 18;
        return body.substr(at, body.find(',', at) - at);
    }
    std::string SessionIdOf(std::size_t i) const {
        const std::string body = Body(i);
        // 14 also counts the opening quote of the value, which then runs up to the closing quote.
        const auto at = body.find("\"session_id\":\"") + 14;
        return body.substr(at, body.find('"', at) - at);
    }

    // `wire` and `now` must be declared before `session`. Members are destroyed in reverse order,
    // so the transport's reference and the clock function stay valid for the session's whole life.
    Wire wire;
    TimePoint now = TimePoint{} + 1h;
    analytics::Session session;
};

// No answer is supplied, so the request must still be in flight at the end.
TEST(UsageSession, FirstUpdateSendsStart) {
    Harness h;
    h.UpdateAt(0ms);
    ASSERT_EQ(h.wire.sent.size(), 1u);
    const http::Request& request = h.wire.sent[0];
    EXPECT_EQ(request.url, "https://stats.test/api/sessions/start");
    EXPECT_EQ(request.content_type, "application/json");
    EXPECT_EQ(request.timeout_ms, 2000);
    EXPECT_EQ(h.Elapsed(0), "0.000");
    EXPECT_EQ(h.SessionIdOf(0), h.session.SessionId());
    EXPECT_NE(h.Body(0).find(R"("installation_id":"inst")"), std::string::npos);
    EXPECT_TRUE(h.session.InFlight());
}

TEST(UsageSession, HeartbeatsComeAtMostOnceAMinute) {
    Harness h;
    h.wire.answer_at_once = true;
    struct Step {
        std::chrono::milliseconds at;
        std::size_t sent_after;
        const char* last_event;
    };
    // The minute is counted from the last heartbeat sent, not on a fixed grid. After the one at
    // 185000 ms the next is due at 245000 ms, so 244999 ms sends nothing, although a grid would
    // have fired at 240000 ms.
    const std::vector<Step> steps = {
        {0ms, 1, "start"},         {1000ms, 1, "start"},          {59999ms, 1, "start"},
        {60000ms, 2, "heartbeat"}, {60500ms, 2, "heartbeat"},     {119999ms, 2, "heartbeat"},
        {120000ms, 3, "heartbeat"}, {185000ms, 4, "heartbeat"}, {244999ms, 4, "heartbeat"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        h.UpdateAt(step.at);
        // The answer of the last request is collected, the next one sent by the same pump.
        ASSERT_EQ(h.wire.sent.size(), step.sent_after);
        EXPECT_EQ(h.Event(step.sent_after - 1), step.last_event);
    }
    EXPECT_EQ(h.Elapsed(3), "185.000");
}

TEST(UsageSession, HeartbeatsDueWhileARequestIsInFlightLeaveOnlyTheLatest) {
    Harness h;
    h.UpdateAt(0ms);
    // The start is still unanswered, so this heartbeat has to wait, and the one at 120000 ms takes
    // its place instead of queuing behind it.
    h.UpdateAt(60000ms);
    h.UpdateAt(120000ms);
    ASSERT_EQ(h.session.Pending().size(), 1u);
    EXPECT_EQ(h.session.Pending().front().event, "heartbeat");
    EXPECT_EQ(h.wire.sent.size(), 1u);

    // A failed request frees the slot just as a successful one does, and the start is not sent
    // again.
    h.wire.answer = http::Outcome(std::unexpected(std::string("timed out")));
    h.UpdateAt(121000ms);
    ASSERT_EQ(h.wire.sent.size(), 2u);
    EXPECT_EQ(h.Event(1), "heartbeat");
    // The report carries the time at which it was queued, 120 s, not the 121 s at which it was
    // sent.
    EXPECT_EQ(h.Elapsed(1), "120.000");
    EXPECT_TRUE(h.session.Pending().empty());
}

TEST(UsageSession, SwitchingOffDropsTheQueueAndOnStartsANewSession) {
    Harness h;
    h.UpdateAt(0ms);
    h.UpdateAt(60000ms);
    ASSERT_EQ(h.session.Pending().size(), 1u);
    const std::string first_id = h.session.SessionId();

    // Empties the queue but cannot recall the start already on the wire, whose answer is still
    // collected below.
    h.session.SetEnabled(false);
    EXPECT_TRUE(h.session.Pending().empty());
    EXPECT_FALSE(h.session.IsStarted());
    h.wire.answer = 200;
    h.UpdateAt(90000ms);  // collects the start's answer, sends nothing
    EXPECT_EQ(h.wire.sent.size(), 1u);
    EXPECT_FALSE(h.session.InFlight());

    h.session.SetEnabled(true);
    h.UpdateAt(200000ms);
    ASSERT_EQ(h.wire.sent.size(), 2u);
    EXPECT_EQ(h.Event(1), "start");
    // Elapsed time counts from the new session's own start, at 200000 ms on the test clock.
    EXPECT_EQ(h.Elapsed(1), "0.000");
    EXPECT_NE(h.SessionIdOf(1), first_id);
    // Switching off ends the first session silently, so neither request may be a stop.
    for (std::size_t i = 0; i < h.wire.sent.size(); ++i) EXPECT_NE(h.Event(i), "stop");
}

// The event is appended with its own slash and the base is not normalised, so the caller decides
// about a trailing slash.
TEST(UsageSession, BaseEndingInASlashGivesADoubledSlash) {
    Harness h("https://stats.test/api/sessions/");
    h.UpdateAt(0ms);
    ASSERT_EQ(h.wire.sent.size(), 1u);
    EXPECT_EQ(h.wire.sent[0].url, "https://stats.test/api/sessions//start");
}

TEST(UsageSession, EndSendsStopOnlyForAStartedEnabledSession) {
    struct Case {
        const char* name;
        bool update_first;
        bool switch_off;
        std::vector<std::string> events;
    };
    // A stop needs an earlier start and a session that is still switched on. In the second case
    // nothing was announced, so nothing is sent.
    const std::vector<Case> cases = {
        {"started", true, false, {"start", "stop"}},
        {"never updated", false, false, {}},
        {"switched off", true, true, {"start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // With answers ready at each poll, End can collect the start's answer and the stop's
        // within its limit.
        h.wire.answer_at_once = true;
        if (c.update_first) h.UpdateAt(0ms);
        if (c.switch_off) h.session.SetEnabled(false);
        h.session.End(1000ms);
        std::vector<std::string> events;
        for (std::size_t i = 0; i < h.wire.sent.size(); ++i) events.push_back(h.Event(i));
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(h.session.IsStarted());
        EXPECT_FALSE(h.session.InFlight());
    }
}

TEST(UsageSession, EndDropsAWaitingHeartbeatAndGivesUpAtTheDeadline) {
    Harness h;
    h.UpdateAt(0ms);
    h.UpdateAt(60000ms);  // the heartbeat waits behind the unanswered start
    const auto start = std::chrono::steady_clock::now();
    // The test clock stands still during this call, so the limit has to be measured in real time,
    // as the test does around it.
    h.session.End(200ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2000ms);
    // The stop has replaced the waiting heartbeat, but it stays queued because the start was never
    // answered.
    ASSERT_EQ(h.session.Pending().size(), 1u);
    EXPECT_EQ(h.session.Pending().front().event, "stop");
    EXPECT_EQ(h.wire.sent.size(), 1u);
}

}  // namespace
