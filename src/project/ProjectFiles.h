// Project files on disk: whole-file reads handed to the decoder, and writes
// that replace the destination whole or leave it untouched (a new temporary
// file beside it, committed to the disk, then one rename).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "project/ProjectCodec.h"

namespace project {

// Reads the whole file and decodes it (DecodeProject's messages pass through).
// Own errors: "Could not open project '<path as given>': " + why: the system's
// text ("No such file or directory", "Is a directory", ...) or "not a regular
// file" (a FIFO, socket or device, refused at once without blocking); "Project exceeds
// the supported file size" (2147483647 bytes or more; nothing is allocated);
// "Could not read the complete project" (fewer or more bytes than the size
// read first). The file is never changed.
std::expected<DecodedProject, std::string> ReadProjectFile(const std::filesystem::path& path);

// Writes `bytes` to NormalizeProjectDestination(destination) (whose error is
// returned unchanged). The bytes go to "<destination>.tmp-<pid>-<random>-<n>"
// created exclusively in the same folder (up to 32 names, n counting every
// attempt of the process), are flushed and synced, and one rename replaces the
// destination; the folder is then synced. Temporaries of the same destination
// left by processes that no longer run (a save killed before its rename) are
// removed first; nothing else in the folder is touched. An existing destination's permission
// bits carry over; a symbolic link is written through (its target is
// replaced, the link stays). Errors: "Could not create a temporary file
// beside the project"; "Could not create a project temporary file: " + the
// cause; "Could not write or replace project; the existing file was
// preserved" (also for a destination without write permission). On every
// error the destination is unchanged and no temporary file remains.
std::expected<void, std::string> WriteProjectFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes);

// Why a replacement failed: no temporary name was free (32 tried), making the
// temporary threw (`cause` says what), or writing, syncing or renaming failed
// (also for a read-only destination). The destination is unchanged in every case.
struct ReplaceFileError {
    enum class Kind { NoTemporary, TemporaryFailed, NotReplaced };
    Kind kind = Kind::NotReplaced;
    std::string cause;
};
// The atomic replacement WriteProjectFileAtomically makes, for any file: the same
// temporary, sync, rename, permission bits and symbolic links written through.
std::expected<void, ReplaceFileError> ReplaceFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes);

namespace detail {

// Draws the random part of a temporary name; may throw.
using TemporaryNameSource = std::function<std::uint32_t()>;

// WriteProjectFileAtomically with another source of random numbers (tests).
std::expected<void, std::string> WriteProjectFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes,
                                                            const TemporaryNameSource& name_source);

// ReplaceFileAtomically with another source of random numbers (tests: one that
// throws makes the write fail before anything is written).
std::expected<void, ReplaceFileError> ReplaceFileAtomically(const std::filesystem::path& destination,
                                                            std::span<const std::uint8_t> bytes,
                                                            const TemporaryNameSource& name_source);

// The number of temporary-file attempts made so far by this process.
std::uint64_t GetTemporaryAttemptCount();

}  // namespace detail
}  // namespace project
