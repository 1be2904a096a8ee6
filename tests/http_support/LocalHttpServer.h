// A tiny HTTP/1.1 server on 127.0.0.1 for the network tests: listens on a free port,
// reads one request per connection (request line, headers, a Content-Length body),
// records it, and answers with a chosen status after a chosen delay, or stays silent until
// it is destroyed. It serves just as well as a forward proxy: the recorded target is then
// the absolute URL. Nothing here leaves the machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;

    // The first header of that name (compared without case), or nothing.
    std::optional<std::string> Header(std::string_view name) const;
};

struct ServerBehaviour {
    int status = 200;
    std::chrono::milliseconds delay{0};  // before answering
    bool silent = false;                 // read the request, then never answer
    std::string extra_headers;           // whole lines, each ending in "\r\n"
    std::string body;                    // the answer's body
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(ServerBehaviour behaviour = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(std::string_view path) const;
    void SetBehaviour(ServerBehaviour behaviour);

    std::vector<ReceivedRequest> Requests() const;
    std::size_t Connections() const;
    // True once at least `count` requests were recorded within the time.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void AcceptLoop();
    void Serve(int connection);
    bool WaitForStop(std::chrono::milliseconds timeout);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    ServerBehaviour behaviour_;
    std::vector<ReceivedRequest> requests_;
    std::size_t connections_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 that nothing listens on (bound once and released).
int ClosedPort();

}  // namespace nettest
