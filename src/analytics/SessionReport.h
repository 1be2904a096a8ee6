// The body of one usage-statistics report: a one-line JSON object with the installation
// id, the session id, the elapsed seconds, the version, the platform and the operating
// system. Nothing about the model or the user.
#pragma once

#include <string>
#include <string_view>

namespace analytics {

// The fixed facts of one run.
struct SessionInfo {
    std::string installation_id;
    std::string version;   // the build identifier; "unknown" in reports when empty
    std::string platform;  // "linux"
    std::string os;        // OperatingSystemText(); "unknown" in reports when empty
};

// A quoted JSON string: cut to at most 200 bytes (never inside a UTF-8 sequence), then
// backslash and double quote escaped, bytes below 0x20 as \u00XX with lower-case hex, and
// every other byte (0x7F and up included) copied unchanged.
std::string EscapeJsonString(std::string_view text);

// {"installation_id":..,"session_id":..,"elapsed_seconds":<3 decimals>,"version":..,
// "platform":..,"os":..} without whitespace; a negative elapsed time is written as 0.000.
std::string BuildSessionJson(const SessionInfo& info, std::string_view session_id, double elapsed_seconds);

// "Linux " and the kernel release from uname, or "Linux" when uname fails.
std::string OperatingSystemText();

}  // namespace analytics
