// The boundary between the SketchUp reader, which throws, and the rest of the
// program, which receives error values.
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "openskp/ParseError.h"
#include "openskp/Reader.h"
#include "project/SkpImport.h"

namespace project {
namespace {

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

SkpImportError Failure(int kind, const char* what, const std::filesystem::path& path, std::string_view cause) {
    return SkpImportError{kind, std::string(what) + " '" + Utf8Path(path) + "': " + std::string(cause)};
}

// The reader's error: its message for the user, its details for the log.
SkpImportError ParseFailure(const std::filesystem::path& path, const openskp::SkpParseError& error) {
    SkpImportError failure = Failure(1, "failed to parse", path, error.summary);
    failure.detail = error.what();
    return failure;
}

// Takes `parsed` apart on a thread of its own: freeing a large parsed model
// costs about a tenth of its import, and the import is complete without it.
// In place if no thread can be started.
void ReleaseInBackground(openskp::ParsedModel parsed) {
    try {
        std::thread([owned = std::move(parsed)] {}).detach();
    } catch (const std::system_error&) {
        // The thread's copy of the model died with the failed start.
    }
}

// Parses the bytes (taken over, never copied) and converts the parsed model.
// The bytes die before the conversion starts; the parsed model is let go
// once converted.
std::expected<SkpImportResult, SkpImportError> ParseAndConvert(openskp::Bytes bytes, const std::filesystem::path& path) {
    try {
        openskp::ParsedModel parsed = openskp::parse_owned_bytes(std::move(bytes), openskp::ParseOptions{});
        auto converted = ConvertSkpModel(parsed);
        ReleaseInBackground(std::move(parsed));
        return converted;
    } catch (const openskp::SkpParseError& error) {
        return std::unexpected(ParseFailure(path, error));
    } catch (const std::exception& error) {
        return std::unexpected(Failure(1, "failed to parse", path, error.what()));
    }
}

}  // namespace

std::expected<SkpImportResult, SkpImportError> ImportSkpFile(const std::filesystem::path& path) {
    openskp::Bytes bytes;
    try {
        bytes = openskp::read_file(path);
    } catch (const openskp::SkpParseError& error) {
        return std::unexpected(ParseFailure(path, error));
    } catch (const std::exception& error) {
        return std::unexpected(Failure(0, "failed to read", path, error.what()));
    }
    return ParseAndConvert(std::move(bytes), path);
}

}  // namespace project
