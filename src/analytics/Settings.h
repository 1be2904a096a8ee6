// The usage-statistics settings file "analytics.txt": a random installation id and the
// on/off switch, kept as exactly two LF-ended lines. Reading never fails: a missing,
// unreadable or malformed file gives the defaults (a new id, sending on).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace analytics {

struct UsageSettings {
    std::string installation_id;  // 1 to 128 characters from 0-9, A-Z, a-z, "_" and "-"
    bool enabled = true;          // off only when the file says "usage_statistics=off"
};

// Lines split at LF (one trailing CR dropped); "key=value" with the key taken verbatim.
// "usage_statistics" is off only for the exact value "off"; an "installation_id" that is
// not 1 to 128 allowed characters is ignored; later valid lines win; unknown keys and
// lines without "=" are ignored. An id still missing at the end is a new MakeUuidV4.
UsageSettings ParseSettings(std::string_view text);

// "installation_id=<id>\nusage_statistics=on|off\n".
std::string FormatSettings(const UsageSettings& settings);

// Reads and parses the file, and rewrites it whenever its bytes differ from the formatted
// settings (missing file, CRLF, extra or reordered lines, a new id).
UsageSettings LoadSettings(const std::filesystem::path& path);

// Replaces the file with the formatted settings (a temporary file renamed over it, so a
// crash never leaves it half written). A failure is ignored.
void SaveSettings(const std::filesystem::path& path, const UsageSettings& settings);

// A random version-4 UUID: 36 lower-case characters in the 8-4-4-4-12 layout. Each call
// seeds a fresh MT19937-64 from two random-device draws; good for an id, never a secret.
std::string MakeUuidV4();

}  // namespace analytics
