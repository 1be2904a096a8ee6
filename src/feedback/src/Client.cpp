/*
 * Passes one report at a time to the transport and translates its result, with in_flight_ linking
 * Send, which sets it, to Poll, which clears it once an outcome arrives.
 */
#include "feedback/Client.h"

#include <utility>

#include "feedback/Form.h"

namespace feedback {

std::expected<void, std::string> InterpretStatus(long status) {
    if (status >= 200 && status <= 299) return {};
    if (status == 429) return std::unexpected(std::string("too many reports were sent recently"));
    if (status == 0) return std::unexpected(std::string("the feedback service could not be reached"));
    return std::unexpected("the feedback service answered " + std::to_string(status));
}

Client::Client(std::unique_ptr<http::Transport> transport, std::string url)
    : transport_(std::move(transport)), url_(std::move(url)) {}

void Client::Send(const Report& report) {
    if (in_flight_) return;
    in_flight_ = true;
    transport_->Send(BuildFeedbackForm(report, url_, MakeBoundary()));
}

std::optional<std::expected<void, std::string>> Client::Poll() {
    if (!in_flight_) return std::nullopt;
    auto outcome = transport_->Poll();
    if (!outcome) return std::nullopt;
    in_flight_ = false;
    // The outer optional says whether the transport has finished; the inner value is either its
    // error text or an HTTP status, which still has to be judged by InterpretStatus.
    if (!*outcome) return std::expected<void, std::string>(std::unexpect, std::move(outcome->error()));
    return InterpretStatus(**outcome);
}

}  // namespace feedback
