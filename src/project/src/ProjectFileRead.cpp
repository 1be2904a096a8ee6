// Whole-file reads: opened without blocking, checked to be a regular file of a
// size the format can address, read in one buffer that starts on an 8-byte
// boundary (so the decoder reads it in place).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "project/ProjectFiles.h"

namespace project {
namespace {

// Files of this many bytes or more cannot be project files.
constexpr std::uint64_t kUnreadableSize = 0x7FFFFFFF;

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

}  // namespace

std::expected<DecodedProject, std::string> ReadProjectFile(const std::filesystem::path& path) {
    const auto cannot_open = [&path](std::string_view reason) {
        return std::unexpected("Could not open project '" + path.string() + "': " + std::string(reason));
    };
    // Non-blocking, so that a FIFO without writer cannot hold the caller.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return cannot_open(std::generic_category().message(errno));
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) return cannot_open(std::generic_category().message(errno));
    if (S_ISDIR(status.st_mode)) return cannot_open(std::generic_category().message(EISDIR));
    if (!S_ISREG(status.st_mode)) return cannot_open("not a regular file");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (status.st_size < 0 || size >= kUnreadableSize) {
        return std::unexpected("Project exceeds the supported file size");
    }
    // Whole 8-byte words, so the bytes start on the buffer's alignment.
    std::vector<std::uint64_t> words((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
    auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
    // One byte more than the size: a file that grew since fstat is as
    // incomplete as one that shrank.
    if (ReadFully(file.Get(), bytes, size + 1) != size) {
        return std::unexpected("Could not read the complete project");
    }
    return DecodeProject(std::span<const std::uint8_t>(bytes, size));
}

}  // namespace project
