#include "analytics/SessionReport.h"

#include <sys/utsname.h>

#include <algorithm>

#include <fmt/format.h>

namespace analytics {
namespace {

constexpr std::size_t kMaxStringBytes = 200;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string OrUnknown(const std::string& text) { return text.empty() ? std::string("unknown") : text; }

}  // namespace

std::string EscapeJsonString(std::string_view text) {
    if (text.size() > kMaxStringBytes) {
        std::size_t cut = kMaxStringBytes;
        // The byte after the cut continues a sequence: cut before that sequence's lead byte.
        if (IsContinuationByte(text[cut])) {
            while (cut > 0 && IsContinuationByte(text[cut])) --cut;
        }
        text = text.substr(0, cut);
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string BuildSessionJson(const SessionInfo& info, std::string_view session_id, double elapsed_seconds) {
    return fmt::format(R"({{"installation_id":{},"session_id":{},"elapsed_seconds":{:.3f},"version":{},)"
                       R"("platform":{},"os":{}}})",
                       EscapeJsonString(info.installation_id), EscapeJsonString(session_id),
                       std::max(elapsed_seconds, 0.0), EscapeJsonString(OrUnknown(info.version)),
                       EscapeJsonString(info.platform), EscapeJsonString(OrUnknown(info.os)));
}

std::string OperatingSystemText() {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    return std::string("Linux ") + name.release;
}

}  // namespace analytics
