#pragma once

#include <QString>

#include <exception>

namespace lapidor {

class S;

// The epitaph library's own texts, in the interface language (Russian, Dutch or English).
namespace epitaphtexts {

QString title(const S &s);
QString retry(const S &s);
QString all(const S &s);
QString copyTooltip(const S &s);
QString copied(const S &s);
QString copyFailed(const S &s);
QString emptyTitle(const S &s);
QString emptyText(const S &s);
QString categoriesTenantMissing(const S &s);
QString listTenantMissing(const S &s);

// The tenant text for EpitaphTenantMissingException; otherwise the interface's error prefix
// with the failure worded for a person (the technical detail goes to the log).
QString errorText(const S &s, const std::exception_ptr &error, const QString &tenantText);

} // namespace epitaphtexts

} // namespace lapidor
