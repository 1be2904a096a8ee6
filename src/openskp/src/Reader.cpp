// File loading and the parse entry points.
#include "openskp/Reader.h"

#include <stdexcept>
#include <system_error>

#include "CNumbers.h"
#include "openskp/FileRead.h"
#include "openskp/RawParse.h"
#include "openskp/Resolve.h"

namespace openskp {

// Loads a .skp file into memory and runs the two parse stages over it: parse_raw_buffer builds the
// raw tables and resolve_raw_parsed turns them into the model. Path problems surface as exceptions
// before any bytes are read, with a missing file reported ahead of a wrong extension.
Bytes read_file(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    if (!std::filesystem::exists(absolute)) {
        throw std::filesystem::filesystem_error("File not found", absolute,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::string extension = absolute.extension().string();
    // Lower-cased first, so ".SKP" is accepted as well.
    for (char& c : extension) c = detail::AsciiLower(c);
    if (extension != ".skp") throw std::invalid_argument("Expected a .skp file, got: " + extension);

    const std::string shown = absolute.string();
    Bytes bytes;
    const auto read = ReadRegularFile(absolute, kMaxFileSize, [&bytes](std::uint64_t size) {
        // The buffer gets one element more than the reported size, and the pop_back below takes it
        // off again: a size of 10 gives 11 elements here and 10 in the result. The two lines must
        // change together.
        bytes.resize(static_cast<std::size_t>(size) + 1);
        return std::span<std::uint8_t>(bytes);
    });
    if (!read) {
        switch (read.error().kind) {
            case FileReadError::Kind::kOpen: throw std::runtime_error("Cannot open: " + shown);
            case FileReadError::Kind::kUnknownSize: throw std::runtime_error("Cannot determine file size");
            case FileReadError::Kind::kTooLarge: throw std::runtime_error("File too large: " + shown);
            case FileReadError::Kind::kIncomplete: throw std::runtime_error("Cannot read: " + shown);
        }
    }
    bytes.pop_back();
    return bytes;
}

ParsedModel parse_bytes(const Bytes& bytes, const ParseOptions& options) {
    // The raw result is a temporary, which lets the resolver move strings and images out of it.
    return resolve_raw_parsed(parse_raw_buffer(bytes, options), options);
}

ParsedModel parse_owned_bytes(Bytes bytes, const ParseOptions& options) { return parse_bytes(bytes, options); }

}  // namespace openskp
