// File loading and the parse entry points.
#include "openskp/Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "CNumbers.h"
#include "openskp/RawParse.h"
#include "openskp/Resolve.h"

namespace openskp {
namespace {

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

Bytes read_file(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    if (!std::filesystem::exists(absolute)) {
        throw std::filesystem::filesystem_error("File not found", absolute,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::string extension = absolute.extension().string();
    for (char& c : extension) c = detail::AsciiLower(c);
    if (extension != ".skp") throw std::invalid_argument("Expected a .skp file, got: " + extension);

    const std::string shown = absolute.string();
    // Non-blocking, so that a FIFO without a writer cannot hold the caller.
    const FileDescriptor file(::open(absolute.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw std::runtime_error("Cannot open: " + shown);
    }
    if (status.st_size < 0) throw std::runtime_error("Cannot determine file size");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= kMaxFileSize) throw std::runtime_error("File too large: " + shown);
    // One byte more than the size: a file that grew since fstat is as
    // incomplete as one that shrank.
    Bytes bytes(static_cast<std::size_t>(size) + 1);
    if (ReadFully(file.Get(), bytes.data(), bytes.size()) != size) throw std::runtime_error("Cannot read: " + shown);
    bytes.pop_back();
    return bytes;
}

ParsedModel parse_bytes(const Bytes& bytes, const ParseOptions& options) {
    return resolve_raw_parsed(parse_raw_buffer(bytes, options), options);
}

ParsedModel parse_owned_bytes(Bytes bytes, const ParseOptions& options) { return parse_bytes(bytes, options); }

}  // namespace openskp
