// Header magic, version text and the legacy test.
#include "openskp/Header.h"

#include "CNumbers.h"

namespace openskp {
namespace {

// Checks the four-byte signature and extracts the braced version text that follows a second marker
// near the start of the bytes. The legacy test builds on both, comparing the number before the
// first dot.
constexpr std::size_t kLastHeaderByte = 511;

}  // namespace

bool has_skp_header(ByteView bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0xFF && bytes[3] == 0x0E;
}

std::string read_header_version(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 7) return "unknown";
    // Starts past the signature, whose first three bytes would match the marker themselves.
    std::size_t marker = 4;
    while (true) {
        if (marker + 2 < n && bytes[marker] == 0xFF && bytes[marker + 1] == 0xFE && bytes[marker + 2] == 0xFF) break;
        if (marker + 3 >= n || marker >= kLastHeaderByte) return "unknown";
        ++marker;
    }
    std::string text;
    // Characters take two bytes, of which the first is kept: 32 00 30 00 gives "20".
    for (std::size_t i = marker + 4; i <= kLastHeaderByte && i + 1 < n; i += 2) {
        if (bytes[i] != 0) text += static_cast<char>(bytes[i]);
    }
    const auto open = text.find('{');
    if (open == std::string::npos) return "unknown";
    const auto close = text.find('}', open);
    if (close == std::string::npos) return "unknown";
    return text.substr(open, close - open + 1);
}

bool is_legacy_container(ByteView bytes) {
    if (!has_skp_header(bytes)) return false;
    const std::string version = read_header_version(bytes);
    const auto dot = version.find('.');
    if (version.empty() || dot == std::string::npos) return false;
    // Drops the brace: "{20.1}" yields 20 and is legacy, "{21.0}" is not.
    const std::string major = dot >= 1 ? version.substr(1, dot - 1) : std::string();
    const auto value = detail::ToInt32(major);
    return value && *value <= 20;
}

}  // namespace openskp
