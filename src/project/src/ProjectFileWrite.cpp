// Atomic replacement of a file (projects, scripts): an exclusively created temporary in
// the destination's own folder, written whole and synced, one rename over the
// destination, then a sync of the folder so that the rename itself is durable.
// The file being replaced is held open across the rename and let go on a thread
// of its own: releasing a large file's storage takes about as long as syncing
// it, and the save is complete without waiting for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "project/ProjectFiles.h"
#include "project/ProjectPaths.h"

namespace project {
namespace {

constexpr int kTemporaryAttempts = 32;
// Symbolic links followed before the last one found is taken as the file.
constexpr int kMaxLinkHops = 40;
// Permission bits a new temporary asks for (the umask applies).
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kWriteBits = 0222;
// Read, write and execute bits of owner, group and others; set-id bits are not carried.
constexpr mode_t kPermissionBits = 0777;

constexpr const char* kNotReplaced = "Could not write or replace project; the existing file was preserved";

// Between the destination's file name and the numbers of a temporary's name.
constexpr std::string_view kTemporaryInfix = ".tmp-";

// Counts every temporary-file attempt of the process; only keeps names apart.
std::atomic<std::uint64_t> temporary_attempts{0};

// The file a destination names: a symbolic link is followed (relative targets
// against the link's folder), so that saving updates the file it points to.
std::filesystem::path ResolveLinks(std::filesystem::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// The process id a temporary name of `target` carries: the name is exactly the target's
// file name, ".tmp-" and three unsigned decimal numbers joined by "-", the first the id.
std::optional<pid_t> TemporaryOwner(std::string_view name, std::string_view target_name) {
    if (!name.starts_with(target_name)) return std::nullopt;
    name.remove_prefix(target_name.size());
    if (!name.starts_with(kTemporaryInfix)) return std::nullopt;
    name.remove_prefix(kTemporaryInfix.size());
    std::array<std::uint64_t, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (!name.starts_with('-')) return std::nullopt;
            name.remove_prefix(1);
        }
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), numbers[i]);
        if (error != std::errc() || end == name.data()) return std::nullopt;
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    }
    if (!name.empty() || numbers[0] == 0 || numbers[0] > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
        return std::nullopt;
    }
    return static_cast<pid_t>(numbers[0]);
}

// Temporaries of `target` left by saves whose process has ended (killed before its
// rename): removed, so that they do not pile up beside the file. One scan of the folder;
// temporaries of running processes and every other name are left alone.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string target_name = target.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        const auto owner = TemporaryOwner(path.filename().string(), target_name);
        if (!owner) continue;
        std::error_code status_error;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, status_error))) continue;
        if (::kill(*owner, 0) == -1 && errno == ESRCH) ::unlink(path.c_str());
    }
}

struct Temporary {
    std::filesystem::path path;
    int fd = -1;
};

std::expected<Temporary, ReplaceFileError> CreateTemporary(const std::filesystem::path& target,
                                                           const detail::TemporaryNameSource& name_source) {
    try {
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            const std::uint64_t counter = temporary_attempts.fetch_add(1);
            const std::uint32_t random = name_source();
            std::filesystem::path name = target;
            name += std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-" + std::to_string(random) + "-" +
                    std::to_string(counter);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            if (fd >= 0) return Temporary{std::move(name), fd};
        }
    } catch (const std::exception& error) {
        return std::unexpected(ReplaceFileError{ReplaceFileError::Kind::TemporaryFailed, error.what()});
    }
    return std::unexpected(ReplaceFileError{ReplaceFileError::Kind::NoTemporary, {}});
}

// Writes all of `bytes` straight from the caller's buffer (the system may take
// them in parts); false at the first error.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The write, fsync and close, all run whatever the earlier ones gave; true
// when every one succeeded. Closes `fd` in every case.
bool WriteAndSync(int fd, std::span<const std::uint8_t> bytes) {
    const bool written = WriteAll(fd, bytes);
    const int synced = ::fsync(fd);
    const int closed = ::close(fd);
    return closed == 0 && written && synced == 0;
}

// The regular file at `target` open for reading, so that a rename over it does
// not release its storage; -1 when it cannot be opened (nothing is held then).
int HoldReplacedFile(const std::filesystem::path& target) {
    return ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Closes a held file on a thread of its own once nothing else names it; in
// place if no thread can be started. Ignores -1.
void LetGoInBackground(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// Makes a finished rename durable; a failure changes nothing (the file is replaced).
void SyncFolder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::uint32_t DrawFromRandomDevice() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

}  // namespace

std::expected<void, std::string> WriteProjectFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes) {
    return detail::WriteProjectFileAtomically(destination, bytes, DrawFromRandomDevice);
}

std::expected<void, ReplaceFileError> ReplaceFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes) {
    return detail::ReplaceFileAtomically(destination, bytes, DrawFromRandomDevice);
}

namespace detail {

std::uint64_t GetTemporaryAttemptCount() { return temporary_attempts.load(); }

std::expected<void, std::string> WriteProjectFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes,
                                                            const TemporaryNameSource& name_source) {
    auto normalized = NormalizeProjectDestination(destination);
    if (!normalized) return std::unexpected(normalized.error());
    auto replaced = ReplaceFileAtomically(*normalized, bytes, name_source);
    if (replaced) return {};
    switch (replaced.error().kind) {
        case ReplaceFileError::Kind::NoTemporary: return std::unexpected("Could not create a temporary file beside the project");
        case ReplaceFileError::Kind::TemporaryFailed:
            return std::unexpected("Could not create a project temporary file: " + replaced.error().cause);
        case ReplaceFileError::Kind::NotReplaced: break;
    }
    return std::unexpected(kNotReplaced);
}

std::expected<void, ReplaceFileError> ReplaceFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes,
                                                            const TemporaryNameSource& name_source) {
    const std::filesystem::path target = ResolveLinks(destination);

    // An existing file the user has made read-only is not replaced (rename
    // would ignore its mode); its permission bits otherwise carry over.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode) &&
        ((existing.st_mode & kWriteBits) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return std::unexpected(ReplaceFileError{ReplaceFileError::Kind::NotReplaced, {}});
    }

    RemoveStaleTemporaries(target);
    auto temporary = CreateTemporary(target, name_source);
    if (!temporary) return std::unexpected(temporary.error());
    bool done = true;
    if (exists && S_ISREG(existing.st_mode)) done = ::fchmod(temporary->fd, existing.st_mode & kPermissionBits) == 0;
    done = WriteAndSync(temporary->fd, bytes) && done;
    const int replaced = done && exists && S_ISREG(existing.st_mode) ? HoldReplacedFile(target) : -1;
    if (done && ::rename(temporary->path.c_str(), target.c_str()) == 0) {
        SyncFolder(target);
        LetGoInBackground(replaced);
        return {};
    }
    if (replaced >= 0) ::close(replaced);
    ::unlink(temporary->path.c_str());
    return std::unexpected(ReplaceFileError{ReplaceFileError::Kind::NotReplaced, {}});
}

}  // namespace detail
}  // namespace project
