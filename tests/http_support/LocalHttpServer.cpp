/*
 * Accepts loopback connections on a thread of its own and gives each connection a further thread,
 * which reads one request, records it and sends the configured answer. The constructor binds,
 * listens and starts AcceptLoop, which hands every accepted socket to Serve. mutex_ guards the
 * behaviour, the recorded requests, the connection count and the stop flag, while changed_ signals
 * both a finished read and the stop. Destruction sets the flag first and then joins the threads,
 * so delays and silent connections end early.
 */
#include "http_support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nettest {
namespace {

// A notification on changed_ does not wake poll, so this step bounds how long the acceptor takes
// to notice a stop.
constexpr auto kPollStep = std::chrono::milliseconds(20);

bool SameName(std::string_view a, std::string_view b) {
    // Passing both end iterators makes names of different length unequal. The casts matter because
    // tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The caller owns the returned descriptor. Binding to port 0 lets the system pick a free port,
// which PortOf reads back afterwards.
int BoundSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind");
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a peer that hung up into an error return; otherwise SIGPIPE would end the test
        // process.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Reads one request from the connection; nothing when the peer closed or sent garbage.
std::optional<ReceivedRequest> ReadRequest(int fd) {
    std::string data;
    char buffer[65536];
    std::size_t head_end = std::string::npos;
    // The search covers all data so far, so a blank line split across two reads is still found.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ReceivedRequest request;
    std::string_view head(data.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t last_space = request_line.rfind(' ');
    // Two separate spaces are needed. For "POST /x HTTP/1.1" they are at 4 and 7, so the target
    // starts at 5 and is 7 - 4 - 1 = 2 characters long.
    if (first_space == std::string_view::npos || last_space == first_space) return std::nullopt;
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, last_space - first_space - 1);
    request.version = request_line.substr(last_space + 1);
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        // The head was cut before the blank line, so its last header has no line ending of its
        // own. The step by end + 2 then goes past the size and ends the loop.
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            request.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        at = end + 2;
    }
    std::size_t length = 0;
    if (const auto value = request.Header("Content-Length")) length = std::stoull(*value);
    // The last read of the head may already have brought part or all of the body, so reading goes
    // on only for what is still missing. Without a Content-Length the length stays 0 and no
    // further read happens.
    request.body = data.substr(head_end + 4);
    request.body.reserve(length);
    while (request.body.size() < length) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        // A connection that ends before the announced length yields nothing, so a partial body is
        // never recorded.
        if (got <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
}

}  // namespace

std::optional<std::string> ReceivedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) return value;
    }
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer(ServerBehaviour behaviour) : behaviour_(std::move(behaviour)) {
    // The port is stored and the socket listens before the thread starts, so Url and Port can be
    // used without a lock as soon as the constructor returns.
    listener_ = BoundSocket();
    port_ = PortOf(listener_);
    ::listen(listener_, 16);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The flag is set under the mutex so that no waiter can miss it between its check and its sleep.
// The acceptor is joined before the handlers because it appends to handlers_, and the listener is
// closed last because the acceptor polls it.
LocalHttpServer::~LocalHttpServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    acceptor_.join();
    for (std::thread& handler : handlers_) handler.join();
    ::close(listener_);
}

std::string LocalHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LocalHttpServer::SetBehaviour(ServerBehaviour behaviour) {
    const std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

std::vector<ReceivedRequest> LocalHttpServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LocalHttpServer::Connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

bool LocalHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Serves as a plain check with a zero timeout and as a sleep that a stop cuts short; true means
// the server is stopping.
bool LocalHttpServer::WaitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stopping_; });
}

void LocalHttpServer::AcceptLoop() {
    while (!WaitForStop(std::chrono::milliseconds(0))) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(kPollStep.count())) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        {
            const std::lock_guard lock(mutex_);
            ++connections_;
        }
        // handlers_ needs no lock: only this thread changes it, and the destructor reads it after
        // joining this thread.
        handlers_.emplace_back([this, connection] { Serve(connection); });
    }
}

void LocalHttpServer::Serve(int connection) {
    auto request = ReadRequest(connection);
    ServerBehaviour behaviour;
    {
        const std::lock_guard lock(mutex_);
        // Copying the behaviour and recording the request under one lock means that a SetBehaviour
        // made after the request became visible cannot change its answer.
        behaviour = behaviour_;
        // Moving the contents out leaves the optional engaged, so the checks below still tell
        // whether a request was read.
        if (request) requests_.push_back(std::move(*request));
    }
    changed_.notify_all();
    if (request && !behaviour.silent && !WaitForStop(behaviour.delay)) {
        // extra_headers goes in front of the blank line that ends the head, so a line in it
        // without its own line ending would run into that blank line.
        const std::string answer = "HTTP/1.1 " + std::to_string(behaviour.status) + " Answer\r\nContent-Length: " +
                                   std::to_string(behaviour.body.size()) + "\r\nConnection: close\r\n" +
                                   behaviour.extra_headers + "\r\n" + behaviour.body;
        SendAll(connection, answer);
    } else if (request) {
        // Keeps a silent connection open until the server stops, for an hour at most. A stop
        // during the delay also leads here and returns at once, so the connection closes without
        // an answer.
        WaitForStop(std::chrono::hours(1));
    }
    ::close(connection);
}

int ClosedPort() {
    const int fd = BoundSocket();
    // The port must be read before the close, as getsockname needs an open descriptor.
    const int port = PortOf(fd);
    ::close(fd);
    return port;
}

}  // namespace nettest
