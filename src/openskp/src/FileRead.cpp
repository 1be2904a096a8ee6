// Whole-file reads: one descriptor, one fstat, one buffer.
#include "openskp/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace openskp {
namespace {

// Closes the descriptor when the read ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `size` bytes; the number that arrived.
std::size_t ReadFully(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::unexpected<FileReadError> CannotOpen(int error) {
    return std::unexpected(FileReadError{FileReadError::Kind::kOpen, std::generic_category().message(error)});
}

}  // namespace

std::expected<std::uint64_t, FileReadError> ReadRegularFile(
    const std::filesystem::path& path, std::uint64_t size_limit,
    const std::function<std::span<std::uint8_t>(std::uint64_t size)>& buffer_for) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return CannotOpen(errno);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) return CannotOpen(errno);
    if (S_ISDIR(status.st_mode)) return CannotOpen(EISDIR);
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(FileReadError{FileReadError::Kind::kOpen, "not a regular file"});
    }
    if (status.st_size < 0) return std::unexpected(FileReadError{FileReadError::Kind::kUnknownSize, {}});
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= size_limit) return std::unexpected(FileReadError{FileReadError::Kind::kTooLarge, {}});
    const std::span<std::uint8_t> buffer = buffer_for(size);
    // One byte more than the size: a file that grew since fstat is as incomplete
    // as one that shrank.
    if (ReadFully(file.Get(), buffer.data(), static_cast<std::size_t>(size) + 1) != size) {
        return std::unexpected(FileReadError{FileReadError::Kind::kIncomplete, {}});
    }
    return size;
}

}  // namespace openskp
