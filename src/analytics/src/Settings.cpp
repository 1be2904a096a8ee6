#include "analytics/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>

namespace analytics {
namespace {

constexpr std::string_view kIdKey = "installation_id";
constexpr std::string_view kSwitchKey = "usage_statistics";
constexpr std::size_t kMaxIdLength = 128;

bool IsValidId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    for (const char c : id) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                             c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

UsageSettings ParseSettings(std::string_view text) {
    UsageSettings settings;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == kSwitchKey) {
            settings.enabled = value != "off";
        } else if (key == kIdKey && IsValidId(value)) {
            settings.installation_id = value;
        }
    }
    if (settings.installation_id.empty()) settings.installation_id = MakeUuidV4();
    return settings;
}

std::string FormatSettings(const UsageSettings& settings) {
    return std::string(kIdKey) + "=" + settings.installation_id + "\n" + std::string(kSwitchKey) + "=" +
           (settings.enabled ? "on" : "off") + "\n";
}

UsageSettings LoadSettings(const std::filesystem::path& path) {
    std::string bytes;
    if (std::ifstream in(path, std::ios::binary); in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) bytes.clear();
    }
    UsageSettings settings = ParseSettings(bytes);
    if (FormatSettings(settings) != bytes) SaveSettings(path, settings);
    return settings;
}

void SaveSettings(const std::filesystem::path& path, const UsageSettings& settings) {
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = WriteAll(fd, FormatSettings(settings)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

std::string MakeUuidV4() {
    std::random_device device;
    const std::uint64_t high = device();
    const std::uint64_t low = device();
    std::mt19937_64 generator((high << 32) | (low & 0xFFFFFFFFu));
    std::uint8_t bytes[16];
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() & 0xFFu);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace analytics
