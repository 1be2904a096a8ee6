#include "analytics/UsageStatistics.h"

#include <utility>

namespace analytics {

std::unique_ptr<UsageStatistics> UsageStatistics::Create(const std::filesystem::path& settings_file,
                                                         std::string base_url, std::string platform,
                                                         std::string version) {
    if (base_url.empty()) return nullptr;
    auto transport = http::CreateTransport();
    if (!transport) return nullptr;
    UsageSettings settings = LoadSettings(settings_file);
    SessionInfo info{settings.installation_id, std::move(version), std::move(platform), OperatingSystemText()};
    Session session(std::move(transport), std::move(base_url), std::move(info),
                    [] { return std::chrono::steady_clock::now(); });
    return std::make_unique<UsageStatistics>(settings_file, std::move(settings), std::move(session));
}

UsageStatistics::UsageStatistics(std::filesystem::path settings_file, UsageSettings settings, Session session)
    : settings_file_(std::move(settings_file)), settings_(std::move(settings)), session_(std::move(session)) {
    session_.SetEnabled(settings_.enabled);
}

void UsageStatistics::SetEnabled(bool enabled) {
    if (enabled == settings_.enabled) return;
    settings_.enabled = enabled;
    SaveSettings(settings_file_, settings_);
    session_.SetEnabled(enabled);
}

}  // namespace analytics
