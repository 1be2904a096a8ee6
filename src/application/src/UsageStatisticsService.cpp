// The application's usage statistics: the anonymous session reports behind the
// application's own service interface.
#include <utility>

#include "analytics/UsageStatistics.h"
#include "application/UsageStatistics.h"

namespace application {
namespace {

// Forwards each call to the analytics object it owns. Both namespaces have a class named
// UsageStatistics, so the analytics one must stay qualified here. The methods dereference the
// pointer unchecked, relying on the factory below.
class SessionReports final : public UsageStatistics {
public:
    explicit SessionReports(std::unique_ptr<analytics::UsageStatistics> statistics)
        : statistics_(std::move(statistics)) {}
    bool IsEnabled() const override { return statistics_->IsEnabled(); }
    void SetEnabled(bool enabled) override { statistics_->SetEnabled(enabled); }
    void Update() override { statistics_->Update(); }
    void Shutdown() override { statistics_->Shutdown(); }

private:
    std::unique_ptr<analytics::UsageStatistics> statistics_;
};

}  // namespace

std::unique_ptr<UsageStatistics> CreateUsageStatistics(const UsageStatisticsSettings& settings) {
    auto statistics =
        analytics::UsageStatistics::Create(settings.settings_file, settings.endpoint, settings.platform, settings.build);
    // A null from Create is passed on instead of being wrapped, so callers must be ready for a
    // null service.
    if (!statistics) return nullptr;
    return std::make_unique<SessionReports>(std::move(statistics));
}

}  // namespace application
