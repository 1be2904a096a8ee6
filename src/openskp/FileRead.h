// Whole-file reads of regular files, for the SketchUp reader and the project files
// alike: the file is opened without blocking (a FIFO without a writer cannot hold
// the caller), refused unless it is a regular file, its size checked against a
// limit before anything is allocated, and read in one buffer the caller provides.
// The file is never changed. Nothing throws except what `buffer_for` throws.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace openskp {

struct FileReadError {
    enum class Kind {
        kOpen,         // could not open, or not a regular file; `reason` says which
        kUnknownSize,  // the system reported a negative size
        kTooLarge,     // the size reached the caller's limit; nothing was allocated
        kIncomplete,   // fewer or more bytes arrived than the size read first
    };
    Kind kind = Kind::kOpen;
    // For kOpen: the system's text ("No such file or directory", "Is a directory",
    // ...) or "not a regular file" (a FIFO, socket or device).
    std::string reason;
};

// Reads the regular file at `path` of fewer than `size_limit` bytes into
// buffer_for(size), which must return at least size + 1 writable bytes (the one
// past the size tells a file that grew since its size was read). The file's size.
std::expected<std::uint64_t, FileReadError> ReadRegularFile(
    const std::filesystem::path& path, std::uint64_t size_limit,
    const std::function<std::span<std::uint8_t>(std::uint64_t size)>& buffer_for);

}  // namespace openskp
