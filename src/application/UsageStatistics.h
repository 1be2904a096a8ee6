// Anonymous usage statistics: a stored on/off switch, a per-frame update and a last
// report at shut-down. The application creates it only for interactive runs with a data
// directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace application {

class UsageStatistics {
public:
    virtual ~UsageStatistics() = default;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Update() = 0;    // once per frame
    virtual void Shutdown() = 0;  // the last report, waiting at most three seconds
};

struct UsageStatisticsSettings {
    std::filesystem::path settings_file;
    std::string endpoint;
    std::string platform;
    std::string build;
};

// The anonymous session reports (start, heartbeats, stop) to the endpoint, with the
// settings file created or normalised at once. Nothing, and no file touched, when the
// endpoint is empty or the network library is not initialised.
std::unique_ptr<UsageStatistics> CreateUsageStatistics(const UsageStatisticsSettings& settings);

}  // namespace application
