// Sends feedback reports to the feedback service, one at a time, and turns the outcome
// into success or a short lower-case message (shown after "Sending failed: "). Owned by
// the feedback form; all calls come from the application thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "feedback/Report.h"
#include "http/Transport.h"

namespace feedback {

// 200-299 success; 429 "too many reports were sent recently"; 0 "the feedback service
// could not be reached"; any other "the feedback service answered <status>".
std::expected<void, std::string> InterpretStatus(long status);

class Client {
public:
    Client(std::unique_ptr<http::Transport> transport, std::string url);
    Client(Client&&) noexcept = default;
    Client& operator=(Client&&) noexcept = default;
    // Destroying the client waits for a report still being sent (bounded by its timeouts).
    ~Client() = default;

    // Starts the upload with a fresh boundary; dropped silently while one is in flight.
    void Send(const Report& report);
    // Once per frame: nothing while idle or still sending; otherwise the outcome (the
    // transport's error text unchanged, or InterpretStatus), after which the client is idle.
    std::optional<std::expected<void, std::string>> Poll();

    bool InFlight() const { return in_flight_; }
    const std::string& Url() const { return url_; }

private:
    std::unique_ptr<http::Transport> transport_;
    std::string url_;
    bool in_flight_ = false;
};

}  // namespace feedback
