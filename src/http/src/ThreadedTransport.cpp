/*
 * Runs one request at a time on a worker thread: Send starts it, Run stores its outcome under the
 * mutex, and Poll hands that outcome out once.
 */
#include <exception>
#include <utility>

#include "http/Transport.h"

namespace http {

ThreadedTransport::ThreadedTransport(SendFunction send) : send_(std::move(send)) {}

ThreadedTransport::~ThreadedTransport() {
    // Run uses the members, and destroying a joinable thread would terminate the process.
    if (worker_.joinable()) worker_.join();
}

void ThreadedTransport::Send(Request request) {
    // Blocks until the previous request has ended.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, moved = std::move(request)]() mutable { Run(std::move(moved)); });
}

// The worker's whole life: one request, one stored outcome. Nothing escapes the thread.
void ThreadedTransport::Run(Request request) {
    Outcome outcome;
    try {
        outcome = send_(request);
    } catch (const std::exception& error) {
        outcome = std::unexpected(std::string(error.what()));
    }
    const std::lock_guard lock(mutex_);
    result_ = std::move(outcome);
}

std::optional<Outcome> ThreadedTransport::Poll() {
    const std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
}

}  // namespace http
