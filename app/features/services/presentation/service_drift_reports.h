#pragma once

#include "core/state/providers.h"

#include <QSet>
#include <QString>

#include <memory>

namespace lapidor {

// The unknown category and price type values the service screens have already logged, so
// that each is logged once however often a list is rebuilt. It lives in the provider container
// rather than the process: a new container (a test, a new start of the program's state) logs
// afresh, and two containers never hide each other's lines.
class ServiceDriftReports
{
public:
    static constexpr qsizetype limit = 200;

    // True the first time for this organisation ("-" when none), value set and value; the
    // caller logs then. At the limit the set is emptied before the next one is added.
    bool firstReport(const QString &tenantId, const QString &valueSet, const QString &value);

private:
    QSet<QString> m_reported;
};

extern const Provider<std::shared_ptr<ServiceDriftReports>> serviceDriftReportsProvider;

} // namespace lapidor
