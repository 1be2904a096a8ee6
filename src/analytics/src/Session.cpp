#include "analytics/Session.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "analytics/Settings.h"

namespace analytics {
namespace {

constexpr auto kHeartbeatInterval = std::chrono::seconds(60);
constexpr std::int32_t kReportTimeoutMs = 2000;
constexpr auto kEndPollInterval = std::chrono::milliseconds(5);

void DropHeartbeats(std::deque<PendingEvent>& queue) {
    std::erase_if(queue, [](const PendingEvent& pending) { return pending.event == "heartbeat"; });
}

}  // namespace

Session::Session(std::unique_ptr<http::Transport> transport, std::string base_url, SessionInfo info, Clock clock)
    : transport_(std::move(transport)), base_url_(std::move(base_url)), info_(std::move(info)),
      clock_(std::move(clock)) {}

void Session::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        started_ = false;
        queue_.clear();
    }
}

void Session::Update() {
    if (enabled_) {
        const auto now = clock_();
        if (!started_) {
            session_id_ = MakeUuidV4();
            start_time_ = now;
            last_heartbeat_ = now;
            started_ = true;
            Queue("start");
        } else if (now - last_heartbeat_ >= kHeartbeatInterval) {
            last_heartbeat_ = now;
            Queue("heartbeat");
        }
    }
    Pump();
}

// A waiting heartbeat is replaced, so the queue never holds more than one and the one
// that goes out carries the latest elapsed time.
void Session::Queue(const std::string& event) {
    if (event == "heartbeat") DropHeartbeats(queue_);
    const std::chrono::duration<double> elapsed = clock_() - start_time_;
    queue_.push_back({event, BuildSessionJson(info_, session_id_, std::max(elapsed.count(), 0.0))});
}

void Session::Pump() {
    if (in_flight_) {
        if (!transport_->Poll()) return;
        in_flight_ = false;
    }
    if (queue_.empty()) return;
    PendingEvent pending = std::move(queue_.front());
    queue_.pop_front();
    http::Request request;
    request.url = base_url_ + "/" + pending.event;
    request.content_type = "application/json";
    request.body.assign(pending.body.begin(), pending.body.end());
    request.timeout_ms = kReportTimeoutMs;
    transport_->Send(std::move(request));
    in_flight_ = true;
}

void Session::End(std::chrono::milliseconds budget) {
    if (enabled_ && started_) {
        DropHeartbeats(queue_);
        Queue("stop");
    }
    started_ = false;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    Pump();
    while (in_flight_ || !queue_.empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(kEndPollInterval);
        Pump();
    }
}

}  // namespace analytics
