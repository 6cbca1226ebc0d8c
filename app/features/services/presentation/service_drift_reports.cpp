/*
 * Remembers which combinations of tenant, value set and value were already reported, joined by
 * line breaks, so that "a" with "bc" and "ab" with "c" give different keys.
 */
#include "features/services/presentation/service_drift_reports.h"

namespace lapidor {

bool ServiceDriftReports::firstReport(
    const QString &tenantId, const QString &valueSet, const QString &value)
{
    const QString key = tenantId + QLatin1Char('\n') + valueSet + QLatin1Char('\n') + value;
    if (m_reported.contains(key))
        return false;
    if (m_reported.size() >= limit)
        m_reported.clear();
    m_reported.insert(key);
    return true;
}

const Provider<std::shared_ptr<ServiceDriftReports>> serviceDriftReportsProvider {
    [](Ref &) { return std::make_shared<ServiceDriftReports>(); }, "serviceDriftReportsProvider"
};

} // namespace lapidor
