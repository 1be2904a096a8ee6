// The posting state of anonymous session reports: "start" on the first enabled update,
// "heartbeat" at most once a minute, "stop" at the end. Reports queue up and go out one
// at a time through the owned transport; at most one heartbeat waits in the queue.
// Everything runs on the owning thread; only the request itself runs on the transport's
// worker. Nothing here reports an error, logs or retries: a failed report is lost.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "analytics/SessionReport.h"
#include "http/Transport.h"

namespace analytics {

struct PendingEvent {
    std::string event;  // "start", "heartbeat" or "stop"
    std::string body;   // BuildSessionJson
};

class Session {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Each report is posted to `base_url` + "/" + event ("application/json", 2000 ms).
    // Starts disabled, not started, nothing queued or in flight.
    Session(std::unique_ptr<http::Transport> transport, std::string base_url, SessionInfo info, Clock clock);

    // Switching off forgets the session and drops the queue without a "stop" (a request
    // already in flight finishes and is collected by later pumps); switching on lets the
    // next update start a new session with a new id.
    void SetEnabled(bool enabled);
    // Once per frame: starts the session or queues a due heartbeat when enabled, then pumps.
    void Update();
    // Collects a finished request, then sends the front report when none is in flight.
    void Pump();
    // Queues "stop" for a started, enabled session (dropping waiting heartbeats), then pumps
    // until everything is sent or `budget` has passed; what is left is abandoned.
    void End(std::chrono::milliseconds budget);

    // --- state
    bool IsEnabled() const { return enabled_; }
    bool IsStarted() const { return started_; }
    bool InFlight() const { return in_flight_; }
    const std::string& SessionId() const { return session_id_; }
    const std::deque<PendingEvent>& Pending() const { return queue_; }

private:
    void Queue(const std::string& event);

    std::unique_ptr<http::Transport> transport_;
    std::string base_url_;
    SessionInfo info_;
    Clock clock_;
    bool enabled_ = false;
    bool started_ = false;
    bool in_flight_ = false;
    std::string session_id_;
    std::chrono::steady_clock::time_point start_time_;
    std::chrono::steady_clock::time_point last_heartbeat_;
    std::deque<PendingEvent> queue_;
};

}  // namespace analytics
