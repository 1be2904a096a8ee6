// Asynchronous posting for the network services: a request runs to completion on a worker
// thread of its own, and the owning (application) thread picks up the outcome by polling
// once per frame, so the frame loop never waits for the network.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "http/Request.h"

namespace http {

class Transport {
public:
    virtual ~Transport() = default;
    // Starts the request. A request still running is waited for first; an outcome that was
    // never polled is replaced when the new request ends.
    virtual void Send(Request request) = 0;
    // The finished outcome exactly once, else nothing. Never waits.
    virtual std::optional<Outcome> Poll() = 0;
};

// Runs each request through a blocking send function on a new worker thread, at most one
// at a time. Send, Poll and the destructor belong to the owning thread.
class ThreadedTransport final : public Transport {
public:
    using SendFunction = std::function<Outcome(const Request&)>;

    explicit ThreadedTransport(SendFunction send);
    // Waits for a running request (bounded by its timeouts).
    ~ThreadedTransport() override;
    ThreadedTransport(const ThreadedTransport&) = delete;
    ThreadedTransport& operator=(const ThreadedTransport&) = delete;

    // Throws std::system_error when no thread can be started.
    void Send(Request request) override;
    std::optional<Outcome> Poll() override;

private:
    void Run(Request request);

    SendFunction send_;
    std::thread worker_;
    std::mutex mutex_;
    std::optional<Outcome> result_;
};

// Initialises the network library once for the process; call it from main before any
// other thread starts. True when the library is usable. Later calls give the first answer.
bool InitializeNetwork();

// A threaded transport over SendCurlRequest; null when InitializeNetwork has not
// succeeded.
std::unique_ptr<Transport> CreateTransport();

}  // namespace http
