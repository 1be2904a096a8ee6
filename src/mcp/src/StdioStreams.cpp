// The runtime over the process's standard streams: standard input must be a pipe or a
// socket (what agents, and Node's child processes, hand us); answers go to a private
// duplicate of standard output through a queue written without blocking, and standard
// output itself is pointed at standard error so that stray prints and the log's console
// sink never reach the agent. Input is polled
// without blocking and without changing the descriptor's flags (its file description may
// be shared with the agent).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>

#include "mcp/OutputQueue.h"
#include "mcp/Runtime.h"

namespace mcp {
namespace {

constexpr std::size_t kReadChunk = 8192;

detail::ReadResult ReadAvailable(int input) {
    pollfd poll_input{input, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&poll_input, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return {{}, true};
    if (ready == 0) return {};
    int available = 0;
    if (::ioctl(input, FIONREAD, &available) != 0) return {{}, true};
    if (available <= 0) {
        // Readable or hung up with nothing to read: the writing end is gone.
        const bool ended = (poll_input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        return {{}, ended};
    }
    std::string bytes(std::min(static_cast<std::size_t>(available), kReadChunk), '\0');
    ssize_t count = 0;
    do {
        count = ::read(input, bytes.data(), bytes.size());
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return {{}, true};
    bytes.resize(static_cast<std::size_t>(count));
    return {std::move(bytes), false};
}

// What the output takes now, without blocking and without changing the descriptor's
// flags: a socket through MSG_DONTWAIT; anything else (a pipe) only when poll says it has
// room, and then at most PIPE_BUF bytes, which a pipe with room takes whole.
std::optional<std::size_t> WriteSome(int output, bool socket, std::string_view bytes) {
    ssize_t written = 0;
    if (socket) {
        written = ::send(output, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        pollfd room{output, POLLOUT, 0};
        const int ready = ::poll(&room, 1, 0);
        if (ready < 0) return errno == EINTR ? std::optional<std::size_t>(0) : std::nullopt;
        if (ready == 0) return 0;
        if ((room.revents & (POLLERR | POLLNVAL)) != 0) return std::nullopt;
        written = ::write(output, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    }
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return std::nullopt;  // the agent is gone: what waits is dropped
}

}  // namespace

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::StartStdio() {
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !(S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode))) {
        return std::unexpected(std::string("MCP input must be a pipe"));
    }
    const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (output < 0) return std::unexpected(std::string("could not isolate the MCP protocol stream"));
    std::fflush(stdout);
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(output);
        return std::unexpected(std::string("could not isolate the MCP protocol stream"));
    }
    struct stat output_status {};
    const bool socket = ::fstat(output, &output_status) == 0 && S_ISSOCK(output_status.st_mode);
    auto queue = std::make_shared<OutputQueue>(
        [output, socket](std::string_view bytes) { return WriteSome(output, socket, bytes); });
    detail::Streams streams;
    streams.writer = [queue](std::string_view line) { queue->Push(line); };
    streams.read = [] { return ReadAvailable(STDIN_FILENO); };
    streams.flush = [queue] {
        queue->Flush();
        return !queue->Overflowed();
    };
    streams.close_output = [output] { ::close(output); };
    return std::make_unique<Runtime>(std::move(streams));
}

}  // namespace mcp
