// Answer lines on their way to an agent that may read slowly or not at all: lines are
// appended whole and written as far as the output takes them without blocking, now and
// at every later Flush, so that the frame loop never waits for the agent. Past
// kLargestUnread bytes waiting, the agent counts as no longer reading: everything
// waiting is dropped and so is every later line. Knows nothing of the protocol.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

inline constexpr std::size_t kLargestUnread = std::size_t{256} << 20;

class OutputQueue {
public:
    // Writes a prefix of the bytes without blocking: how many it took (0 when the output
    // takes nothing now), or nullopt when the output is gone (its reader closed it).
    using WriteSome = std::function<std::optional<std::size_t>(std::string_view bytes)>;

    explicit OutputQueue(WriteSome write_some, std::size_t largest_unread = kLargestUnread);

    // Appends the line, then writes what the output takes. A line that the output is gone
    // for, or one past the bound, is dropped.
    void Push(std::string_view line);
    // Writes what the output takes now. Cost: the bytes written plus one compaction.
    void Flush();

    std::size_t Waiting() const { return buffer_.size() - written_; }
    bool Overflowed() const { return overflowed_; }  // the bound was passed; nothing is written any more
    bool OutputGone() const { return gone_; }

private:
    WriteSome write_some_;
    std::size_t largest_unread_;
    std::string buffer_;
    std::size_t written_ = 0;  // bytes of buffer_ already written
    bool overflowed_ = false;
    bool gone_ = false;
};

}  // namespace mcp
