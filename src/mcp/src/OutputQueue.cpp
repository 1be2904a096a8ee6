/*
 * Holds outgoing lines in one buffer for a writer that may take only part of them. Push appends a
 * line and flushes at once; a later Flush resumes behind the bytes already taken. Overflow and a
 * failed write are final: after either, both calls do nothing.
 */
#include "mcp/OutputQueue.h"

#include <utility>

namespace mcp {

OutputQueue::OutputQueue(WriteSome write_some, std::size_t largest_unread)
    : write_some_(std::move(write_some)), largest_unread_(largest_unread) {}

void OutputQueue::Push(std::string_view line) {
    if (overflowed_ || gone_) return;
    if (Waiting() + line.size() > largest_unread_) {
        overflowed_ = true;
        std::string().swap(buffer_);
        written_ = 0;
        return;
    }
    buffer_.append(line);
    Flush();
}

void OutputQueue::Flush() {
    while (!overflowed_ && !gone_ && Waiting() > 0) {
        const auto taken = write_some_(std::string_view(buffer_).substr(written_));
        if (!taken) {
            gone_ = true;
            std::string().swap(buffer_);
            written_ = 0;
            return;
        }
        if (*taken == 0) break;
        written_ += *taken;
    }
    // Written bytes leave the front once they are at least half of what is held.
    if (written_ > 0 && written_ * 2 >= buffer_.size()) {
        // The tail moved forward is no longer than the part removed, so copying stays proportional
        // to the output.
        buffer_.erase(0, written_);
        written_ = 0;
    }
}

}  // namespace mcp
