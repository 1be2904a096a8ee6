// Whole-file reads: a regular file of a size the format can address, read in
// one buffer that starts on an 8-byte boundary (so the decoder reads it in place).
// Once the model is built, the file's buffer and the decoder's scratch memory
// are handed back to the system: an opened model costs only what it holds.
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "openskp/FileRead.h"
#include "project/ProjectFiles.h"

namespace project {
namespace {

// Files of this many bytes or more cannot be project files.
constexpr std::uint64_t kUnreadableSize = 0x7FFFFFFF;

std::expected<DecodedProject, std::string> ReadAndDecode(const std::filesystem::path& path) {
    // Whole 8-byte words, so the bytes start on the buffer's alignment.
    std::vector<std::uint64_t> words;
    const auto read = openskp::ReadRegularFile(path, kUnreadableSize, [&words](std::uint64_t size) {
        words.resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
        return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(words.data()), size + 1);
    });
    if (!read) {
        switch (read.error().kind) {
            case openskp::FileReadError::Kind::kOpen:
                return std::unexpected("Could not open project '" + path.string() + "': " + read.error().reason);
            case openskp::FileReadError::Kind::kUnknownSize:
            case openskp::FileReadError::Kind::kTooLarge:
                return std::unexpected("Project exceeds the supported file size");
            case openskp::FileReadError::Kind::kIncomplete:
                return std::unexpected("Could not read the complete project");
        }
    }
    return DecodeProject(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(words.data()), *read));
}

}  // namespace

std::expected<DecodedProject, std::string> ReadProjectFile(const std::filesystem::path& path) {
    std::expected<DecodedProject, std::string> decoded = ReadAndDecode(path);
    ::malloc_trim(0);
    return decoded;
}

}  // namespace project
