// One HTTP POST as the network services hand it to a transport, and what comes back:
// the status code of the answer (any value, 4xx and 5xx included) or an error text when
// no status code was obtained. The response body is never read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace http {

struct Request {
    std::string url;                  // absolute UTF-8 URL: https, or http to exactly 127.0.0.1
    std::string content_type;         // sent as the Content-Type header, also when empty
    std::vector<std::uint8_t> body;   // sent as it is
    std::int32_t timeout_ms = 60000;  // connect timeout, and the stall time of send and receive
};

// The status code of the answer, or a lower-case error text without a final period.
using Outcome = std::expected<long, std::string>;

}  // namespace http
