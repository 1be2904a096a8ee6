// Whole-file replacement that never leaves a half-written target behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace render::detail {

// Writes bytes to an exclusive temporary file beside path, flushes it to disk and renames it
// over path (a symbolic link at path is replaced, not followed). An existing regular file
// keeps its permission bits. On failure path is left as it was and the temporary removed.
bool ReplaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace render::detail
