#include <atomic>
#include <exception>
#include <utility>

#include <curl/curl.h>

#include "http/CurlRequest.h"
#include "http/Transport.h"

namespace http {
namespace {

std::atomic<bool> network_ready{false};

}  // namespace

ThreadedTransport::ThreadedTransport(SendFunction send) : send_(std::move(send)) {}

ThreadedTransport::~ThreadedTransport() {
    if (worker_.joinable()) worker_.join();
}

void ThreadedTransport::Send(Request request) {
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

bool InitializeNetwork() {
    static const bool ready = [] {
        const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        network_ready = initialised;
        return initialised;
    }();
    return ready;
}

std::unique_ptr<Transport> CreateTransport() {
    if (!network_ready) return nullptr;
    return std::make_unique<ThreadedTransport>(SendCurlRequest);
}

}  // namespace http
