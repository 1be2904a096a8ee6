// Anonymous usage statistics of the interactive application: the settings file, the
// switch the Help menu toggles, and the session reports. Created once at start-up,
// updated once per frame, shut down at exit (the "stop" report, waiting at most 3000 ms).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "analytics/Session.h"
#include "analytics/Settings.h"

namespace analytics {

class UsageStatistics {
public:
    // Loads (and creates or normalises) the settings file and makes the session over a new
    // transport. Nothing, and no file touched, when `base_url` is empty or no transport
    // can be made.
    static std::unique_ptr<UsageStatistics> Create(const std::filesystem::path& settings_file, std::string base_url,
                                                   std::string platform, std::string version);

    // The session follows the settings' switch.
    UsageStatistics(std::filesystem::path settings_file, UsageSettings settings, Session session);

    bool IsEnabled() const { return settings_.enabled; }
    // A change is written to the settings file and applied to the session.
    void SetEnabled(bool enabled);
    void Update() { session_.Update(); }
    void Shutdown() { session_.End(std::chrono::milliseconds(3000)); }

private:
    std::filesystem::path settings_file_;
    UsageSettings settings_;
    Session session_;
};

}  // namespace analytics
